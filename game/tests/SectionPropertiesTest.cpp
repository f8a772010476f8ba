// The section properties: the script class, its constants and the table.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "console/ee/Console.h"
#include "game/SectionProperties.h"
#include "lib/carsim/WheelConfig.h"
#include "lib/config/tests/ConfigFileFixture.h"

namespace {

// Runs a script and builds the table from the section objects it declares. The console capture is
// a member, so it covers the whole test and what loadAll prints can be checked afterwards.
class SectionPropertiesTest : public ConfigFileTest {
 protected:
  // A failed ASSERT leaves only this function, not the test that called it, so after a script
  // error the test goes on with the table as it was.
  void load(const std::string& text) {
    const std::vector<std::string> reports = runScript(text);
    ASSERT_TRUE(reports.empty()) << reports[0];
    SectionProperties::clearTable(table);
    SectionProperties::loadAll(table);
  }
  SectionProperties::Table table;
  ee::ConsoleCapture log;
};

TEST_F(SectionPropertiesTest, WithoutInstancesEveryEntryIsNull) {
  load("");
  for (const SectionProperties* entry : table) EXPECT_EQ(entry, nullptr);
}

// Both puddle and rain claim ST_WET. The later one takes the entry as a whole and nothing is
// merged, so puddle's emitWatermarks is gone.
TEST_F(SectionPropertiesTest, EntriesByTypeTheLaterOfTwoWinsAndDefaultsStand) {
  load(
      "SectionProperties puddle; puddle.typeId = SectionProperties::ST_WET; puddle.emitWatermarks = true;\n"
      "SectionProperties rain; rain.typeId = SectionProperties::ST_WET; rain.emitRain = true;\n"
      "SectionProperties tube; tube.typeId = SectionProperties::ST_TUNNEL;\n"
      "tube.seType = SectionProperties::ET_HALL; tube.seDepthL = 40; tube.seDelay = 7;\n"
      "tube.mainTireSpray = \"dust\";\n"
      "SectionProperties plain; plain.typeId = 0;\n");
  ASSERT_NE(table[ST_WET], nullptr);
  EXPECT_EQ(table[ST_WET]->getName(), "rain");
  EXPECT_TRUE(table[ST_WET]->emitRain);
  EXPECT_FALSE(table[ST_WET]->emitWatermarks);
  ASSERT_NE(table[ST_TUNNEL], nullptr);
  const SectionProperties& tube = *table[ST_TUNNEL];
  // The script's ET_HALL must arrive as the sound library's number of the same name.
  EXPECT_EQ(tube.seType, Sound::ET_HALL);
  EXPECT_EQ(tube.seDepthL, 40);
  EXPECT_EQ(tube.seDelay, 7);
  EXPECT_EQ(tube.mainTireSpray, "dust");
  // Only typeId set: the reflection on, every other switch off.
  ASSERT_NE(table[ST_DEFAULT], nullptr);
  const SectionProperties& plain = *table[ST_DEFAULT];
  EXPECT_TRUE(plain.emitCarReflection);
  EXPECT_FALSE(plain.emitTireSpin || plain.emitSprayInWorldSpace || plain.emitRain || plain.emitRainSplash ||
               plain.dontClipRain || plain.emitWatermarks);
  EXPECT_EQ(plain.seType, 0);
  EXPECT_EQ(plain.mainTireSpray, "");
  for (int type = 0; type < kSectionTypes; ++type) {
    if (type == ST_WET || type == ST_TUNNEL || type == ST_DEFAULT) continue;
    EXPECT_EQ(table[type], nullptr) << type;
  }
}

// A section that sets no typeId keeps -1, and 14 is one past the highest type, 13. Both stand
// before metal, so its entry shows that loading goes on after a bad id.
TEST_F(SectionPropertiesTest, AnInvalidTypeIdIsReportedAndOnlyThatOneLeftOut) {
  load(
      "SectionProperties unset;\n"
      "SectionProperties high; high.typeId = 14;\n"
      "SectionProperties metal; metal.typeId = SectionProperties::ST_METAL;\n");
  // The two streams are joined, so the test does not depend on which one carries the message.
  const std::string text = log.out() + log.err();
  EXPECT_NE(text.find("Section unset has an invalid type id (-1)!"), std::string::npos) << text;
  EXPECT_NE(text.find("Section high has an invalid type id (14)!"), std::string::npos) << text;
  ASSERT_NE(table[ST_METAL], nullptr);
  EXPECT_EQ(table[ST_METAL]->getName(), "metal");
}

// The numbers are written out here, so a change in the order of the constants fails this test.
TEST_F(SectionPropertiesTest, TheConstantsAreTheSectionAndReverbNumbers) {
  const std::vector<std::string> reports = runScript(
      "variable st = SectionProperties::ST_RAISEDGROUND; variable pipe = SectionProperties::ST_PIPE;\n"
      "variable et = SectionProperties::ET_PIPE; variable studio = SectionProperties::ET_STUDIO_C;\n");
  ASSERT_TRUE(reports.empty()) << reports[0];
  EXPECT_EQ(global("st"), "13");
  EXPECT_EQ(global("pipe"), "8");
  EXPECT_EQ(global("et"), "9");
  EXPECT_EQ(global("studio"), "4");
}

TEST_F(SectionPropertiesTest, TheSampleSectionsLoadWithoutAWord) {
  std::ifstream in(DRAV_SOURCE_DIR "/tools/carsim/examples/sections.drv");
  // Without this check a missing file would read as an empty script, which runs without a report.
  ASSERT_TRUE(in);
  // The script also sets the wheels' grip and bump per section type.
  ASSERT_NE(WheelConfig::describe(), nullptr);
  std::stringstream text;
  text << in.rdbuf();
  load(text.str());
  EXPECT_EQ(log.out() + log.err(), "");
  for (const int type : {ST_DEFAULT, ST_GRASS, ST_WET, ST_TUNNEL, ST_BRIDGE, ST_RAISEDGROUND})
    EXPECT_NE(table[type], nullptr) << type;
  EXPECT_EQ(table[ST_TUNNEL]->seType, Sound::ET_HALL);
  EXPECT_EQ(WheelConfig::factorFor(WheelConfig::slipFactors, ST_WET), 0.3f);
  // These factors belong to the class, not to the fixture, so the script's values would otherwise
  // still be there for later tests in the same process.
  WheelConfig::slipFactors.clear();
  WheelConfig::bumpFactors.clear();
}

}  // namespace
