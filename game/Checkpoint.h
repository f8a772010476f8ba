// A stand-alone keeper of one driver's lap and checkpoint times: it checks
// that the checkpoints are crossed in sequence, times the laps and the
// splits between checkpoints, keeps the best of each sorted with their
// holders, reads and writes them as a text file and prints them. Times are
// seconds on the owner's clock, which the owner writes into `now` before each
// crossing. Checkpoint 0 is the start and finish line.
//
// The record file: one record a line, "LAP time holder" or "CHK index name
// time holder". Loading merges into the tables held; a line with an unknown
// label, a bad number, a checkpoint index outside the checkpoints or a name
// that is not that checkpoint's is reported on the console and skipped, and
// the rest of the file is read. A holder is one word: blanks in a holder
// are saved as '_'.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

class Checkpoint {
 public:
  struct LapRecord {
    float time = 0.0f;
    std::string holder;
  };
  struct CheckpointEntry {
    std::string name;
    float crossTime = 0.0f;
    float split = 0.0f;
    std::vector<LapRecord> records;
  };

  // The checkpoints, unnamed.
  void setCheckpointCount(int32_t count);
  // Outside the checkpoints: nothing, with a warning.
  void setCheckpointName(int32_t index, const std::string& name);
  // The index the next crossing must have; -1 without checkpoints.
  int32_t expectedNext() const;
  // Records a crossing in sequence; the expected index (index itself when
  // it was in sequence). Without checkpoints every crossing is refused (-1).
  int32_t cross(int32_t index);
  static int32_t crossIfAny(int32_t index, Checkpoint* keeper) { return keeper ? keeper->cross(index) : index; }
  // {time, holder} before the first record with a greater time; an empty
  // holder is stored as "?????".
  static void insertRecord(std::vector<LapRecord>& list, const std::string& holder, float time);
  bool isComplete() const { return lapCount == static_cast<int32_t>(lapTimes.size()); }

  void load(const std::string& fileName);
  // The first count lap records, then the first count of each checkpoint.
  void save(const std::string& fileName, int32_t count) const;
  // The race time and lap counter on out; the previous and the running lap
  // (or the first two) on lapList.
  void printLaps(std::ostream& out, std::ostream& lapList) const;
  void dump(std::ostream& out) const;

  // "M:SS.hh", truncated to hundredths; "0:00.00" when negative.
  static std::string formatTime(float seconds);

  float now = 0.0f;
  int32_t lapCount = 0;
  // 2: increasing index order; any other value: decreasing.
  int32_t direction = 2;
  int32_t lastCheckpoint = -1;
  float lastCheckpointTime = 0.0f;
  float lapStartTime = -1.0f;
  float raceStartTime = -1.0f;
  std::vector<float> lapTimes;
  std::vector<LapRecord> lapRecords;
  std::vector<CheckpointEntry> checkpoints;

 private:
  int32_t currentLap() const;
  std::string runningLapText() const;
};
