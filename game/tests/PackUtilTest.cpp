#include "game/PackUtil.h"

#include <gtest/gtest.h>

#include <string>

#include "console/ee/Console.h"
#include "game/InBuffer.h"
#include "game/OutBuffer.h"
#include "game/tests/PackText.h"
#include "lib/util/ErrorStream.h"
#include "lib/util/tests/ScopedVerbosity.h"

namespace {

// The default GameOptions in stream order (150 bits): words 0, 1, 3, 2, 4 ..
// 32 as the option table lays them out, the power-ups, word 38, two empty
// strings and the two HUD masks of 31.
const std::string kDefaultOptions =
    "1" "0" "1010" "0" "1010"                // stereo, mute sfx, sfx volume 5, mute music, music volume 5
    "0" "0" "0" "0" "1" "1" "0" "0"          // vibration, force feedback, auto reverse
    "000" "000" "00000" "000" "0" "00000"    // words 13, 14, 15, 17, 16, 18
    "000" "0" "11001" "0" "0" "0100" "1010"  // words 19, 20, 21 = 19, 22, 23, 24 = 2, 25 = 5
    "0000000000000000000" "00000" "0000" "00000" "000" "0" "0000000000"  // words 26 .. 32
    "00000" "00000" "00000" "00000"          // power-ups
    "0" "0000000" "0000000"                  // word 38, words 39 and 40
    "11111" "11111";                         // HUD masks
// The default GameMode (18 bits): "Main" is row 1 of the mode table.
const std::string kDefaultMode = "100" "0" "0" "0" "0000000" "0" "0" "0" "00";
const std::string kDefaultStats(104, '0');

std::string bitsOf(const std::string& bits) {
  std::string out;
  for (char c : bits)
    if (c == '0' || c == '1') out += c;
  return out;
}

template <class Record>
std::string packed(const Record& record, bool sevenBit) {
  OutBuffer out(sevenBit);
  record.write(out);
  out.finalize();
  return out.getText();
}

template <class Record>
Record unpacked(const std::string& text) {
  Record record;
  InBuffer in(text.c_str());
  record.read(in);
  EXPECT_FALSE(in.faulty()) << text;
  return record;
}

TEST(PackUtilTest, TablesHaveTheirSizes) {
  using namespace PackUtil;
  const std::pair<const char* const*, int32_t> tables[] = {
      {carModelTable, 18}, {conceptCarTable, 4}, {colorTextureTable, 52}, {colorFileTable, 52},
      {cityTable, 7},      {layoutTable, 24},    {modeTable, 7}};
  for (auto [table, size] : tables) EXPECT_EQ(tableSize(table), size);
  EXPECT_STREQ(colorTextureTable[0], "");
  EXPECT_STREQ(colorFileTable[0], "");
  for (int i = 1; i < 52; ++i) {
    std::string texture = colorTextureTable[i], file = colorFileTable[i];
    EXPECT_EQ(texture.substr(texture.size() - 2), ".*");
    EXPECT_EQ(file.size(), 11u);
    EXPECT_EQ(file.substr(0, 8) + ".*", texture) << "row " << i;
  }
}

TEST(PackUtilTest, DefaultRecordsHaveTheirBits) {
  EXPECT_EQ(bitsOf(kDefaultOptions).size(), 150u);
  EXPECT_EQ(bitsOf(kDefaultMode).size(), 18u);
  for (bool seven : {false, true}) {
    char prefix = seven ? '!' : '$';
    SCOPED_TRACE(prefix);
    EXPECT_EQ(packed(GameOptions(), seven), packBits(prefix, kDefaultOptions));
    EXPECT_EQ(packed(GameMode(), seven), packBits(prefix, kDefaultMode));
    EXPECT_EQ(packed(RaceStats(), seven), packBits(prefix, kDefaultStats));
    // The empty model is no name of the model table: the escape 18 and "".
    EXPECT_EQ(packed(CarSetup(), seven), packBits(prefix, "01001" "0000000" "0" "0" "1000" "000" "000000" "000000" +
                                                              std::string(20, '0')));
    // 273 bits: 46 characters in 6-bit mode.
    std::string result = packBits(prefix, "0" + kDefaultStats + kDefaultOptions + kDefaultMode);
    EXPECT_EQ(packed(RaceResult(), seven), result);
    EXPECT_EQ(unpacked<RaceResult>(result), RaceResult());
    if (!seven) {
      EXPECT_EQ(result.size(), 47u);
    }
    // No cars: the car count, then the track directly; the empty track and
    // layout are no table names, so they go as escapes with empty texts.
    std::string setup = "0000" "1110" "0000000" "00011" "0000000" "0" "0100" "0" "0" "000000" "00"
                        "0000000000" "0000000000" "0000" "000" "0000000" "0000000" "0000000" +
                        kDefaultOptions + kDefaultMode;
    ee::ConsoleCapture capture;
    EXPECT_EQ(packed(RaceSetup(), seven), packBits(prefix, setup));
    EXPECT_EQ(unpacked<RaceSetup>(packBits(prefix, setup)), RaceSetup());
  }
}

// Two cars and every field kind of the set-up, written bit by bit from the
// record's layout.
const std::string kTwoCars =
    "0100"  // 2 cars
    // car 0: "arrow", human, manual, line position 1, no data file, livery 1, power-ups 1 2 3 4
    "00000" "0" "1" "1000" "000" "100000" "100000" "10000" "11000" "01000" "00100"
    // car 1: "zz" (not a model: escape 18 and the text), AI, line position 2, the first
    // concept car, no livery, no power-ups
    "01001" + charBits('z') + charBits('z') + "0000000" + "1" "0" "0100" "100" "000000" "000000" +
    std::string(20, '0') +
    // "monaco", "shortCW", ghost, 3 laps, no demo, no wait, group 5, race kind 1
    "0100" "01000" "1" "1100" "0" "0" "101000" "10"
    // drag 0.25 (k 256), drag 2 0, AI level 3, car class 2, concept names "" and "c", 30 s
    "0000000010" "0000000000" "1100" "010" "0000000" + charBits('c') + "0000000" + "0111100" +
    kDefaultOptions + kDefaultMode;

RaceSetup twoCars() {
  RaceSetup s;
  s.carCount = 2;
  s.cars[0].model = "arrow";
  s.cars[0].manual = 1;
  s.cars[0].colorTexture = "livery01.*";
  s.cars[0].colorFile = "livery01.qz";
  s.cars[0].powerups.word[0] = 1;
  s.cars[0].powerups.word[1] = 2;
  s.cars[0].powerups.word[2] = 3;
  s.cars[0].powerups.word[3] = 4;
  s.cars[1].model = "zz";
  s.cars[1].ai = 1;
  s.cars[1].linePosition = 2;
  s.cars[1].dataFile = "iop$conceptcar.qz";
  s.track = "monaco";
  s.layout = "shortCW";
  s.ghost = 1;
  s.laps = 3;
  s.highScoreGroup = 5;
  s.raceKind = 1;
  s.drag = 0.25f;
  s.aiLevel = 3;
  s.carClass = 2;
  s.conceptName2 = "c";
  s.loadingDuration = 30;
  return s;
}

TEST(PackUtilTest, TwoCarSetupHasItsBits) {
  ee::ConsoleCapture capture;  // "zz" is reported as missing from the model table
  for (bool seven : {false, true}) {
    char prefix = seven ? '!' : '$';
    std::string text = packBits(prefix, kTwoCars);
    EXPECT_EQ(packed(twoCars(), seven), text) << prefix;
    EXPECT_EQ(unpacked<RaceSetup>(text), twoCars()) << prefix;
  }
}

TEST(PackUtilTest, RecordsRoundTripInBothModes) {
  ee::ConsoleCapture capture;
  RaceResult result;
  result.softReset = 1;
  result.stats = {1, 1, 6123, 16777215, 7, 1, 2, 3};
  result.options.word[GameOptions::MUTE_SFX] = 1;
  result.options.word[26] = 524287;
  result.options.powerups.word[2] = 31;
  result.options.text1 = "front end";
  result.options.hudMask2 = 5;
  result.mode.modeName = "a mode of its own";
  result.mode.setLanguage("DE");
  result.mode.demoDisc = 1;
  result.mode.debugMenu[1] = 1;
  result.mode.lastValue = 3;
  RaceSetup setup = twoCars();
  setup.carCount = 12;
  for (int i = 2; i < 12; ++i) setup.cars[i].model = PackUtil::carModelTable[i];
  setup.drag2 = 0.5f;
  setup.options = result.options;
  setup.mode = result.mode;
  for (bool seven : {false, true}) {
    EXPECT_EQ(unpacked<RaceResult>(packed(result, seven)), result);
    EXPECT_EQ(unpacked<RaceSetup>(packed(setup, seven)), setup);
  }
}

TEST(PackUtilTest, ReadKeepsDefaultsBeyondTheCarCount) {
  RaceSetup read = unpacked<RaceSetup>(packBits('$', kTwoCars));
  EXPECT_EQ(read.cars[2], CarSetup());
  EXPECT_EQ(read.cars[11].linePosition, 1);
}

TEST(PackUtilTest, LongLanguageKeepsTwoCharacters) {
  ee::ConsoleCapture capture;
  ScopedVerbosity verbosity(2);
  GameMode mode;
  std::string bits = "100" "000" + charBits('f') + charBits('r') + charBits('a') + "0000000" + "0000" "00";
  std::string text = packBits('$', bits);
  InBuffer in(text.c_str());
  mode.read(in);
  EXPECT_STREQ(mode.language, "fr");
  EXPECT_NE(capture.out().find("Language 'fra' is longer than two characters"), std::string::npos)
      << capture.out();
}

TEST(PackUtilDeathTest, TooManyCarsIsFatal) {
  EXPECT_EXIT(
      {
        std::string text = packBits('$', "1011");
        RaceSetup setup;
        InBuffer in(text.c_str());
        setup.read(in);
      },
      testing::ExitedWithCode(ee::kHaltStatus), "Packed race set-up: 13 cars, room for 12");
}

}  // namespace
