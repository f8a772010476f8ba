/*
 * Checks the fast-load archive from both sides: the packer builds archives from memory or from a
 * directory, and the game's loader and the host's unpacker and lister read them back. The
 * fixture's load() writes bytes into a temporary data root and loads them through "host0:"; the
 * loaded archive is global state that later lookups use and TearDown drops. Damaged archives come
 * from cutting or patching a good one, and both sides must refuse them. The last test runs stored
 * seeds and their mutations through the fuzz entry point.
 */
#include "lib/platform/FastFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "lib/platform/FastFileWriter.h"
#include "console/ee/tests/FuzzCorpus.h"
#include "console/ee/tests/Deadline.h"
#include "console/iop/tests/TempTree.h"
#include "lib/platform/tests/FastFileFuzz.h"

namespace {

// Uses EXPECT because ASSERT cannot return from a function with a result. After a failed pack the
// caller still gets whatever the archive string holds.
std::string pack(std::vector<Psx2::FastFileItem> items) {
  std::string archive, error;
  EXPECT_TRUE(Psx2::packFastFile(std::move(items), &archive, &error)) << error;
  return archive;
}

// Stores v with its low byte first, so 4096 (0x1000) becomes the bytes 00 10 00 00. The four bytes
// must already exist, since the string is not grown.
void setWord(std::string& s, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

class FastFile : public testing::Test {
 protected:
  // The archive outlives the fixture object, so without this the next test would start with it
  // loaded.
  void TearDown() override { unloadFastFile(); }
  // Writes the archive under the data root and loads it through "host0:".
  int32_t load(const std::string& bytes, std::string* message = nullptr) {
    tree.write("data/a.cpk", bytes);
    ee::ConsoleCapture capture;
    int32_t result = loadFastFile("host0:a.cpk");
    if (message) *message = capture.err();
    return result;
  }
  TempTree tree;
};

TEST(FastFileKey, NamesJoinTheCurrentDirectory) {
  // Keys are upper case with backslashes, and the directory loses its leading separator unless
  // that is all it has. Each ".." takes off one level: from "/data/", "../x" leaves "\X" and
  // "../../x" leaves "X". A leading slash does not make a name absolute; it is joined like any
  // other character, which gives the doubled separator in "DATA\CONFIG\\ABS.DRV".
  struct Case {
    const char* directory;
    const char* name;
    const char* key;
  } cases[] = {
      {"/data/Config/", "car.drv", "DATA\\CONFIG\\CAR.DRV"},
      {"/data/Config/", "../Other/x.drv", "DATA\\OTHER\\X.DRV"},
      {"/data/Config", "car.drv", "DATA\\CONFIG\\CAR.DRV"},
      {"\\", "x.drv", "\\X.DRV"},
      {"/data/Config/", "./a/./b", "DATA\\CONFIG\\A\\B"},
      {"/data/Config/", "a\\b/c", "DATA\\CONFIG\\A\\B\\C"},
      {"/data/", "../x", "\\X"},
      {"/data/", "../../x", "X"},
      {"/data/Config/", "/abs.drv", "DATA\\CONFIG\\\\ABS.DRV"},
      {"data/", "Tracks/Loop.Qz", "DATA\\TRACKS\\LOOP.QZ"},
  };
  for (const Case& c : cases) EXPECT_STREQ(fastFileKey(c.name, c.directory), c.key) << c.directory << " + " << c.name;
  // A name too long for a key gives an empty key rather than a shortened one, which could match
  // some other entry.
  std::string longName(400, 'a');
  EXPECT_STREQ(fastFileKey(longName.c_str(), "/"), "");
}

TEST_F(FastFile, LoadsBelowTheStackAndFindsEntries) {
  std::string big(10000, '\0');
  // The bytes repeat only every 256, so data placed a few bytes off would not compare equal.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  ASSERT_EQ(load(pack({{"data/Config/car.drv", "car script"},
                        {"DATA/CONFIG/TRACK.DRV", big},
                        {"data/Other/x.drv", "other"},
                        {"data/Config/empty.drv", ""}})),
            0);
  ASSERT_TRUE(fastFileLoaded());
  EXPECT_EQ(fastFileCount(), 4);
  uint32_t start = fastFileStart();
  // The unpacked archive ends at or below kFastFileTop and includes its 4096-byte header, which
  // gives the upper bound. The lower bound allows for the 10000-byte entry, 200 bytes for the
  // small entries and padding, and up to 16 more for rounding the start down.
  EXPECT_LE(start, kFastFileTop - 4096);
  EXPECT_GT(start + 16, kFastFileTop - 4096 - 10000 - 200);
  EXPECT_EQ(start % 16, 0u);
  const FastFileEntry* car = findFastFile("CAR.drv", "/data/Config/");
  ASSERT_NE(car, nullptr);
  EXPECT_STREQ(fastFileName(car), "DATA\\CONFIG\\CAR.DRV");
  // In the archive file the name field is an offset into the header; after loading it must lie at
  // or above the start, so it has become an address.
  EXPECT_GE(car->name, start);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(fastFileData(car)), car->size), "car script");
  const FastFileEntry* track = findFastFile("./track.drv", "/data/Config/");
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(fastFileData(track)), track->size), big);
  EXPECT_NE(findFastFile("../Other/X.DRV", "/data/Config/"), nullptr);
  EXPECT_NE(findFastFile("empty.drv", "/data/Config/"), nullptr);
  // This builds the key "\CAR.DRV", and the next lookup builds one with a doubled separator;
  // neither was packed, so a bare file name is not enough for a match.
  EXPECT_EQ(findFastFile("car.drv", "\\"), nullptr);
  EXPECT_EQ(findFastFile("/car.drv", "/data/Config/"), nullptr);
  EXPECT_EQ(findFastFile("missing.drv", "/data/Config/"), nullptr);
  EXPECT_EQ(findFastFile("a.drv", "/data/Config/"), nullptr);  // before the first entry
  EXPECT_EQ(findFastFile("zzz.drv", "/data/Other/"), nullptr);  // after the last
  unloadFastFile();
  EXPECT_EQ(findFastFile("car.drv", "/data/Config/"), nullptr);
}

TEST_F(FastFile, AnEmptyArchiveLoads) {
  std::string header(4096, '\0');
  // The announced size at offset 4 counts the header itself, so 4096 means no contents, and no
  // compressed stream has to follow.
  setWord(header, 4, 4096);
  EXPECT_EQ(load(header), 0);
  EXPECT_TRUE(fastFileLoaded());
  EXPECT_EQ(findFastFile("x", "/"), nullptr);
  EXPECT_EQ(load(pack({})), 0);
  EXPECT_EQ(fastFileCount(), 0);
}

TEST_F(FastFile, AMissingFileLeavesNoArchiveAndSaysNothing) {
  ee::ConsoleCapture capture;
  EXPECT_EQ(loadFastFile("host0:none.cpk"), -1);
  // A missing file is not reported, unlike a damaged one, whose message names the path; the return
  // value is -1 in both cases.
  EXPECT_EQ(capture.err(), "");
  EXPECT_FALSE(fastFileLoaded());
}

TEST_F(FastFile, BrokenArchivesAreRefusedWithTheirFault) {
  std::string good = pack({{"a/one.txt", std::string(6000, 'x')}, {"a/two.txt", "two"}});
  auto with = [&](auto change) {
    std::string s = good;
    change(s);
    return s;
  };
  // Patches rely on this layout: entry count at 0, announced size at 4, and 12-byte entries from
  // 16, each with its name offset first and its data offset 8 bytes in. So 24 + 12 is the second
  // entry's data offset, and swapping bytes 16 and 17 with 28 and 29 exchanges the two name
  // offsets, which puts the names out of order. A count of 0x10000000 would need about 3 GB of
  // entries in a 4096-byte header.
  struct Case {
    const char* what;
    std::string bytes;
    const char* fault;
    // What the host's reader says when it differs (it has no guest memory to fill).
    const char* hostFault = nullptr;
  } cases[] = {
      {"tail cut", good.substr(0, good.size() - 6), "truncated"},
      {"stream only begun", good.substr(0, 4100), "truncated"},
      {"header cut", good.substr(0, 4000), "shorter than its 4096-byte header"},
      {"trailing data", good + "junk", "data after the end"},
      {"size too small", with([](std::string& s) { setWord(s, 4, 5000); }), "more than the announced size"},
      {"size too large", with([](std::string& s) { setWord(s, 4, 20000); }), "less than the announced size"},
      {"size below header", with([](std::string& s) { setWord(s, 4, 100); }), "smaller than the header"},
      {"size past memory", with([](std::string& s) { setWord(s, 4, 0x7FFFFFFF); }), "too large",
       "compressed bytes can hold"},
      {"too many entries", with([](std::string& s) { setWord(s, 0, 0x10000000); }), "entry table"},
      {"name outside", with([](std::string& s) { setWord(s, 16, 0x100000); }), "name lies outside"},
      {"data outside", with([](std::string& s) { setWord(s, 24 + 12, 0x100000); }), "data lie outside"},
      {"unsorted", with([](std::string& s) { std::swap(s[16], s[28]); std::swap(s[17], s[29]); }), "not sorted"},
      {"corrupt stream", with([](std::string& s) { s[4096] = 0x55; }), "corrupt"},
  };
  // The first case runs with nothing loaded, as the good archive is loaded only at the end of each
  // pass. "header cut" expects an earlier archive to survive, so it cannot be the first row.
  for (const Case& c : cases) {
    std::string message;
    EXPECT_EQ(load(c.bytes, &message), -1) << c.what;
    // A header cut short changes nothing; any other fault leaves no archive.
    EXPECT_EQ(fastFileLoaded(), std::strcmp(c.what, "header cut") == 0) << c.what;
    EXPECT_NE(message.find("host0:a.cpk"), std::string::npos) << c.what << ": " << message;
    EXPECT_NE(message.find(c.fault), std::string::npos) << c.what << ": " << message;
    // The host's reader and lister refuse it for the same fault.
    const char* hostFault = c.hostFault ? c.hostFault : c.fault;
    std::vector<Psx2::FastFileItem> items;
    std::string error;
    EXPECT_FALSE(Psx2::unpackFastFile(c.bytes, &items, &error)) << c.what;
    EXPECT_NE(error.find(hostFault), std::string::npos) << c.what << ": " << error;
    std::vector<Psx2::FastFileListing> listed;
    error.clear();
    // The lister reads the file that load() wrote for this case, so this has to come before the
    // good archive overwrites it.
    EXPECT_FALSE(Psx2::listFastFile(tree.path("data/a.cpk"), &listed, &error)) << c.what;
    EXPECT_NE(error.find(hostFault), std::string::npos) << c.what << ": " << error;
    // Each refusal starts from a loaded archive; a short header leaves it alone.
    ASSERT_EQ(load(good), 0);
  }
}

TEST_F(FastFile, AShortHeaderKeepsThePreviousArchive) {
  ASSERT_EQ(load(pack({{"d/x", "1"}})), 0);
  // Four bytes cannot hold the header, and the loader gives up before it touches the archive
  // already in memory.
  tree.write("data/short.cpk", "tiny");
  ee::ConsoleCapture capture;
  EXPECT_EQ(loadFastFile("host0:short.cpk"), -1);
  EXPECT_NE(findFastFile("x", "/d/"), nullptr);
}

TEST(FastFileWriter, DirectoriesArePackedAndListedAPieceAtATime) {
  TempTree tree;
  // Several of the packer's pieces.
  std::string big(300000, 'b');
  // Marks each 4096-byte stretch with its number, 0 to 73, so pieces that are lost, repeated or
  // out of order change the contents.
  for (std::size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>(i >> 12);
  tree.write("in/Data/big.bin", big);
  // "Data" and "data" may be separate directories on the host, but their files share the prefix
  // "DATA\" in the archive. Only full names that become equal are refused, as with the pair under
  // "twice" below.
  tree.write("in/data/small.txt", "small");
  std::string error;
  ASSERT_TRUE(Psx2::packFastFileDirectory(tree.path("in"), tree.path("out.cpk"), &error)) << error;
  std::vector<Psx2::FastFileListing> listed;
  ASSERT_TRUE(Psx2::listFastFile(tree.path("out.cpk"), &listed, &error)) << error;
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].name, "DATA\\BIG.BIN");
  EXPECT_EQ(listed[0].size, big.size());
  EXPECT_EQ(listed[1].name, "DATA\\SMALL.TXT");
  std::vector<Psx2::FastFileItem> items;
  ASSERT_TRUE(Psx2::unpackFastFile(tree.read("out.cpk"), &items, &error)) << error;
  ASSERT_EQ(items.size(), 2u);
  // EXPECT_TRUE on the comparison keeps a failure from printing 300000 bytes.
  EXPECT_TRUE(items[0].data == big);
  EXPECT_EQ(items[1].data, "small");
  // A failed pack leaves no output behind.
  tree.write("twice/a/X", "1");
  tree.write("twice/A/x", "2");
  EXPECT_FALSE(Psx2::packFastFileDirectory(tree.path("twice"), tree.path("bad.cpk"), &error));
  EXPECT_FALSE(tree.exists("bad.cpk"));
}

// Packing never follows a link out of the directory nor into a directory, and
// never waits on a FIFO; a link to a file inside is packed under its own name.
TEST(FastFileWriter, OnlyFilesInsideTheDirectoryArePacked) {
  TempTree tree;
  tree.write("secret.txt", "outside");
  tree.write("elsewhere/s.txt", "outside too");
  tree.write("in/data/a.txt", "inside");
  namespace fs = std::filesystem;
  // Relative targets are resolved from in/data, where the links are, so "../../secret.txt" is the
  // file beside "in". The null target stands for a path known only at run time.
  const struct {
    const char* link;
    const char* target;
  } links[] = {
      {"in/data/same", "a.txt"},              // inside: packed
      {"in/data/out", "../../secret.txt"},    // a file outside
      {"in/data/abs", nullptr},               // the same, by its absolute path
      {"in/data/far", "../../elsewhere"},     // a directory outside
      {"in/data/up", ".."},                   // a directory inside, a cycle if followed
      {"in/data/none", "missing.txt"},        // broken
  };
  for (const auto& l : links)
    fs::create_symlink(l.target ? fs::path(l.target) : fs::path(tree.path("secret.txt")), tree.path(l.link));
  // Opening a FIFO to read normally blocks until a writer appears, and here none does; the
  // deadline around the packing catches that wait.
  ASSERT_EQ(mkfifo(tree.path("in/data/fifo").c_str(), 0600), 0);
  std::string error;
  std::vector<std::string> skipped;
  {
    Deadline deadline;
    ASSERT_TRUE(Psx2::packFastFileDirectory(tree.path("in"), tree.path("out.cpk"), &error, &skipped)) << error;
    EXPECT_FALSE(deadline.passed());
  }
  std::vector<Psx2::FastFileItem> items;
  ASSERT_TRUE(Psx2::unpackFastFile(tree.read("out.cpk"), &items, &error)) << error;
  std::vector<std::string> names;
  for (const auto& item : items) names.push_back(item.name + "=" + item.data);
  EXPECT_EQ(names, (std::vector<std::string>{"DATA\\A.TXT=inside", "DATA\\SAME=inside"}));
  // Directory entries come in no fixed order, so the skipped list is sorted before it is compared.
  std::sort(skipped.begin(), skipped.end());
  const std::string in = tree.path("in/data/");
  EXPECT_EQ(skipped, (std::vector<std::string>{in + "abs: a link out of the directory", in + "far: a link out of the directory",
                                               in + "fifo: not a regular file", in + "none: a broken link",
                                               in + "out: a link out of the directory", in + "up: a link to a directory"}));
  // Names that climb are refused whatever makes them.
  std::string archive;
  // A component that is exactly "." or ".." is refused wherever it stands, even in "a/../../x" or
  // at the end. Dots that only begin a longer component are allowed, as "a/..b/.c" shows below.
  for (const char* name : {"../x", "a/../../x", "./x", "a/./x", "a/.."}) {
    EXPECT_FALSE(Psx2::packFastFile({{name, "1"}}, &archive, &error)) << name;
    EXPECT_NE(error.find("bad file name"), std::string::npos) << error;
  }
  EXPECT_TRUE(Psx2::packFastFile({{"a/..b/.c", "1"}}, &archive, &error)) << error;
}

TEST(FastFileWriter, PackedArchivesUnpackToTheirFiles) {
  std::string archive, error;
  // The items are given out of order on purpose: the packer sorts by the converted name, which the
  // loader requires.
  ASSERT_TRUE(Psx2::packFastFile({{"b/Second.txt", "2"}, {"a/first.txt", std::string(5000, 'f')}}, &archive, &error));
  std::vector<Psx2::FastFileItem> items;
  ASSERT_TRUE(Psx2::unpackFastFile(archive, &items, &error)) << error;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].name, "A\\FIRST.TXT");
  EXPECT_EQ(items[1].name, "B\\SECOND.TXT");
  EXPECT_EQ(items[0].data, std::string(5000, 'f'));
  EXPECT_FALSE(Psx2::unpackFastFile(archive.substr(0, archive.size() - 3), &items, &error));
  EXPECT_NE(error.find("truncated"), std::string::npos) << error;
  EXPECT_FALSE(Psx2::packFastFile({{"a/x", "1"}, {"A/X", "2"}}, &archive, &error));
  EXPECT_NE(error.find("differ only in case"), std::string::npos);
}

TEST(FastFileFuzzCorpus, EverySeedAndMutationIsReadWithoutFault) {
  TempTree tree;
  std::vector<fuzzcorpus::Bytes> seeds = fuzzcorpus::seeds(FASTFILE_CORPUS_DIR);
  // With no seeds the loop below would pass without testing anything.
  ASSERT_FALSE(seeds.empty());
  for (const fuzzcorpus::Bytes& seed : seeds) {
    std::vector<Psx2::FastFileItem> items;
    std::string error;
    // Seeds must be valid archives, whereas their mutations may be refused and only have to be
    // handled without a crash.
    EXPECT_TRUE(Psx2::unpackFastFile(std::string(seed.begin(), seed.end()), &items, &error)) << error;
    fuzzcorpus::mutations(seed, [](const uint8_t* data, std::size_t size) { fastFileFuzzOne(data, size); }, 32, 100);
  }
}

}  // namespace
