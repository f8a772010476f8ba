// The launch state of one race: what the command line, a packed race set-up
// from the front end and the double-dash switches decide, published to the
// configuration language as constants of the global scope.
#pragma once

#include <cstdint>

#include "game/PackUtil.h"
#include "lib/util/Containers.h"

// The PAL display flag, seen by scripts as PAL_MODE.
extern int32_t palMode;

class DRAV;
class HighScores;

class Launch {
 public:
  static constexpr int32_t kDefaultVerbosity = 2;
  static constexpr int32_t kDefaultLoadingDuration = 20;

  // The race result is main's; the walk copies the set-up's options into it.
  explicit Launch(RaceResult& result) : result_(result) {}

  // Walks the arguments from index 1 and defines the launch globals of the
  // command line and of a packed set-up; then the globals every launch has.
  void walk(int argc, char** argv);
  // The switches of optionMap, in order: VIB, DEBUGMENU, then DEBUG_MODE,
  // HSDEBUG, MEMDEBUG, MUTESFX, MUTEMUSIC.
  void readSwitches();
  // Defines EG_NAME, EG_QZ, EG_TEXTURE, EG_TEXTURE_QZ and EXISTING_GHOST from
  // the ghost file's header; all empty and false unless the race would take
  // the file (a damaged one is reported when the race loads it).
  void probeGhost();
  // TARGET and USE_HOST, at most once per run.
  void defineTarget();
  // Hands the game object the race result, the extra data files and, with a
  // high-score group, its lap-record table and the race-record table of the
  // race kind (table 0 for kind 1, table 1 for kind 2, none for others). A
  // group outside the tables is reported and hands none.
  void handTo(DRAV& game, HighScores& highScores);

  // The option that hands the verbosity over: "-w", "-v" .. "-vvvv".
  static const char* verbosityOption(int32_t verbosity);

  bool host = false;
  bool largePool = false;
  int32_t verbosity = kDefaultVerbosity;
  int32_t loadingDuration = kDefaultLoadingDuration;
  int32_t highScoreGroup = -1;
  int32_t raceKind = -1;
  int32_t discMediaMode = 1;
  int32_t humanPlayers = 0;
  bool launchedWithSetup = false;
  // Set by MEMDEBUG; nothing reads it yet.
  int32_t memoryDebugLevel = 1;
  bool existingGhost = false;
  rt::string trackName;
  rt::string scriptName;
  char language[3] = {0, 0, 0};
  rt::vector<rt::string> dataFiles;

 private:
  void readSetup(const char* text);
  RaceResult& result_;
  bool targetDefined_ = false;
};

// Whether an argument names a QZ data file: the text after the last "." that
// follows the last "/" or "\" is "qz" in any case.
bool isDataFileName(const char* argument);
