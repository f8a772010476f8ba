/*
 * Checks OutBuffer and InBuffer against texts whose bits are spelled out by hand. A text is a
 * prefix, '$' for 6 bits to a character or '!' for 7, then the fields' bits, least significant
 * first, each group stored as its value plus 35. packBits builds these texts without the writer,
 * so a mistake shared by writer and reader still shows. The later tests provoke bad values, short
 * or malformed texts and overflow, and find the reports in the captured console output.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/ee/Console.h"
#include "game/InBuffer.h"
#include "game/OutBuffer.h"
#include "game/tests/PackText.h"
#include "lib/util/ErrorStream.h"
#include "lib/util/tests/ScopedVerbosity.h"

namespace {

// Three names before the null fit an index of 2 bits, which leaves 3, the table's size, as the
// escape for a name that is not in the table.
const char* const kColours[] = {"red", "green", "blue", nullptr};

struct Written {
  const char* what;
  bool sevenBit;
  void (*write)(OutBuffer&);
  std::string text;
};

// 5 in 3 bits goes out as 101; padded to 101000 that is 40, and 40 + 35 is 'K'. With 7 bits the
// padded group 1010000 is 80, which gives 's'.
TEST(PackStreamTest, EachFieldKindHasItsBits) {
  const Written cases[] = {
      {"nothing", false, [](OutBuffer&) {}, "$"},
      {"nothing, 7-bit", true, [](OutBuffer&) {}, "!"},
      {"5 in 3 bits", false, [](OutBuffer& o) { o.writeBits(5, 3); }, "$K"},
      {"5 in 3 bits, 7-bit", true, [](OutBuffer& o) { o.writeBits(5, 3); }, "!s"},
      {"bools 1 0 1", false,
       [](OutBuffer& o) {
         // Any non-zero value is written as a single 1 bit, so 7 takes no more room than 1.
         o.writeBool(7);
         o.writeBool(0);
         o.writeBool(1);
       },
       "$K"},
      {"string A", false, [](OutBuffer& o) { o.writeString("A"); }, "$CC#"},
      {"empty string", false, [](OutBuffer& o) { o.writeString(""); }, packBits('$', "0000000")},
      {"7-bit value over two characters", false, [](OutBuffer& o) { o.writeBits(0x41, 7); },
       packBits('$', "1000001")},
      {"ranged float 0.25 of 512 steps", false, [](OutBuffer& o) { o.writeRangedFloat(512, 0.25f, 0, 0.5f); },
       packBits('$', "0000000010")},
      {"ranged float at its top", false, [](OutBuffer& o) { o.writeRangedFloat(512, 0.5f, 0, 0.5f); },
       packBits('$', "0000000001")},
      {"ranged float of 0 steps", false, [](OutBuffer& o) { o.writeRangedFloat(0, 0.3f, 0, 0.5f); }, "$"},
      {"table string found", false, [](OutBuffer& o) { o.writeTableString("blue", 2, kColours); },
       packBits('$', "01")},
      {"table string missing", true, [](OutBuffer& o) { o.writeTableString("Z", 2, kColours); },
       packBits('!', "11" + charBits('Z') + "0000000")},
      {"32 bits", true, [](OutBuffer& o) { o.writeBits(0x80000001u, 32); },
       packBits('!', "10000000000000000000000000000001")},
  };
  for (const Written& c : cases) {
    SCOPED_TRACE(c.what);
    OutBuffer out(c.sevenBit);
    c.write(out);
    out.finalize();
    EXPECT_EQ(std::string(out.getText()), c.text);
    // length() counts the closing NUL as well: "$K" has 2 characters and a length of 3.
    EXPECT_EQ(out.length(), static_cast<int32_t>(c.text.size()) + 1);
  }
}

TEST(PackStreamTest, ReaderTakesEachFieldKindBack) {
  for (char prefix : {'$', '!'}) {
    SCOPED_TRACE(prefix);
    std::string bits = "101" + charBits('h') + charBits('i') + "0000000" + "0000000010" + "10" + "11" +
                       charBits('Q') + "0000000" + "1" + "10000000000000000000000000000001";
    std::string text = packBits(prefix, bits);
    InBuffer in(text.c_str());
    EXPECT_EQ(in.readBits(3), 5u);
    EXPECT_EQ(in.readString(), "hi");
    EXPECT_EQ(in.readRangedFloat(512, 0, 0.5f), 0.25f);
    EXPECT_EQ(in.readTableString(2, kColours), "green");
    EXPECT_EQ(in.readTableString(2, kColours), "Q");
    EXPECT_TRUE(in.readBool());
    EXPECT_EQ(in.readBits(32), 0x80000001u);
    EXPECT_EQ(in.readBits(0), 0u);
    EXPECT_FALSE(in.faulty());
  }
}

TEST(PackStreamTest, WriterAndReaderAgreeOnEveryWidth) {
  for (bool seven : {false, true}) {
    OutBuffer out(seven);
    // The value is the top n bits of the pattern with its lowest bit forced to 1: width 4 takes
    // 1010 and writes 1011. It therefore fits its width and is never 0.
    for (int n = 1; n <= 32; ++n) out.writeBits((0xA5A5A5A5u >> (32 - n)) | 1u, n);
    out.finalize();
    InBuffer in(out.getText());
    for (int n = 1; n <= 32; ++n) EXPECT_EQ(in.readBits(n), (0xA5A5A5A5u >> (32 - n)) | 1u) << n;
    EXPECT_FALSE(in.faulty());
  }
}

TEST(PackStreamTest, ValueTooWideIsReportedAndKeepsItsLowBits) {
  ee::ConsoleCapture capture;
  ScopedVerbosity verbosity(2);
  OutBuffer out;
  // 13 is 1101 in binary, so 3 bits keep 101; the out-of-range floats end at the nearest step
  // instead, 512 for 0.75 and 0 for -1.
  out.writeBits(13, 3);
  out.writeBits(-1, 2);
  out.writeRangedFloat(512, 0.75f, 0, 0.5f);
  out.writeRangedFloat(512, -1.0f, 0, 0.5f);
  out.finalize();
  EXPECT_EQ(std::string(out.getText()), packBits('$', "101" "11" "0000000001" "0000000000"));
  std::string log = capture.out() + capture.err();
  EXPECT_NE(log.find("Domain error: 13 is out range (max=7)"), std::string::npos) << log;
  EXPECT_NE(log.find("Domain error: -1 is out range (max=3)"), std::string::npos) << log;
  EXPECT_NE(log.find("f is out of range."), std::string::npos) << log;
}

// A text that ends inside a field: that field and every later one read as 0
// or empty, and the report names the field.
TEST(PackStreamTest, ReaderStopsAtTheEndOfTheText) {
  ee::ConsoleCapture capture;
  ScopedVerbosity verbosity(2);
  std::string text = packBits('$', "110000");
  InBuffer in(text.c_str());
  in.setContext("car 3");
  // One character carries 6 bits: the first field takes 1100, which is 3, and the 2 bits left are
  // too few for the next 4.
  EXPECT_EQ(in.readBits(4, "laps"), 3u);
  EXPECT_EQ(in.readBits(4, "AI level"), 0u);
  EXPECT_TRUE(in.ended());
  EXPECT_EQ(in.endField(), "car 3: AI level");
  EXPECT_EQ(in.readString("name"), "");
  EXPECT_FALSE(in.readBool("flag"));
  std::string log = capture.out() + capture.err();
  EXPECT_NE(log.find("in field 'car 3: AI level'"), std::string::npos) << log;
  EXPECT_EQ(log.find("'car 3: name'"), std::string::npos) << "reported once: " << log;
}

TEST(PackStreamTest, MalformedTextsAreReportedNotRead) {
  struct Case {
    const char* what;
    std::string text;
    const char* report;
  };
  const Case cases[] = {
      {"no prefix", "K##", "Stream is not a packed argument stream."},
      {"empty", "", "Stream is not a packed argument stream."},
      {"byte below the first", "$K\x10", "holds the byte 16"},
      {"byte above 6-bit range", "$c", "holds the byte 99"},
      {"byte above 7-bit range", "!\xa3", "holds the byte 163"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ee::ConsoleCapture capture;
    ScopedVerbosity verbosity(2);
    InBuffer in(c.text.c_str());
    // In the third case this read uses up the good K, so only the second one meets the byte 16.
    // The bytes 99 and 163 are each one past the last character of their mode, 35 + 63 and 35 +
    // 127.
    in.readBits(6, "first");
    in.readBits(7, "second");
    EXPECT_TRUE(in.faulty());
    EXPECT_TRUE(in.ended());
    std::string log = capture.out() + capture.err();
    EXPECT_NE(log.find(c.report), std::string::npos) << log;
  }
}

TEST(PackStreamTest, TableIndexPastTheEscapeReadsEmpty) {
  ee::ConsoleCapture capture;
  ScopedVerbosity verbosity(2);
  const char* const two[] = {"red", "green", nullptr};
  // With two names 2 is the escape, so the index 3 means nothing; the reader still moves past its
  // 2 bits and the next field reads 101 as 5.
  std::string text = packBits('$', "11" "101");
  InBuffer in(text.c_str());
  EXPECT_EQ(in.readTableString(2, two, "colour"), "");
  EXPECT_EQ(in.readBits(3), 5u);
  EXPECT_TRUE(in.faulty());
  EXPECT_FALSE(in.ended());
  EXPECT_NE((capture.out() + capture.err()).find("index 3 of field 'colour' is past its table of 2 names"),
            std::string::npos);
}

TEST(PackStreamTest, FinalizeAndGetTextReportTheirUse) {
  ee::ConsoleCapture capture;
  ScopedVerbosity verbosity(4);
  OutBuffer out;
  out.writeBits(1, 1);
  // The single bit is still waiting for its group to fill, so only the prefix is there; finalize()
  // pads and stores it, which makes 3 bytes with the prefix and the NUL.
  EXPECT_STREQ(out.getText(), "$");
  out.finalize();
  std::string log = capture.out() + capture.err();
  EXPECT_NE(log.find("call OutBuffer::finalize() first!"), std::string::npos) << log;
  EXPECT_NE(log.find("OutBuffer::finalize() - used 3/200"), std::string::npos) << log;
}

TEST(PackStreamTest, FullTextTakesItsLastField) {
  // 198 groups of 6 bits: the text with its prefix and NUL is 200 bytes.
  OutBuffer out;
  for (int i = 0; i < 198; ++i) out.writeBits(i % 64, 6);
  out.finalize();
  EXPECT_EQ(out.length(), OutBuffer::kCapacity);
  EXPECT_EQ(std::string(out.getText()).size(), 199u);
}

TEST(PackStreamDeathTest, OverflowIsFatalAndNamesTheCapacity) {
  // The prefix, 197 full characters and the NUL take 199 of the 200 bytes, which leaves room for 7
  // bits. "ab" needs 21 with its closing zero character and is refused as one field.
  EXPECT_EXIT(
      {
        OutBuffer out(true);
        for (int i = 0; i < 197; ++i) out.writeBits(1, 7);
        out.writeString("ab");
      },
      testing::ExitedWithCode(ee::kHaltStatus), "Buffer overflow \\(size=200\\): a field of 21 bits");
}

TEST(PackStreamTest, BitCount) {
  // 512 needs 10 bits where 511 needs 9, which is why a ranged float of 512 steps takes 10: its
  // top step is 512 itself.
  const std::pair<uint32_t, int32_t> cases[] = {{0, 0}, {1, 1}, {2, 2}, {7, 3}, {8, 4}, {511, 9}, {512, 10}};
  for (auto [n, bits] : cases) EXPECT_EQ(bitCount(n), bits) << n;
}

}  // namespace
