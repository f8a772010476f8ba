/*
 * Checks how lap times turn into text and how rank strings are looked up in lists that a script
 * fills. The time cases go from one table through a helper that picks the signed or the plain
 * formatter. The rank test writes a script to a temporary tree, runs it, and only then queries the
 * lists while console output is captured.
 */
#include "game/RaceText.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "console/ee/Console.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/util/ErrorStream.h"
#include "lib/util/tests/ScopedVerbosity.h"

namespace {

std::string lapTime(int width, float t, bool sign = false) {
  std::ostringstream out;
  if (sign)
    formatSignedLapTime(out, width, t);
  else
    formatLapTime(out, width, t);
  return out.str();
}

TEST(RaceTextTest, LapTimesRoundToTheHundredth) {
  // Seconds must carry after rounding: 59.996 reads 1:00.00, not 0:60.00. A negative time reads as
  // zero in the plain form, and in the signed form the sign stands before the padding, as in "-
  // 1:05.30".
  const struct {
    int width;
    float time;
    bool sign;
    const char* text;
  } cases[] = {
      {0, 0.0f, false, "0:00.00"},      {0, 61.24f, false, "1:01.24"},  {0, 59.996f, false, "1:00.00"},
      {0, 3600.0f, false, "60:00.00"},  {0, -0.5f, false, "0:00.00"},   {2, 65.3f, false, " 1:05.30"},
      {2, -1.0f, false, "0:00.00"},     {2, 725.0f, false, "12:05.00"}, {0, 0.004f, false, "0:00.00"},
      {0, 0.005f, false, "0:00.01"},    {0, 1.999f, false, "0:02.00"},  {0, -1.5f, true, "-0:01.50"},
      {0, 2.346f, true, "+0:02.35"},    {0, 0.0f, true, "+0:00.00"},    {2, -65.3f, true, "- 1:05.30"},
  };
  for (const auto& c : cases) EXPECT_EQ(lapTime(c.width, c.time, c.sign), c.text) << c.time << " w" << c.width;
}

TEST(RaceTextTest, RankStringsComeFromTheScript) {
  TempTree tree;
  Psx2::IO::setHostMode(1);
  Psx2::IO::setCurrentDirectory("\\");
  tree.write("data/ranks.drv",
             "rankStrings = { \"1st\", \"\", \"3rd\" };\n"
             "rankStringsBig = { \"FIRST\" };\n");
  {
    CapturingConfigFile file;
    ASSERT_TRUE(file.open("ranks.drv"));
    file.run();
    file.close();
    EXPECT_TRUE(file.reports.empty()) << file.reports.front();
  }
  ee::ConsoleCapture capture;
  ScopedVerbosity verbosity(2);
  EXPECT_STREQ(getRankString(0, false), "1st");
  EXPECT_STREQ(getRankString(1, false), "");
  EXPECT_STREQ(getRankString(2, false), "3rd");
  EXPECT_STREQ(getRankString(0, true), "FIRST");
  // Order matters: index 3 is the first miss in this list and is logged, so the later miss at 5
  // stays silent.
  EXPECT_STREQ(getRankString(3, false), "");
  EXPECT_STREQ(getRankString(5, false), "");
  EXPECT_STREQ(getRankString(-1, true), "");
  std::string log = capture.out();
  EXPECT_NE(log.find("rankStrings has no entry 3 (it holds 3)"), std::string::npos) << log;
  EXPECT_EQ(log.find("entry 5"), std::string::npos) << "reported once: " << log;
  EXPECT_NE(log.find("rankStringsBig has no entry -1"), std::string::npos) << log;
}

}  // namespace
