// The high-score tables of "iop$highscores.dat" in the state directory
// (--host-state=DIR):
//   highscores seed          writes tables of made-up records for every group
//                            (the content's state seed: zeroed tables take no record)
//   highscores show [GROUP]  prints the three tables of a group (0 when not given)
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/ee/Entry.h"
#include "game/HighScores.h"
#include "game/PackUtil.h"
#include "game/RaceText.h"
#include "lib/platform/IO.h"
#include "lib/platform/Iop.h"
#include "lib/util/ErrorStream.h"

namespace {

const char* const kDrivers[HighScores::kRecords] = {"Ada",  "Basil", "Cleo", "Dev",  "Edda",
                                                    "Finn", "Gus",   "Hana", "Ivo",  "Juno"};

// Record r of table t of group g: lap records near a minute, race records of
// three laps, a little slower down the table and from group to group.
void seed(HighScores& scores) {
  scores.clear();
  for (int32_t g = 0; g < HighScores::kGroups; ++g) {
    for (int32_t t = 0; t < HighScores::kTables; ++t) {
      HighScoreRecord* table = scores.table(t, g);
      for (int32_t r = 0; r < HighScores::kRecords; ++r) {
        HighScoreRecord& record = table[r];
        std::strncpy(record.name, kDrivers[r], sizeof record.name - 1);
        std::strncpy(record.carName, PackUtil::carModelTable[(g + r) % 18], sizeof record.carName - 1);
        float lap = 58.0f + 1.5f * static_cast<float>(r) + 0.25f * static_cast<float>(g);
        record.time = t == 2 ? lap : lap * 3.0f + 4.0f;
        record.laps = 3;
        record.place = static_cast<int16_t>(t == 2 ? 0 : 1 + r % 3);
      }
    }
  }
}

void show(HighScores& scores, int32_t group) {
  static const char* const titles[HighScores::kTables] = {"race records, race kind 1", "race records, race kind 2",
                                                          "lap records"};
  for (int32_t t = 0; t < HighScores::kTables; ++t) {
    std::printf("group %d table %d: %s\n", group, t, titles[t]);
    HighScoreRecord* table = scores.table(t, group);
    for (int32_t r = 0; r < HighScores::kRecords; ++r) {
      rt::ostringstream time;
      formatLapTime(time, 2, table[r].time);
      std::printf("  %2d %-11s %-15s %s laps %d place %d\n", r + 1, table[r].name, table[r].carName,
                  time.str().c_str(), table[r].laps, table[r].place);
    }
  }
}

}  // namespace

int guestMain(int argc, char** argv) {
  ErrorStream::setVerbosity(1);
  ErrorStream::setLocationSwitch(0);
  bool seeding = argc == 2 && std::strcmp(argv[1], "seed") == 0;
  bool showing = (argc == 2 || argc == 3) && std::strcmp(argv[1], "show") == 0;
  if (!seeding && !showing) {
    std::fprintf(stderr, "usage: highscores seed | show [GROUP]   (with --host-state=DIR)\n");
    return 2;
  }
  Psx2::IO::setHostMode(1);
  if (IOP::loadModule("iopfs.irx", 0, nullptr) != 0) {
    std::fprintf(stderr, "highscores: the file service does not load\n");
    return 1;
  }
  Psx2::IO::resetIopFiles();
  Psx2::IO::sendIopStartNotice();
  HighScores scores;
  scores.clear();
  if (seeding) {
    seed(scores);
    return scores.save() == 0 ? 0 : 1;
  }
  int32_t group = argc == 3 ? std::atoi(argv[2]) : 0;
  if (group < 0 || group >= HighScores::kGroups) {
    std::fprintf(stderr, "highscores: group %s is not one of 0 to 49\n", argv[2]);
    return 2;
  }
  if (scores.load() != 0) return 1;
  show(scores, group);
  return 0;
}
