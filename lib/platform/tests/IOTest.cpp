/*
 * Checks what file calls do from a name to the bytes behind it: how a name resolves to a device
 * path, and how descriptors read, seek, report their end, write and fail. The tests lay out real
 * files in a temporary tree, where data/ stands behind host0:, disc/ behind cdrom0: and state/
 * behind the I/O processor and memory-card names, and then work through descriptors. Host mode and
 * the current directory are set by static calls and decide where a plain name leads. ArchiveTest
 * adds a loaded archive, which is searched before those devices.
 */
#include "lib/platform/IO.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "console/iop/FileCalls.h"
#include "console/ee/tests/Deadline.h"
#include "lib/platform/FastFileWriter.h"
#include "lib/platform/tests/PlatformFixture.h"

namespace {

using IOTest = PlatformTest;

TEST_F(IOTest, ResolvePathInHostAndDiscMode) {
  struct Case {
    int32_t hostMode;
    const char* directory;
    const char* name;
    const char* path;
  } cases[] = {
      {1, "\\", "car.qz", "host0:car.qz"},
      {1, "/data/Config/", "car.qz", "host0:data/Config//car.qz"},
      {0, "/data/Config/", "car.qz", "cdrom0:\\DATA\\CONFIG\\\\CAR.QZ;1"},
      {0, "\\", "Tracks/loop.qz", "cdrom0:\\\\TRACKS\\LOOP.QZ;1"},
      {0, "/data/Config/", "host0:x", "host0:x"},
      {1, "/data/Config/", "cdrom0:\\X;1", "cdrom0:\\X;1"},
      {1, "/data/Config/", "host0$dump.dat", "host0:dump.dat"},
      {0, "/data/Config/", "cdrom0$\\A.B;1", "cdrom0:\\A.B;1"},
  };
  // A plain name is joined to the directory with one more separator, hence the doubled slash after
  // "/data/Config/". Host paths lose the leading slash and keep their case; disc paths are put in
  // upper case, get backslashes and end in ";1". A name that already has a device skips the
  // directory, and a "$" after the device becomes ":".
  for (const Case& c : cases) {
    Psx2::IO::setHostMode(c.hostMode);
    Psx2::IO::setCurrentDirectory(c.directory);
    EXPECT_EQ(Psx2::IO::resolvePath(c.name), c.path) << c.name;
  }
}

TEST_F(IOTest, HostAndDiscFilesReadSeekAndReportTheirEnd) {
  tree.write("data/data/Config/car.qz", "0123456789");
  tree.write("disc/DATA/CONFIG/CAR.QZ", "abcdefghijklmnopqrst");
  Psx2::IO::setCurrentDirectory("/data/Config/");
  // The two files differ in text and length (10 and 20 characters), so a read or size taken from
  // the wrong device shows at once.
  for (int32_t host : {1, 0}) {
    Psx2::IO::setHostMode(host);
    std::string expected = host ? "0123456789" : "abcdefghijklmnopqrst";
    int32_t size = static_cast<int32_t>(expected.size());
    int32_t d = Psx2::open("car.qz", Psx2::kRead);
    ASSERT_GE(d, Psx2::kFirstDescriptor) << host;
    EXPECT_EQ(Psx2::fileSize("car.qz"), size);
    char buffer[64] = {};
    EXPECT_EQ(Psx2::read(d, buffer, 4), 4);
    EXPECT_EQ(Psx2::tell(d), 4);
    // Here an offset from the end is signed: -3 lands at 7 of 10 and at 17 of 20. Archive and
    // memory-card files take a positive distance back from the end instead.
    EXPECT_EQ(Psx2::lseek(d, -3, 2), size - 3);
    EXPECT_EQ(Psx2::read(d, buffer, 50), 3);  // a short read at the end
    EXPECT_EQ(std::string(buffer, 3), expected.substr(expected.size() - 3));
    EXPECT_TRUE(Psx2::eof(d));
    EXPECT_EQ(Psx2::lseek(d, 2, 0), 2);
    EXPECT_FALSE(Psx2::eof(d));
    EXPECT_EQ(Psx2::close(d), 0);
    // The first close gave the descriptor up, so a second one must fail rather than end some other
    // file.
    EXPECT_EQ(Psx2::close(d), -1);
  }
  // The disc is read only.
  EXPECT_EQ(Psx2::open("car.qz", Psx2::kWriteNew), -1);
  // The loop ended in disc mode, so the plain name above led to the disc. The refused open must
  // also leave the file's contents as they were.
  EXPECT_EQ(tree.read("disc/DATA/CONFIG/CAR.QZ"), "abcdefghijklmnopqrst");
}

TEST_F(IOTest, HostFilesAreWrittenAndCreated) {
  int32_t d = Psx2::open("host0:out/log.txt", Psx2::kWriteNew);
  EXPECT_EQ(d, -1);  // no directory "out"
  d = Psx2::open("log.txt", Psx2::kWriteNew);
  ASSERT_GE(d, 0);
  EXPECT_EQ(Psx2::write(d, "hello", 5), 5);
  // A seek by 0 from the current position moves nothing and returns the position, here the 5 bytes
  // just written.
  EXPECT_EQ(Psx2::lseek(d, 0, 1), 5);
  Psx2::close(d);
  EXPECT_EQ(tree.read("data/log.txt"), "hello");
  EXPECT_EQ(Psx2::fileSize("host0:log.txt"), 5);
  // A missing file has size 0, so this result alone cannot tell it from an empty file.
  EXPECT_EQ(Psx2::fileSize("host0:none.txt"), 0);
}

TEST_F(IOTest, NamesCannotLeaveTheirRoots) {
  tree.write("secret.txt", "outside");
  tree.write("data/inside.txt", "inside");
  const char* names[] = {"../secret.txt", "host0:../secret.txt", "host0:/../../secret.txt",
                         "host0$../secret.txt", "cdrom0:\\..\\SECRET.TXT;1"};
  for (const char* name : names) {
    int32_t d = Psx2::open(name, Psx2::kRead);
    if (d >= 0) {
      EXPECT_EQ(readAll(d), "") << name;  // whatever opened is not the outside file
      Psx2::close(d);
    }
  }
  // Climbing stops at the device's root: both ".." steps are dropped and the name means
  // data/inside.txt.
  int32_t d = Psx2::open("host0:../../inside.txt", Psx2::kRead);
  EXPECT_EQ(readAll(d), "inside");
  Psx2::close(d);
  // A write that climbs lands inside the data root.
  d = Psx2::open("host0:../../secret.txt", Psx2::kWriteNew);
  EXPECT_EQ(Psx2::write(d, "new", 3), 3);
  Psx2::close(d);
  EXPECT_EQ(tree.read("secret.txt"), "outside");
  EXPECT_EQ(tree.read("data/secret.txt"), "new");
  // Three steps up from state/mc0/BASLUS-12345Temp, or two from state/iop, would arrive at the
  // tree's root, where a secret.txt does exist. The opens must fail all the same.
  EXPECT_EQ(Psx2::open("mem0$../../../secret.txt", Psx2::kRead), -1);
  EXPECT_EQ(Psx2::open("iop$../../secret.txt", Psx2::kRead), -1);
}

// Every device opens regular files only: a FIFO (which nothing writes or
// reads) or a directory under a file's name is refused at once, for reading
// and for writing, and nothing is made in its place.
TEST_F(IOTest, EveryDeviceRefusesWhatIsNotARegularFileWithoutWaiting) {
  const struct {
    const char* name;
    const char* host;  // below the tree
  } places[] = {
      {"host0:special", "data/special"},
      {"special", "data/special"},  // a plain name in host mode
      {"cdrom0:\\SPECIAL;1", "disc/SPECIAL"},
      {"iop$special", "state/iop/special"},
      {"mem0$special", "state/mc0/BASLUS-12345Temp/special"},
  };
  Psx2::IO::setHostMode(1);
  for (const auto& place : places) {
    for (bool fifo : {true, false}) {
      SCOPED_TRACE(std::string(place.name) + (fifo ? ", a FIFO" : ", a directory"));
      std::filesystem::remove_all(tree.path(place.host));
      // The device's directory may not exist yet, and neither mkfifo nor mkdir creates missing
      // parents.
      std::filesystem::create_directories(std::filesystem::path(tree.path(place.host)).parent_path());
      ASSERT_EQ(fifo ? mkfifo(tree.path(place.host).c_str(), 0600) : mkdir(tree.path(place.host).c_str(), 0700), 0);
      for (int32_t mode : {Psx2::kRead, Psx2::kWriteNew, Psx2::kWrite}) {
        // A plain blocking open of a FIFO sleeps until the other end is opened, which never
        // happens here. A new Deadline for each mode tells which open waited.
        Deadline deadline;
        int32_t d = Psx2::open(place.name, mode);
        EXPECT_FALSE(deadline.passed()) << "mode " << mode << " waited";
        EXPECT_EQ(d, -1) << "mode " << mode;
        // Reached only after a failed expectation; closing keeps the descriptor from leaking into
        // the next cases.
        if (d >= 0) Psx2::close(d);
      }
      {
        Deadline deadline;
        EXPECT_EQ(Psx2::fileSize(place.name), 0);
        EXPECT_FALSE(deadline.passed()) << "the size waited";
      }
      // The FIFO must still be a FIFO after the two writing modes, not a regular file put in its
      // place. In the directory round this checks merely that no FIFO appeared.
      EXPECT_EQ(std::filesystem::is_fifo(tree.path(place.host)), fifo);
      std::filesystem::remove_all(tree.path(place.host));
    }
  }
}

TEST_F(IOTest, TheDescriptorTableHoldsSixteenFiles) {
  tree.write("data/f.txt", "f");
  std::vector<int32_t> open;
  for (int i = 0; i < 16; ++i) {
    int32_t d = Psx2::open("f.txt", Psx2::kRead);
    // Descriptors are handed out in rising order from an empty table, so the test also depends on
    // earlier tests having closed theirs.
    ASSERT_EQ(d, Psx2::kFirstDescriptor + i);
    open.push_back(d);
  }
  EXPECT_EQ(Psx2::open("f.txt", Psx2::kRead), -1);
  // The count is taken after the refused seventeenth open: 16 shows that the refusal left no
  // platform file open behind it.
  int platformFiles = iop::openPlatformFiles();
  EXPECT_EQ(platformFiles, 16);
  Psx2::close(open[5]);
  EXPECT_EQ(Psx2::open("f.txt", Psx2::kRead), Psx2::kFirstDescriptor + 5);
  // The reopened file took the number held in open[5], so closing the original list closes it too
  // and the platform count returns to 0.
  for (int32_t d : open) Psx2::close(d);
  EXPECT_EQ(iop::openPlatformFiles(), 0);
}

TEST_F(IOTest, InvalidDescriptors) {
  for (int32_t d : {4112, 4095, -1, 4100}) {
    EXPECT_EQ(Psx2::IO::get(d), nullptr) << d;
    char b[4];
    EXPECT_EQ(Psx2::read(d, b, 4), -1) << d;
    EXPECT_EQ(Psx2::lseek(d, 0, 0), -1) << d;
    EXPECT_EQ(Psx2::tell(d), -1) << d;
    // Even eof answers -1 here, which counts as true in a condition, so a loop that runs until eof
    // ends on a bad descriptor.
    EXPECT_EQ(Psx2::eof(d), -1) << d;
    EXPECT_EQ(Psx2::close(d), -1) << d;
  }
  // Write has two answers for a bad descriptor: 0 for 2 and -1, but -1 for 4100. Testing for a
  // negative result does not catch them all.
  EXPECT_EQ(Psx2::write(2, "x", 1), 0);
  EXPECT_EQ(Psx2::write(-1, "x", 1), 0);
  EXPECT_EQ(Psx2::write(4100, "x", 1), -1);
  EXPECT_EQ(Psx2::flush(4100), 0);
  EXPECT_EQ(Psx2::remove("host0:x"), -1);
}

// Runs its tests with three files packed into an archive, loaded from the host and reached by
// plain names in /data/Config/.
class ArchiveTest : public PlatformTest {
 protected:
  void SetUp() override {
    // The base fixture has to come first, since the steps below write into its tree.
    PlatformTest::SetUp();
    std::string archive, error;
    std::string hundred(100, '\0');
    // Byte i holds the value i, so a byte read back tells the position it came from.
    for (int i = 0; i < 100; ++i) hundred[i] = static_cast<char>(i);
    ASSERT_TRUE(Psx2::packFastFile({{"data/Config/car.drv", "from the archive"},
                                    {"data/Config/hundred.bin", hundred},
                                    {"data/Config/text.txt", "12 34 five\n"}},
                                   &archive, &error));
    tree.write("data/data/Config/drav.cpk", archive);
    ASSERT_EQ(loadFastFile("host0:data/Config/drav.cpk"), 0);
    Psx2::IO::setCurrentDirectory("/data/Config/");
  }
};

TEST_F(ArchiveTest, TheArchiveComesBeforeTheDevices) {
  tree.write("data/data/Config/car.drv", "from the host");
  int32_t d = Psx2::open("car.drv", Psx2::kRead);
  ASSERT_GE(d, 0);
  EXPECT_EQ(readAll(d, 5), "from the archive");
  Psx2::close(d);
  // The lookup ignores case, and 16 is the archive text's length; the host's file of the same name
  // has 13 bytes.
  EXPECT_EQ(Psx2::fileSize("CAR.DRV"), 16);
  unloadFastFile();
  d = Psx2::open("car.drv", Psx2::kRead);
  EXPECT_EQ(readAll(d), "from the host");
  Psx2::close(d);
}

TEST_F(ArchiveTest, ArchiveFilesSeekWithinTheirSize) {
  int32_t d = Psx2::open("hundred.bin", Psx2::kRead);
  ASSERT_GE(d, 0);
  // Distance back from the end: 100 - 10 = 90. The read of 50 below then gets the 10 bytes left,
  // starting with the value 90.
  EXPECT_EQ(Psx2::lseek(d, 10, 2), 90);
  char buffer[64];
  EXPECT_EQ(Psx2::read(d, buffer, 50), 10);
  EXPECT_EQ(buffer[0], 90);
  EXPECT_TRUE(Psx2::eof(d));
  // Seeks outside the file are clamped, not refused: -5 becomes 0, and 500 past that becomes the
  // size, 100.
  EXPECT_EQ(Psx2::lseek(d, -5, 0), 0);
  EXPECT_EQ(Psx2::lseek(d, 500, 1), 100);
  EXPECT_EQ(Psx2::tell(d), 100);
  EXPECT_EQ(Psx2::read(d, buffer, 1), 0);
  EXPECT_EQ(Psx2::write(d, "x", 1), 0);
  Psx2::close(d);
}

TEST_F(ArchiveTest, OpeningAnArchiveFileForWritingFails) {
  EXPECT_EQ(Psx2::open("car.drv", Psx2::kWriteNew), -1);
  // The refused write must not fall through to the host and create a file that the archive's copy
  // would then hide.
  EXPECT_FALSE(tree.exists("data/data/Config/car.drv"));
  int32_t d = Psx2::open("car.drv", Psx2::kRead);
  EXPECT_EQ(readAll(d), "from the archive");
  Psx2::close(d);
}

TEST_F(ArchiveTest, AnUnloadedArchiveReadsNothingMore) {
  int32_t d = Psx2::open("car.drv", Psx2::kRead);
  unloadFastFile();
  char buffer[8];
  // The descriptor outlives the archive: reads give 0 bytes, as at the end of a file, and the
  // close still succeeds.
  EXPECT_EQ(Psx2::read(d, buffer, 8), 0);
  EXPECT_EQ(Psx2::close(d), 0);
}

TEST_F(IOTest, DirectoriesTooLongForTheirBuffersAreFatal) {
  std::string longDirectory(300, 'd');
  // EXPECT_EXIT runs the call in a child process, so the exit with code 70 does not end the test
  // program.
  EXPECT_EXIT(Psx2::IO::setCurrentDirectory(longDirectory.c_str()), testing::ExitedWithCode(70),
              "current directory of 300 characters overflows its 255-character buffer");
  EXPECT_EXIT(Psx2::IO::setMemCardDirectory(longDirectory.c_str()), testing::ExitedWithCode(70),
              "memory-card directory");
}

TEST_F(IOTest, DiscSizesComeFromTheDiscSearch) {
  tree.write("disc/DATA/A.BIN", std::string(5000, 'a'));
  tree.write("disc/DATA/B.BIN", std::string(10, 'b'));
  Psx2::IO::setHostMode(0);
  Psx2::IO::setCurrentDirectory("/data/");
  EXPECT_EQ(Psx2::fileSize("b.bin"), 10);
  EXPECT_EQ(Psx2::fileSize("cdrom0:\\DATA\\A.BIN;1"), 5000);
  EXPECT_EQ(Psx2::fileSize("none.bin"), 0);
  sceCdlFILE a{}, b{};
  ASSERT_EQ(sceCdSearchFile(&a, "\\DATA\\A.BIN;1"), 1);
  ASSERT_EQ(sceCdSearchFile(&b, "\\DATA\\B.BIN;1"), 1);
  // With 2048-byte sectors two hold 4096 bytes, too few for 5000, so the first file takes three
  // and the second starts right behind it.
  EXPECT_EQ(b.lsn, a.lsn + 3);  // 5000 bytes take three sectors
  EXPECT_STREQ(b.name, "B.BIN;1");
  EXPECT_EQ(sceCdSearchFile(&a, "\\DATA\\C.BIN;1"), 0);
}

}  // namespace
