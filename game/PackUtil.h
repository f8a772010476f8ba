// The records that the game and its front end exchange through the packed
// argument stream, with their string tables. Every record reads and writes its
// fields in one stream order; the game reads a RaceSetup and writes a
// RaceResult, the front end the other way round.
#pragma once

#include <cstdint>

#include "lib/util/Containers.h"

class InBuffer;
class OutBuffer;

namespace PackUtil {

// Null-closed name tables; a name's index is sent in the table's width, the
// entry count is the escape to a literal string.
extern const char* const carModelTable[];       // 18 names, 5 bits
extern const char* const conceptCarTable[];     // 4 names, 3 bits
extern const char* const colorTextureTable[];   // 52 names, 6 bits
extern const char* const colorFileTable[];      // 52 names, 6 bits
extern const char* const cityTable[];           // 7 names, 4 bits
extern const char* const layoutTable[];         // 24 names, 5 bits
extern const char* const modeTable[];           // 7 names, 3 bits
int32_t tableSize(const char* const* table);

}  // namespace PackUtil

// Four power-up values of 0 to 31, sent in the word order 0, 2, 1, 3.
struct PowerupSet {
  int32_t word[4] = {0, 0, 0, 0};
  void read(InBuffer& in);
  void write(OutBuffer& out) const;
  bool operator==(const PowerupSet&) const = default;
};

struct CarSetup {
  rt::string model;
  int32_t ai = 0;
  int32_t manual = 0;
  int32_t linePosition = 1;
  rt::string dataFile;
  rt::string colorTexture;
  rt::string colorFile;
  PowerupSet powerups;
  void read(InBuffer& in);
  void write(OutBuffer& out) const;
  bool operator==(const CarSetup&) const = default;
};

// The options the front end and the pause menu share: 43 words, of which
// 0 to 32 are plain, 33 to 36 a power-up set, 37 never travels, 38 a flag,
// 39 and 40 strings, 41 and 42 the HUD masks.
struct GameOptions {
  enum Word : int32_t {
    STEREO = 0,
    MUTE_SFX = 1,
    MUTE_MUSIC = 2,
    SFX_VOLUME = 3,
    MUSIC_VOLUME = 4,
    VIBRATION_1 = 5,
    VIBRATION_2 = 6,
    FORCE_FEEDBACK_1 = 7,
    FORCE_FEEDBACK_2 = 8,
    PAD_AUTO_REVERSE_1 = 9,
    PAD_AUTO_REVERSE_2 = 10,
    WHEEL_AUTO_REVERSE_1 = 11,
    WHEEL_AUTO_REVERSE_2 = 12,
    PAD_MAPPING_1 = 13,
    PAD_MAPPING_2 = 14,
    GHOST_WORD_1 = 15,
    GHOST_WORD_2 = 21,
    GHOST_WORD_3 = 22,
  };
  static constexpr int32_t kPlainWords = 33;
  // The stream width of plain word w.
  static int32_t wordBits(int32_t w);

  GameOptions();
  int32_t word[kPlainWords];
  PowerupSet powerups;
  int32_t unsent = 0;  // word 37
  int32_t flag = 0;    // word 38
  rt::string text1;    // word 39
  rt::string text2;    // word 40
  int32_t hudMask1 = 31;
  int32_t hudMask2 = 31;
  void read(InBuffer& in);
  void write(OutBuffer& out) const;
  bool operator==(const GameOptions&) const = default;
};

struct GameMode {
  static constexpr int32_t kDemoArguments = 10;
  rt::string modeName = "Main";
  int32_t flag1 = 0;
  int32_t flag2 = 0;
  int32_t pal = 0;
  // Two characters and the NUL.
  char language[3] = {0, 0, 0};
  int32_t demoDisc = 0;
  int32_t debugMenu[2] = {0, 0};
  int32_t lastValue = 0;
  // The demo disc's argument list; it never travels.
  int32_t demoArgumentCount = 0;
  rt::string demoArguments[kDemoArguments];
  // Keeps the first two characters; a longer text is reported.
  void setLanguage(const char* text);
  void read(InBuffer& in);
  void write(OutBuffer& out) const;
  bool operator==(const GameMode&) const = default;
};

struct RaceSetup {
  static constexpr int32_t kMaxCars = 12;
  int32_t carCount = 0;
  CarSetup cars[kMaxCars];
  rt::string track;
  rt::string layout;
  int32_t ghost = 0;
  int32_t laps = 2;
  int32_t demo = 0;
  int32_t waitUntilFirstLap = 0;
  int32_t highScoreGroup = 0;
  int32_t raceKind = 0;
  float drag = 0.0f;
  float drag2 = 0.0f;
  int32_t aiLevel = 0;
  int32_t carClass = 0;
  rt::string conceptName;
  rt::string conceptName2;
  int32_t loadingDuration = 0;
  GameOptions options;
  GameMode mode;
  // More than kMaxCars cars is a fatal error naming the count and the room.
  void read(InBuffer& in);
  void write(OutBuffer& out) const;
  bool operator==(const RaceSetup&) const = default;
};

struct RaceStats {
  int32_t demo = 0;
  int32_t twoPlayers = 0;
  // Times in hundredths of a second, places from 1.
  int32_t bestLap1 = 0;
  int32_t raceTime1 = 0;
  int32_t place1 = 0;
  int32_t bestLap2 = 0;
  int32_t raceTime2 = 0;
  int32_t place2 = 0;
  void read(InBuffer& in);
  void write(OutBuffer& out) const;
  bool operator==(const RaceStats&) const = default;
};

struct RaceResult {
  int32_t softReset = 0;
  RaceStats stats;
  GameOptions options;
  GameMode mode;
  void read(InBuffer& in);
  void write(OutBuffer& out) const;
  bool operator==(const RaceResult&) const = default;
};
