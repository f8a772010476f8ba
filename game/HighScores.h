// The lap-record and race-record tables: one block of 50 groups of three
// tables of 10 records, kept between runs as "iop$highscores.dat" (the front
// end reads and writes the same file). Table 0 holds the race records of race
// kind 1, table 1 those of race kind 2, table 2 the lap records.
#pragma once

#include <cstdint>

struct HighScoreRecord {
  char name[12];
  char carName[16];
  float time;
  int16_t laps;
  int16_t place;
};
static_assert(sizeof(HighScoreRecord) == 36);

class HighScores {
 public:
  static constexpr int32_t kGroups = 50;
  static constexpr int32_t kTables = 3;
  static constexpr int32_t kRecords = 10;
  static constexpr int32_t kGroupBytes = kTables * kRecords * 36;  // 1,080
  static constexpr int32_t kUsedBytes = kGroups * kGroupBytes;     // 54,000
  static constexpr int32_t kFileBytes = 0xD400;                    // 54,272
  static constexpr const char* kFileName = "iop$highscores.dat";
  static constexpr int32_t kFirstRecord[kTables] = {0, 10, 20};

  HighScores() = default;
  HighScores(const HighScores& other);
  HighScores& operator=(const HighScores& other);
  ~HighScores();

  // Makes the block when there is none and zeroes its used bytes.
  void clear();
  // Reads the file into the block (which must exist). -1 when the file does
  // not open; a file that is not exactly the block's size, or holds a time
  // that is not a finite number >= 0, is copied aside and reported by name,
  // leaves the block as it was and gives -1. Otherwise the close's result.
  int32_t load();
  // Writes the whole block (created, truncated; the store replaces the file
  // only when it is closed). -1 when it cannot be created or written.
  int32_t save();

  // The first record of table t (0 to 2) of group g (0 to 49); null, reported,
  // for a group or table outside them or without a block.
  HighScoreRecord* table(int32_t t, int32_t g);
  static int32_t tableSize(int32_t t) { return (void)t, kRecords; }

  // Puts a new time into a table of `count` records, in front of the first
  // record whose time is greater (so a table of zero times takes none); the
  // records behind move down and the last drops out. The name is cut to 11
  // characters, the car name to 15. The index taken, or -1.
  static int32_t insert(HighScoreRecord* table, int32_t count, const char* name, const char* carName,
                        float time, int32_t laps, int32_t place);

  uint8_t* block() { return block_; }

 private:
  uint8_t* block_ = nullptr;
};
