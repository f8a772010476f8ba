// The game object: one per run. Until it is built (viewer, world, players,
// cars and the race flow) this is only the seam that start-up hands its launch
// state to: `init` loads nothing and `run` runs no race, and both say so.
#pragma once

#include <cstdint>

#include "lib/util/Containers.h"

struct HighScoreRecord;
struct RaceResult;

class DRAV {
 public:
  enum Mode : int32_t { VIEWER = 0, PHYSICS = 1 };

  // The object behind the global pointer, made on first use.
  static DRAV* instance();
  // The global pointer (null until made); a script may make the object first.
  static DRAV* current();
  static void destroy();

  void setRaceResult(RaceResult* result) { raceResult = result; }
  void setLapRecords(HighScoreRecord* table, int32_t count) {
    lapRecords = table;
    lapRecordCount = count;
  }
  void setRaceRecords(HighScoreRecord* table, int32_t count) {
    raceRecords = table;
    raceRecordCount = count;
  }
  void addDataFile(const char* name) { dataFiles.emplace_back(name); }

  // 1 when the game can run, 0 when its initialisation failed.
  int32_t init();
  // Runs the game until it is over.
  void run();

  Mode mode = VIEWER;
  RaceResult* raceResult = nullptr;
  HighScoreRecord* lapRecords = nullptr;
  int32_t lapRecordCount = 0;
  HighScoreRecord* raceRecords = nullptr;
  int32_t raceRecordCount = 0;
  rt::vector<rt::string> dataFiles;
};
