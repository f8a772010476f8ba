/*
 * Checks text reading and writing through Psx2::ifstream and Psx2::ofstream, on the platform that
 * the fixture starts afresh for each test. Input cases put a file in the temporary tree or write
 * it through a device, then read it back by word, by character and by size. Output cases compare
 * the bytes that reach the file and the results of write and close. Streams sit in inner blocks
 * where a later step needs their destructor to have run.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/iop/FileService.h"
#include "lib/platform/FastFileWriter.h"
#include "lib/platform/ifstream.h"
#include "lib/platform/ofstream.h"
#include "lib/platform/tests/PlatformFixture.h"

namespace {

using TextStream = PlatformTest;

// An extraction skips the blanks before a word and leaves the one after it unread: the '\r' after
// -7 is still there to peek at, and the next read steps over "\r\n" to reach 12.
TEST_F(TextStream, WordsAndNumbers) {
  tree.write("data/words.txt", "  -7\r\n12\t34 3.25 name\nlast");
  Psx2::ifstream in("words.txt");
  ASSERT_FALSE(in.fail());
  int32_t i = 0;
  in >> i;
  EXPECT_EQ(i, -7);
  EXPECT_EQ(in.peek(), '\r');
  in >> i;
  EXPECT_EQ(i, 12);  // the tab belongs to the word
  EXPECT_EQ(in.peek(), ' ');
  float f = 0;
  in >> f;
  EXPECT_EQ(f, 3.25f);
  rt::string s;
  in >> s;
  EXPECT_EQ(s, "name");
  char word[3];
  in >> word;
  EXPECT_STREQ(word, "la");  // cut to the buffer, the whole word consumed
  EXPECT_TRUE(in.eof());
  // At the end of the file a number keeps its old value, while a string is emptied.
  i = 99;
  in >> i;
  EXPECT_EQ(i, 99);
  in >> s;
  EXPECT_EQ(s, "");
}

TEST_F(TextStream, LongFilesAcrossTheBuffer) {
  std::string text;
  // The numbers below 1000 take 20 + 270 + 3600 = 3890 bytes and the four-digit ones 5 each, so 0
  // to 4221 fill the 20000 bytes, well above the 3000 words asked for below.
  for (int n = 0; text.size() < 20000; ++n) text += std::to_string(n) + (n % 10 ? " " : "\n");
  text.resize(20000);
  text[19999] = ' ';
  tree.write("data/long.txt", text);
  Psx2::ifstream in("host0:long.txt");
  EXPECT_EQ(in.size(), 20000);
  std::string back;
  for (int n = 0; n < 20000; ++n) back += static_cast<char>(in.get());
  EXPECT_EQ(back, text);
  EXPECT_TRUE(in.eof());
  EXPECT_EQ(in.get(), 0);

  Psx2::ifstream words("long.txt");
  int32_t value = -1, count = 0;
  while (!words.eof()) {
    words >> value;
    ++count;
  }
  EXPECT_GT(count, 3000);
}

TEST_F(TextStream, EmptyAndMissingFiles) {
  tree.write("data/empty.txt", "");
  Psx2::ifstream empty("empty.txt");
  EXPECT_FALSE(empty.fail());
  EXPECT_TRUE(empty.eof());
  int32_t i = 5;
  empty >> i;
  EXPECT_EQ(i, 5);
  Psx2::ifstream missing("missing.txt");
  EXPECT_TRUE(missing.fail());
}

TEST_F(TextStream, EveryDeviceGivesTheStreamItsSize) {
  std::string archive, error;
  ASSERT_TRUE(Psx2::packFastFile({{"cfg/a.txt", "1 2 3"}}, &archive, &error));
  tree.write("data/a.cpk", archive);
  ASSERT_EQ(loadFastFile("host0:a.cpk"), 0);
  // Lets the bare name "a.txt" reach cfg/a.txt in the archive.
  Psx2::IO::setCurrentDirectory("/cfg/");
  {
    Psx2::ofstream card("mem0$c.txt");
    card << int32_t{4} << ' ' << int32_t{5};
    Psx2::ofstream iop("iop$i.txt");
    iop << "6 7 8";
  }
  for (const char* name : {"a.txt", "mem0$c.txt", "iop$i.txt"}) {
    Psx2::ifstream in(name);
    ASSERT_FALSE(in.fail()) << name;
    EXPECT_GT(in.size(), 0) << name;
    int32_t sum = 0, value = 0;
    while (!in.eof()) {
      in >> value;
      sum += value;
    }
    // 1+2+3 from the archive, 4+5 from the card, 6+7+8 from iop. No text ends in a blank, so the
    // last number brings eof and is added once.
    EXPECT_TRUE(sum == 6 || sum == 9 || sum == 21) << name << " " << sum;
  }
}

TEST_F(TextStream, OutputFormats) {
  const std::string expected =
      "1.500000|-3|4000000000|text|str|[1.000000,2.000000,3.000000]|"
      "{[0.000000,0.000000,0.000000],[1.000000,1.000000,1.000000]}|{ INVALID BBOX }";
  {
    Psx2::ofstream out("out.txt");
    ASSERT_FALSE(out.fail());
    out << 1.5f << '|' << int32_t{-3} << '|' << uint32_t{4000000000u} << '|' << "text" << '|'
        << rt::string("str") << '|';
    out << Math::Vector3(1, 2, 3) << '|';
    Math::Box box;
    out << box.set(Math::Vector3(0, 0, 0), Math::Vector3(1, 1, 1)) << '|';
    out << Math::Box();
    EXPECT_EQ(out.tell(), static_cast<int32_t>(expected.size()));
  }
  EXPECT_EQ(tree.read("data/out.txt"), expected);
}

TEST_F(TextStream, WritesReportWhatTheDeviceWrote) {
  Psx2::ofstream out("iop$w.txt");
  ASSERT_FALSE(out.fail());
  EXPECT_EQ(out.write("abc", 3), 3);
  // Without its server the iop device takes no bytes, so write gives 0, unlike the -1 of a closed
  // stream.
  iop::unregisterRpcServer(iop::kFileServer);
  EXPECT_EQ(out.write("abc", 3), 0);
  // The close says that a write fell short.
  EXPECT_FALSE(out.close());
  Psx2::ofstream closed("x.txt");
  EXPECT_TRUE(closed.close());
  EXPECT_EQ(closed.write("abc", 3), -1);
  EXPECT_FALSE(closed.close());
  EXPECT_TRUE(closed.fail());
}

TEST_F(TextStream, CloseThenDestroyClosesOnce) {
  tree.write("data/a.txt", "a");
  tree.write("data/b.txt", "b");
  // Outlives the stream, so the check can run after its destructor.
  int32_t reused = -1;
  {
    Psx2::ifstream in("a.txt");
    in.close();
    // The freed descriptor goes to another file, which the destructor must leave open.
    reused = Psx2::open("b.txt", Psx2::kRead);
  }
  EXPECT_NE(Psx2::IO::get(reused), nullptr);
  Psx2::close(reused);
}

}  // namespace
