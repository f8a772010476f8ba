// The car configuration record: defaults, the key types, the record lists,
// the class-wide keys shared by every car, and the set-up's reconfigure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/CarConfig.h"
#include "game/PhysicsManager.h"
#include "lib/carsim/SectionType.h"
#include "lib/config/Class.h"
#include "lib/config/ValueConversion.h"
#include "lib/config/tests/ConfigFileFixture.h"

namespace {

// Runs small scripts that declare car records, then compares what lands in the C++ record after
// configure, reconfigure or a direct converter call. Some keys live in the record itself, while
// others are static and shared by every car, so a script in one test could change what the next
// one sees. The fixture therefore saves the shared scalars and bookmarks before each test and puts
// them back afterwards. Each test runs its script first, since configure finds the record by its
// script name.
class CarConfigTest : public ConfigFileTest {
 protected:
  void SetUp() override {
    ConfigFileTest::SetUp();
    // These are copies taken before the test's script runs, so TearDown restores the values the
    // test started with. A test that writes another static key needs that key handled in TearDown
    // too.
    saved_.numLaps = CarConfig::numLaps;
    saved_.gridDistance = CarConfig::gridDistance;
    saved_.resetLineName = CarConfig::resetLineName;
    saved_.hitPriority = CarConfig::hitSoundsPriority();
    saved_.bookmarks = CarConfig::additionalBookmarks;
  }
  void TearDown() override {
    // Put the class-wide values back before the next global scope reads
    // them as defaults.
    CarConfig::numLaps = saved_.numLaps;
    CarConfig::gridDistance = saved_.gridDistance;
    CarConfig::resetLineName = saved_.resetLineName;
    // The call returns a reference, so this assignment writes the shared priority itself.
    CarConfig::hitSoundsPriority() = saved_.hitPriority;
    CarConfig::additionalBookmarks = saved_.bookmarks;
    // The sound lists are emptied rather than saved, so a list filled by one test does not carry
    // its records into the next.
    CarConfig::hitSoundFilenames.clear();
    CarConfig::hitScrapeSoundFilenames.clear();
    CarConfig::roadSoundFilenames.clear();
    CarConfig::enableHeadlightRefelections = false;
    ConfigFileTest::TearDown();
  }
  // A report fails the test, but ASSERT only leaves this helper, so the calling test carries on
  // with its own checks. The first report is read only on failure, when there is one.
  void run(const std::string& script) {
    const std::vector<std::string> reports = runScript(script);
    ASSERT_TRUE(reports.empty()) << reports[0];
  }

 private:
  struct {
    int32_t numLaps;
    float gridDistance;
    rt::string resetLineName;
    int32_t hitPriority;
    rt::vector<Math::Vector3> bookmarks;
  } saved_;
};

TEST_F(CarConfigTest, AnUnsetRecordHasTheDefaults) {
  run("CarConfig plain;\n");
  CarConfig c;
  c.configure("plain");
  EXPECT_EQ(c.controllerNumber, -1);
  EXPECT_EQ(c.gridPosition, 0);
  // A controller number of -1 does not make the car computer-driven; in the next test a set
  // autoDriver does.
  EXPECT_TRUE(c.isHumanDriven());
  EXPECT_EQ(c.totalDamageImpulse, 7500.0f);
  // Angles are written in degrees and held in radians, so the default of 90 reads back as about
  // 1.5708.
  EXPECT_FLOAT_EQ(c.headlightFOV.radians, 90.0f * 0.017453292f);
  EXPECT_EQ(c.projectShadowColor.w, 0.5f);
  EXPECT_EQ(c.shininessPower, -1);
  EXPECT_EQ(c.airbrakesRate, 0.5f);
  EXPECT_EQ(c.airbrakesMinSpeed, 40.0f);
  EXPECT_EQ(c.rMax, 9000.0f);
  EXPECT_EQ(c.maxRPMs, 8000.0f);
  EXPECT_EQ(c.minNeedle, -90.0f);
  EXPECT_TRUE(c.geoName.empty());
  EXPECT_TRUE(c.inCarXOffset.empty());
  // The static keys are checked here against fixed defaults, which holds only while each test
  // restores what it changes.
  EXPECT_EQ(CarConfig::resetLineName, "*");
  EXPECT_EQ(CarConfig::numLaps, 2);
  EXPECT_EQ(CarConfig::gridDistance, 15.0f);
  EXPECT_FLOAT_EQ(CarConfig::maxWheelSpinCarSpeed, 128.0f / 3.6f);
}

TEST_F(CarConfigTest, KeysOfEveryTypeAndTheConstants) {
  run("CarConfig car;\n"
      "car.geoName = \"red*\"; car.gridPosition = 3; car.autoDriver = 1; car.speedPowerup = 0.25;\n"
      "car.headlightPitch = 90; car.headlightOffset = { 1, 2 }; car.projectShadowColor = 0.75;\n"
      "car.airbrakesGeoNames = \"flap\"; car.replaceTextures = { \"a*\", \"b*\" };\n"
      "car.inCarHeightOffset = { 1.5, 1.25, 2 };\n"
      "car.totalDamageImpulse = 1; car.hudQzFile = \"unused.qz\"; car.shadowQzFile = \"s.qz\";\n"
      "car.enableHeadlightRefelections = true;\n"
      "variable kinds = { CarConfig::CS_NONE, CarConfig::CS_DEFAULT, CarConfig::CS_FENCE, "
      "CarConfig::CS_METAL, CarConfig::CS_CAN };\n");
  CarConfig c;
  c.configure("car");
  EXPECT_EQ(c.geoName, "red*");
  EXPECT_EQ(c.gridPosition, 3);
  EXPECT_TRUE(c.autoDriver);
  EXPECT_FALSE(c.isHumanDriven());
  EXPECT_EQ(c.speedPowerup, 0.25f);
  EXPECT_FLOAT_EQ(c.headlightPitch.radians, 1.5707963f);
  EXPECT_EQ(c.headlightOffset.x, 1.0f);
  EXPECT_EQ(c.headlightOffset.y, 2.0f);
  // Two numbers fill x and y; the third component stays zero.
  EXPECT_EQ(c.headlightOffset.z, 0.0f);
  // One number sets the first of four and zeroes the rest.
  EXPECT_EQ(c.projectShadowColor.x, 0.75f);
  // The default here is 0.5, so the zero shows that the single number replaced the whole colour.
  EXPECT_EQ(c.projectShadowColor.w, 0.0f);
  EXPECT_EQ(c.airbrakesGeoNames, (rt::vector<rt::string>{"flap"}));
  EXPECT_EQ(c.replaceTextures, (rt::vector<rt::string>{"a*", "b*"}));
  EXPECT_EQ(c.inCarHeightOffset, (rt::vector<float>{1.5f, 1.25f, 2.0f}));
  // Keys nothing reads are still taken; the misspelled ones as spelled.
  EXPECT_EQ(c.totalDamageImpulse, 1.0f);
  EXPECT_EQ(c.hudQzFile, "unused.qz");
  EXPECT_EQ(c.shadowQzFile, "s.qz");
  EXPECT_TRUE(CarConfig::enableHeadlightRefelections);
  // The constants can be used in plain script values; CS_NONE reads as 255 and the other four
  // count up from 0.
  EXPECT_EQ(global("kinds"), "{255,0,1,2,3}");
}

// The script array's length sets the list's length, even where an entry is unusable. A hit entry
// needs a kind and a file, with up to two optional numbers that default to 1. So { 1 } and 7 each
// still take a slot but leave a default record, and the 1 is not taken as a kind.
TEST_F(CarConfigTest, RecordListsResizeAndFillFromLongEnoughEntries) {
  run("CarConfig car;\n"
      "car.hitSoundFilenames = { { CarConfig::CS_METAL, \"clang.vag\" }, { 1 }, 7,"
      " { CarConfig::CS_CAN, \"tin.vag\", 0.5, 0.25 } };\n"
      "car.hitScrapeSoundFilenames = { { CarConfig::CS_FENCE, \"scrape.vag\", 3 } };\n"
      "car.engineSounds = { { \"short\", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 },"
      " { \"idle.vag\", 0, 1, 0.5, 0.8, 1, 0.5, 1, 0, 0, -12, 0.5, 0, 1, 6, 1.5, 12 } };\n"
      "car.roadSoundFilenames = { { SectionProperties::ST_GRASS, \"grass.vag\" } };\n");
  CarConfig c;
  c.configure("car");
  struct Hit {
    int32_t kind;
    const char* file;
    float first, second;
  };
  const Hit hits[] = {{CarConfig::CS_METAL, "clang.vag", 1, 1}, {0, "", 1, 1}, {0, "", 1, 1},
                      {CarConfig::CS_CAN, "tin.vag", 0.5f, 0.25f}};
  ASSERT_EQ(CarConfig::hitSoundFilenames.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const HitDef& h = CarConfig::hitSoundFilenames[i];
    EXPECT_EQ(h.kind, hits[i].kind) << i;
    EXPECT_EQ(h.soundFile, hits[i].file) << i;
    EXPECT_EQ(h.first, hits[i].first) << i;
    EXPECT_EQ(h.second, hits[i].second) << i;
  }
  ASSERT_EQ(CarConfig::hitScrapeSoundFilenames.size(), 1u);
  EXPECT_EQ(CarConfig::hitScrapeSoundFilenames[0].first, 3.0f);
  EXPECT_EQ(CarConfig::hitScrapeSoundFilenames[0].second, 1.0f);

  // 16 elements are too few: the new record stays the default.
  ASSERT_EQ(c.engineSounds.size(), 2u);
  EXPECT_TRUE(c.engineSounds[0].name.empty());
  EXPECT_EQ(c.engineSounds[0].volumeCurve[0], 0.0f);
  // This entry has 17 elements: the name, eight volume numbers, then eight pitch numbers. Element
  // 4 is therefore volumeCurve[3], 0.8, and element 10 is pitchCurve[1], -12.
  EXPECT_EQ(c.engineSounds[1].name, "idle.vag");
  EXPECT_EQ(c.engineSounds[1].volumeCurve[3], 0.8f);
  EXPECT_EQ(c.engineSounds[1].pitchCurve[1], -12.0f);
  EXPECT_EQ(c.engineSounds[1].pitchCurve[7], 12.0f);
  EXPECT_EQ(c.engineSounds[1].source, nullptr);

  // A value that is no array leaves a list as it was.
  ASSERT_EQ(CarConfig::roadSoundFilenames.size(), 1u);
  EXPECT_EQ(CarConfig::roadSoundFilenames[0].surfaceType, ST_GRASS);
  // The marker tells an untouched list from one that was cleared and refilled to the same length.
  CarConfig::roadSoundFilenames[0].soundFile = "kept";
  Value* notAList = makeIntValue(4);
  // The test holds its own reference while the converter uses the value; the Release below
  // balances it, and the value must not be used after that.
  notAList->AddRef(1);
  EXPECT_EQ(ValueConverter<rt::vector<RoadSoundDef>>::instance()->convertValue(notAList,
                                                                                &CarConfig::roadSoundFilenames),
            0);
  notAList->Release(1);
  ASSERT_EQ(CarConfig::roadSoundFilenames.size(), 1u);
  EXPECT_EQ(CarConfig::roadSoundFilenames[0].soundFile, "kept");
}

// An unusable entry leaves its slot alone, so over an existing record the old content survives.
// Three records meet a script array of two: the plain 1 keeps "old0", the pair overwrites "old1",
// and the third record is dropped.
TEST_F(CarConfigTest, RecordsPastTheNewLengthGoAndKeptOnesKeepTheirContent) {
  rt::vector<HitDef> hits(3);
  hits[0].soundFile = "old0";
  hits[1].soundFile = "old1";
  run("variable two = { 1, { 2, \"new\" } };\n");
  Symbol* two = getGlobalScope()->find("two");
  ASSERT_NE(two, nullptr);
  // The cast relies on the name having been declared with variable in the script above.
  ValueConverter<rt::vector<HitDef>>::instance()->convertValue(static_cast<Variable*>(two)->getValue(), &hits);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].soundFile, "old0");
  EXPECT_EQ(hits[1].soundFile, "new");
  EXPECT_EQ(hits[1].kind, 2);
}

TEST_F(CarConfigTest, AClassWideKeySetInOneCarHoldsForEveryCar) {
  run("CarConfig a; a.numLaps = 5; a.hitSoundsPriority = 3; a.additionalBookmarks = { { 1, 2, 3 } };\n"
      "CarConfig b; b.gridPosition = 2;\n");
  // Record b sets none of the shared keys; the values checked below come from a.
  CarConfig b;
  b.configure("b");
  CarConfig a;
  a.configure("a");
  EXPECT_EQ(CarConfig::numLaps, 5);
  // The race world's sound priorities are the same values.
  EXPECT_EQ(PhysicsManager::soundPriorities().hitSoundsPriority, 3);
  // Configuring again does not add the bookmarks twice.
  ASSERT_EQ(CarConfig::additionalBookmarks.size(), 1u);
  EXPECT_EQ(CarConfig::additionalBookmarks[0].z, 3.0f);
  // In a script every car reads the one value.
  run("CarConfig a; a.numLaps = 4;\nCarConfig b;\nvariable laps = b.numLaps;\n");
  // The 4 written through a is read back through b within the script, with no configure call in
  // between.
  EXPECT_EQ(global("laps"), "4");
}

// Reconfigure also derives values. An empty physBodyGeoName takes bodyGeoName, so plain gets
// "body*" while own keeps "hull". A computer-driven car loses doesReplays. The airbrake rate
// becomes its reciprocal, 0.25 giving 4, and the minimum speed is scaled by 4/9, 90 giving 40.
TEST_F(CarConfigTest, ReconfigureTakesTheScriptStateAndPreparesTheSetUp) {
  run("CarConfig plain; plain.bodyGeoName = \"body*\";\n"
      "CarConfig own; own.bodyGeoName = \"body*\"; own.physBodyGeoName = \"hull\";\n"
      "CarConfig ai; ai.autoDriver = 1; ai.doesReplays = 1;\n"
      "CarConfig human; human.doesReplays = 1; human.airbrakesRate = 0.25; human.airbrakesMinSpeed = 90;\n");
  struct Case {
    const char* name;
    const char* physBody;
    bool doesReplays;
    float airbrakesRate, airbrakesMinSpeed;
  } cases[] = {
      {"plain", "body*", false, 2.0f, 17.777779f},
      {"own", "hull", false, 2.0f, 17.777779f},
      {"ai", "", false, 2.0f, 17.777779f},
      {"human", "", true, 4.0f, 40.0f},
  };
  for (const Case& c : cases) {
    CarConfig record;
    // Reconfigure takes no name, so the record must be given its script name first.
    record.setName(c.name);
    record.reconfigure();
    EXPECT_EQ(record.physBodyGeoName, c.physBody) << c.name;
    EXPECT_EQ(record.doesReplays, c.doesReplays) << c.name;
    EXPECT_FLOAT_EQ(record.airbrakesRate, c.airbrakesRate) << c.name;
    EXPECT_FLOAT_EQ(record.airbrakesMinSpeed, c.airbrakesMinSpeed) << c.name;
  }
}

}  // namespace
