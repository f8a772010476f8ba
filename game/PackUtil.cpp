/*
 * Turns race set-ups, game options, modes and race results into packed bit fields and back. The
 * larger records call read or write on the records they contain, down to single fields in InBuffer
 * and OutBuffer. The stream carries no field marks, so each read must take the same fields in the
 * same order and with the same widths as its write; a single differing bit shifts everything after
 * it. Names travel as table indexes, which makes the order of the tables part of the format. The
 * writers leave the buffer open, so the caller finalizes it after the last record.
 */
#include "game/PackUtil.h"

#include <cstring>

#include "game/InBuffer.h"
#include "game/OutBuffer.h"
#include "lib/util/ErrorStream.h"

namespace PackUtil {

// The sample content's car models; a model also names its data file.
const char* const carModelTable[] = {
    "arrow", "bolt",  "comet", "dart",  "ember",  "falcon", "gale",   "halo",    "ion",
    "jet",   "kite",  "lynx",  "mako",  "nova",   "orbit",  "pulse",  "quill",   "rook",
    nullptr,
};

// Four entries use indexes 0 to 3 of a 3-bit field, and 4 announces a name sent as text.
const char* const conceptCarTable[] = {"", "iop$conceptcar.qz", "iop$conceptcar1.qz", "iop$conceptcar2.qz",
                                       nullptr};

// The suffix is joined to each name by literal concatenation, so it must be a string literal. One
// row list for both tables keeps a livery at the same index in each. The 52 entries take indexes 0
// to 51, and 52 announces text, all within 6 bits.
#define LIVERY_ROWS(suffix)                                                                                  \
  "", "livery01" suffix, "livery02" suffix, "livery03" suffix, "livery04" suffix, "livery05" suffix,         \
      "livery06" suffix, "livery07" suffix, "livery08" suffix, "livery09" suffix, "livery10" suffix,         \
      "livery11" suffix, "livery12" suffix, "livery13" suffix, "livery14" suffix, "livery15" suffix,         \
      "livery16" suffix, "livery17" suffix, "livery18" suffix, "livery19" suffix, "livery20" suffix,         \
      "livery21" suffix, "livery22" suffix, "livery23" suffix, "livery24" suffix, "livery25" suffix,         \
      "livery26" suffix, "livery27" suffix, "livery28" suffix, "livery29" suffix, "livery30" suffix,         \
      "livery31" suffix, "livery32" suffix, "livery33" suffix, "livery34" suffix, "livery35" suffix,         \
      "livery36" suffix, "livery37" suffix, "livery38" suffix, "livery39" suffix, "livery40" suffix,         \
      "livery41" suffix, "livery42" suffix, "livery43" suffix, "livery44" suffix, "livery45" suffix,         \
      "livery46" suffix, "livery47" suffix, "livery48" suffix, "livery49" suffix, "livery50" suffix,         \
      "livery51" suffix, nullptr

// Row for row: a livery's texture pattern and its data file.
const char* const colorTextureTable[] = {LIVERY_ROWS(".*")};
const char* const colorFileTable[] = {LIVERY_ROWS(".qz")};
#undef LIVERY_ROWS

// New cities belong at the end: an insertion would renumber those after it, and text packed
// earlier would then name other cities.
const char* const cityTable[] = {"LA", "london", "monaco", "munich", "paris", "rome", "turin", nullptr};

// 24 entries, with 24 itself as the text marker; the 5-bit field has room up to 31.
const char* const layoutTable[] = {
    "longCW",   "longCCW",   "shortCW", "shortCCW", "fig8CW",  "fig8CCW",  "eastCW",   "eastCCW",
    "centerCW", "centerCCW", "westCW",  "westCCW",  "southCW", "southCCW", "northCW",  "northCCW",
    "riverCW",  "riverCCW",  "miniCW",  "miniCCW",  "seCW",    "seCCW",    "mediumCW", "mediumCCW",
    nullptr,
};

// This table is full for its 3-bit field: seven entries use 0 to 6 and the text marker is 7. An
// eighth name would push the marker to 8, so the width in GameMode::read and GameMode::write would
// have to grow with it.
const char* const modeTable[] = {"TitleScreen", "Main",      "NextChampionship", "QuickRace",
                                 "TimeAttack",  "Challenge", "Versus",           nullptr};

// Counts the entries before the closing null, which is also the index that writeTableString sends
// for a name it cannot find. The table itself must not be null.
int32_t tableSize(const char* const* table) {
  int32_t n = 0;
  while (table[n]) ++n;
  return n;
}

}  // namespace PackUtil

using namespace PackUtil;

namespace {

// The power-up words in stream order.
constexpr int32_t kPowerupOrder[4] = {0, 2, 1, 3};

// The plain option words in stream order, with their widths.
struct OptionField {
  // Index into GameOptions::word, not the position in the stream.
  int32_t word;
  int32_t bits;
};
// The order is not numeric: word 3 comes before 2 and word 17 before 16. Read and write both walk
// this table, so a change here keeps them in step with each other but not with text packed before.
// The widths add up to 105 bits.
constexpr OptionField kOptionFields[GameOptions::kPlainWords] = {
    {0, 1},   {1, 1},  {3, 4},  {2, 1},  {4, 4},  {5, 1},  {6, 1},   {7, 1},  {8, 1},  {9, 1},  {10, 1},
    {11, 1},  {12, 1}, {13, 3}, {14, 3}, {15, 5}, {17, 3}, {16, 1},  {18, 5}, {19, 3}, {20, 1}, {21, 5},
    {22, 1},  {23, 1}, {24, 4}, {25, 4}, {26, 19}, {27, 5}, {28, 4}, {29, 5}, {30, 3}, {31, 1}, {32, 10},
};

// Indexed by word number, so the messages name the word even where the stream order differs.
const char* const kOptionNames[GameOptions::kPlainWords] = {
    "option 0",  "option 1",  "option 2",  "option 3",  "option 4",  "option 5",  "option 6",
    "option 7",  "option 8",  "option 9",  "option 10", "option 11", "option 12", "option 13",
    "option 14", "option 15", "option 16", "option 17", "option 18", "option 19", "option 20",
    "option 21", "option 22", "option 23", "option 24", "option 25", "option 26", "option 27",
    "option 28", "option 29", "option 30", "option 31", "option 32",
};

// 512 steps have 513 possible indexes, 0 to 512, and so take 10 bits. One step is 0.5 / 512, about
// 0.001: a drag of 0.3 lies at 307.2 steps and is sent as 307.
constexpr int32_t kDragSteps = 512;
constexpr float kDragMax = 0.5f;

}  // namespace

void PowerupSet::read(InBuffer& in) {
  static const char* const names[4] = {"power-up 0", "power-up 1", "power-up 2", "power-up 3"};
  // Five bits hold 0 to 31 for each word.
  for (int32_t w : kPowerupOrder) word[w] = static_cast<int32_t>(in.readBits(5, names[w]));
}

void PowerupSet::write(OutBuffer& out) const {
  for (int32_t w : kPowerupOrder) out.writeBits(word[w], 5);
}

// With all four names found in their tables a car takes 46 bits: 26 for its own fields and 20 for
// the power-ups.
void CarSetup::read(InBuffer& in) {
  model = in.readTableString(5, carModelTable, "model");
  ai = in.readBool("AI flag");
  manual = in.readBool("manual flag");
  linePosition = static_cast<int32_t>(in.readBits(4, "line position"));
  dataFile = in.readTableString(3, conceptCarTable, "data file");
  colorTexture = in.readTableString(6, colorTextureTable, "colour texture");
  colorFile = in.readTableString(6, colorFileTable, "colour data file");
  powerups.read(in);
}

void CarSetup::write(OutBuffer& out) const {
  // A model outside the table costs its 5-bit marker plus 7 bits for each character and the
  // terminator: a five-letter name takes 47 bits instead of 5.
  out.writeTableString(model.c_str(), 5, carModelTable);
  out.writeBool(ai);
  out.writeBool(manual);
  out.writeBits(linePosition, 4);
  out.writeTableString(dataFile.c_str(), 3, conceptCarTable);
  out.writeTableString(colorTexture.c_str(), 6, colorTextureTable);
  out.writeTableString(colorFile.c_str(), 6, colorFileTable);
  powerups.write(out);
}

// Searches because the table is in stream order, so w cannot serve as its index. Word 26 gives 19;
// a number that is not in the table gives 0.
int32_t GameOptions::wordBits(int32_t w) {
  for (const OptionField& f : kOptionFields)
    if (f.word == w) return f.bits;
  return 0;
}

GameOptions::GameOptions() {
  for (int32_t& w : word) w = 0;
  word[STEREO] = 1;
  word[SFX_VOLUME] = 5;
  word[MUSIC_VOLUME] = 5;
  word[PAD_AUTO_REVERSE_1] = 1;
  word[PAD_AUTO_REVERSE_2] = 1;
  // A default has to fit the word's width in kOptionFields, or write would send only its low bits:
  // 19 needs all 5 bits of word 21.
  word[21] = 19;
  word[24] = 2;
  word[25] = 5;
}

void GameOptions::read(InBuffer& in) {
  for (const OptionField& f : kOptionFields)
    word[f.word] = static_cast<int32_t>(in.readBits(f.bits, kOptionNames[f.word]));
  powerups.read(in);
  flag = in.readBool("option 38");
  // The two strings have no fixed length, so the masks after them can only be found by reading
  // both strings first.
  text1 = in.readString("option 39");
  text2 = in.readString("option 40");
  hudMask1 = static_cast<int32_t>(in.readBits(5, "HUD mask 1"));
  hudMask2 = static_cast<int32_t>(in.readBits(5, "HUD mask 2"));
}

void GameOptions::write(OutBuffer& out) const {
  for (const OptionField& f : kOptionFields) out.writeBits(word[f.word], f.bits);
  powerups.write(out);
  out.writeBool(flag);
  out.writeString(text1.c_str());
  out.writeString(text2.c_str());
  out.writeBits(hudMask1, 5);
  out.writeBits(hudMask2, 5);
}

// Keeps at most two characters and always closes them with a NUL, which write relies on when it
// passes language as a string. "english" becomes "en", "d" stays "d", and null gives an empty
// language.
void GameMode::setLanguage(const char* text) {
  if (!text) text = "";
  size_t n = std::strlen(text);
  if (n > 2) LOG_MESSAGE(LOG_WARNING, "Language '" << text << "' is longer than two characters: kept as '"
                                                   << text[0] << text[1] << "'");
  language[0] = n > 0 ? text[0] : '\0';
  language[1] = n > 1 ? text[1] : '\0';
  language[2] = '\0';
}

void GameMode::read(InBuffer& in) {
  modeName = in.readTableString(3, modeTable, "mode name");
  flag1 = in.readBool("mode flag 1");
  flag2 = in.readBool("mode flag 2");
  pal = in.readBool("PAL flag");
  // Goes through setLanguage because the stream can carry a string of any length, while the field
  // keeps two characters.
  setLanguage(in.readString("language").c_str());
  demoDisc = in.readBool("demo-disc flag");
  debugMenu[0] = in.readBool("debug-menu flag 1");
  debugMenu[1] = in.readBool("debug-menu flag 2");
  lastValue = static_cast<int32_t>(in.readBits(2, "mode's last value"));
}

void GameMode::write(OutBuffer& out) const {
  out.writeTableString(modeName.c_str(), 3, modeTable);
  out.writeBool(flag1);
  out.writeBool(flag2);
  out.writeBool(pal);
  out.writeString(language);
  out.writeBool(demoDisc);
  out.writeBool(debugMenu[0]);
  out.writeBool(debugMenu[1]);
  out.writeBits(lastValue, 2);
}

void RaceSetup::read(InBuffer& in) {
  in.setContext("");
  carCount = static_cast<int32_t>(in.readBits(4, "car count"));
  // A 4-bit count can reach 15, so it is checked before it is used to index cars and carNames.
  if (carCount > kMaxCars)
    FATAL_ERROR("Packed race set-up: %d cars, room for %d", carCount, kMaxCars);
  static const char* const carNames[kMaxCars] = {"car 0", "car 1", "car 2", "car 3", "car 4",  "car 5",
                                                 "car 6", "car 7", "car 8", "car 9", "car 10", "car 11"};
  // Only the first carCount entries are filled; the ones after them keep what they held before.
  for (int32_t i = 0; i < carCount; ++i) {
    in.setContext(carNames[i]);
    cars[i].read(in);
  }
  in.setContext("");
  track = in.readTableString(4, cityTable, "track");
  layout = in.readTableString(5, layoutTable, "layout");
  ghost = in.readBool("ghost flag");
  laps = static_cast<int32_t>(in.readBits(4, "laps"));
  demo = in.readBool("demo flag");
  waitUntilFirstLap = in.readBool("wait until first lap");
  highScoreGroup = static_cast<int32_t>(in.readBits(6, "high-score group"));
  raceKind = static_cast<int32_t>(in.readBits(2, "race kind"));
  // The steps and range must equal those in write, since the stream holds only the step index.
  drag = in.readRangedFloat(kDragSteps, 0.0f, kDragMax, "drag");
  drag2 = in.readRangedFloat(kDragSteps, 0.0f, kDragMax, "drag 2");
  aiLevel = static_cast<int32_t>(in.readBits(4, "AI level"));
  carClass = static_cast<int32_t>(in.readBits(3, "car class"));
  conceptName = in.readString("concept name");
  conceptName2 = in.readString("concept name 2");
  loadingDuration = static_cast<int32_t>(in.readBits(7, "loading duration"));
  in.setContext("options");
  options.read(in);
  in.setContext("mode");
  mode.read(in);
  // Clears the context so that "mode" does not stay set for whatever is read next.
  in.setContext("");
}

void RaceSetup::write(OutBuffer& out) const {
  int32_t count = carCount;
  // carCount is signed and set by the caller, so a negative count is refused as well as one too
  // large for the array.
  if (count < 0 || count > kMaxCars)
    FATAL_ERROR("Race set-up to pack: %d cars, room for %d", carCount, kMaxCars);
  // Twelve cars with table names, a two-letter language and the other strings empty come to 810
  // bits: 135 groups of 6, or 137 of the buffer's 200 bytes. Longer strings and names sent as text
  // use up the rest, and beyond it the write is fatal.
  out.writeBits(count, 4);
  for (int32_t i = 0; i < count; ++i) cars[i].write(out);
  out.writeTableString(track.c_str(), 4, cityTable);
  out.writeTableString(layout.c_str(), 5, layoutTable);
  out.writeBool(ghost);
  out.writeBits(laps, 4);
  out.writeBool(demo);
  out.writeBool(waitUntilFirstLap);
  out.writeBits(highScoreGroup, 6);
  out.writeBits(raceKind, 2);
  out.writeRangedFloat(kDragSteps, drag, 0.0f, kDragMax);
  out.writeRangedFloat(kDragSteps, drag2, 0.0f, kDragMax);
  out.writeBits(aiLevel, 4);
  out.writeBits(carClass, 3);
  out.writeString(conceptName.c_str());
  out.writeString(conceptName2.c_str());
  out.writeBits(loadingDuration, 7);
  options.write(out);
  mode.write(out);
}

void RaceStats::read(InBuffer& in) {
  demo = in.readBool("demo");
  twoPlayers = in.readBool("two players");
  // 24 bits hold values up to 16777215; a larger or negative one is reported by the writer and
  // loses its high bits.
  bestLap1 = static_cast<int32_t>(in.readBits(24, "player 1 best lap"));
  raceTime1 = static_cast<int32_t>(in.readBits(24, "player 1 race time"));
  place1 = static_cast<int32_t>(in.readBits(3, "player 1 place"));
  bestLap2 = static_cast<int32_t>(in.readBits(24, "player 2 best lap"));
  raceTime2 = static_cast<int32_t>(in.readBits(24, "player 2 race time"));
  place2 = static_cast<int32_t>(in.readBits(3, "player 2 place"));
}

// Player 2's fields are written even when twoPlayers is false, so the record is always 104 bits
// long.
void RaceStats::write(OutBuffer& out) const {
  out.writeBool(demo);
  out.writeBool(twoPlayers);
  out.writeBits(bestLap1, 24);
  out.writeBits(raceTime1, 24);
  out.writeBits(place1, 3);
  out.writeBits(bestLap2, 24);
  out.writeBits(raceTime2, 24);
  out.writeBits(place2, 3);
}

void RaceResult::read(InBuffer& in) {
  in.setContext("");
  softReset = in.readBool("soft reset");
  in.setContext("stats");
  stats.read(in);
  in.setContext("options");
  options.read(in);
  in.setContext("mode");
  mode.read(in);
  in.setContext("");
}

// The stats come before the options because their length is fixed, but the order matters only in
// that read follows it too. With a two-letter language and empty option strings a result takes 287
// bits.
void RaceResult::write(OutBuffer& out) const {
  out.writeBool(softReset);
  stats.write(out);
  options.write(out);
  mode.write(out);
}
