/*
 * Drives a lap timer from cross(): a crossing that matches expectedNext() stamps the checkpoint,
 * files a split and, at checkpoint 0, closes one lap and opens the next. What it does depends on
 * state kept between calls, mainly lastCheckpoint, lapStartTime and the length of lapTimes.
 * Splits, laps and loaded records all enter their tables through insertRecord, which keeps them
 * sorted. The checkpoints must be counted and named before load, which checks CHK records against
 * them.
 */
#include "game/Checkpoint.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "console/ee/Console.h"
#include "lib/platform/ifstream.h"
#include "lib/platform/ofstream.h"
#include "lib/util/ErrorStream.h"

namespace {

const char kNoHolder[] = "?????";

// Takes a word only when all of it is a finite number; out is untouched on failure. errno is
// cleared first because strtof sets it on a range error but never resets it.
bool parseFloat(const std::string& word, float& out) {
  if (word.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const float v = std::strtof(word.c_str(), &end);
  // In "12x" the end pointer stops at the x; isfinite is needed because strtof also accepts "inf"
  // and "nan".
  if (*end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
  out = v;
  return true;
}

bool parseInt(const std::string& word, int32_t& out) {
  if (word.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(word.c_str(), &end, 10);
  // long may be wider than 32 bits, so a value that strtol accepts can still be too large for the
  // cast below.
  if (*end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// load reads records word by word, so a blank or line break inside a field would shift the ones
// after it; "A B" is written as "A_B".
std::string oneWord(const std::string& text) {
  std::string w = text;
  for (char& c : w)
    if (c == ' ' || c == '\n' || c == '\r') c = '_';
  return w;
}

}  // namespace

// Entries below the new count keep their names and records. A negative count would turn into a
// huge size, so it is taken as 0.
void Checkpoint::setCheckpointCount(int32_t count) { checkpoints.resize(count > 0 ? static_cast<std::size_t>(count) : 0); }

void Checkpoint::setCheckpointName(int32_t index, const std::string& name) {
  if (index < 0 || index >= static_cast<int32_t>(checkpoints.size())) {
    LOG_MESSAGE(LOG_WARNING, "Checkpoint::setCheckpointName: no checkpoint " << index << " (there are "
                                                                             << checkpoints.size() << ") for '"
                                                                             << name << "'");
    return;
  }
  checkpoints[static_cast<std::size_t>(index)].name = name;
}

int32_t Checkpoint::expectedNext() const {
  const int32_t n = static_cast<int32_t>(checkpoints.size());
  if (n == 0) return -1;
  const int32_t step = direction == 2 ? 1 : -1;
  // Steps one place round the ring. With 5 checkpoints, increasing order goes from 4 to (4 + 1 +
  // 5) % 5 = 0 and decreasing order from 0 to (0 - 1 + 5) % 5 = 4. The second wrap is there
  // because % takes the sign of its left operand.
  return ((lastCheckpoint + step + n) % n + n) % n;
}

int32_t Checkpoint::cross(int32_t index) {
  const int32_t expected = expectedNext();
  if (expected < 0 || index != expected) return expected;
  // After the last lap, crossings in sequence are acknowledged but change nothing, so
  // expectedNext() stands still. A lapCount of 0 equals the empty lapTimes and records nothing
  // either.
  if (isComplete()) return index;
  CheckpointEntry& entry = checkpoints[static_cast<std::size_t>(index)];
  entry.crossTime = now;
  if (lastCheckpoint >= 0) {
    entry.split = now - lastCheckpointTime;
    insertRecord(entry.records, "", entry.split);
  }
  // A negative lapStartTime means no lap is running, so the first crossing of 0 only starts the
  // race. Crossing 0 at now = 3 and again at 45.5 gives raceStartTime 3 and one lap of 42.5.
  if (index == 0) {
    if (lapStartTime >= 0.0f) {
      const float lap = now - lapStartTime;
      insertRecord(lapRecords, "", lap);
      lapTimes.push_back(lap);
    } else {
      raceStartTime = now;
    }
    lapStartTime = now;
  }
  lastCheckpoint = index;
  lastCheckpointTime = now;
  return index;
}

void Checkpoint::insertRecord(std::vector<LapRecord>& list, const std::string& holder, float time) {
  auto at = list.begin();
  while (at != list.end() && !(at->time > time)) ++at;
  list.insert(at, LapRecord{time, holder.empty() ? kNoHolder : holder});
}

std::string Checkpoint::formatTime(float t) {
  // The negated test also catches NaN.
  if (!(t >= 0.0f)) return "0:00.00";
  const float hundredths = t * 100.0f;
  // Converting a float beyond the range of int32_t is undefined, and 2147483520 is the largest
  // float below 2^31, hence the clamp. 83.5 s gives h = 8350, printed as 1:23.50.
  const int32_t h = hundredths < 2147483520.0f ? static_cast<int32_t>(hundredths) : INT32_MAX;
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d.%02d", static_cast<int>(h / 6000), static_cast<int>((h % 6000) / 100),
                static_cast<int>(h % 100));
  return text;
}

void Checkpoint::load(const std::string& fileName) {
  std::ostream& out = ee::consoleOut();
  out << "Checkpoint::load: '" << fileName << "'\n";
  Psx2::ifstream in(fileName.c_str());
  if (in.fail()) {
    ee::consoleErr() << "Checkpoint::load unable to open : '" << fileName << "'\n";
    return;
  }
  auto word = [&in]() {
    rt::string w;
    while (w.empty() && !in.eof()) in >> w;
    return std::string(w.c_str());
  };
  const int32_t n = static_cast<int32_t>(checkpoints.size());
  for (;;) {
    const std::string label = word();
    if (label.empty()) break;
    if (label == "LAP") {
      const std::string timeText = word(), holder = word();
      float time = 0.0f;
      // Words are read in order and come back empty after the end of input, so an empty holder
      // also reveals a record cut off earlier.
      if (holder.empty() || !parseFloat(timeText, time)) {
        out << "Checkpoint::load - Bad LAP record in '" << fileName << "': \"" << timeText << "\" \"" << holder
            << "\" SKIP\n";
        continue;
      }
      // Insertion sorts the records whatever their order in the file; loading a file twice enters
      // its records twice.
      insertRecord(lapRecords, holder, time);
    } else if (label == "CHK") {
      const std::string indexText = word(), name = word(), timeText = word(), holder = word();
      int32_t index = 0;
      float time = 0.0f;
      if (holder.empty() || !parseInt(indexText, index) || !parseFloat(timeText, time)) {
        out << "Checkpoint::load - Bad CHK record in '" << fileName << "': \"" << indexText << "\" \"" << name
            << "\" \"" << timeText << "\" \"" << holder << "\" SKIP\n";
        continue;
      }
      if (index < 0 || index >= n) {
        out << "Checkpoint::load - No Checkpoint " << index << " in '" << fileName << "' (there are " << n
            << ") SKIP\n";
        continue;
      }
      CheckpointEntry& entry = checkpoints[static_cast<std::size_t>(index)];
      if (name != entry.name) {
        out << "Checkpoint::load - Wrong name for Checkpoint " << index << "\"" << name << "\"!=\"" << entry.name
            << "\" SKIP\n";
        continue;
      }
      insertRecord(entry.records, holder, time);
    } else {
      out << "Checkpoint::load - Unknown label: \"" << label << "\" SKIP\n";
    }
  }
}

void Checkpoint::save(const std::string& fileName, int32_t count) const {
  Psx2::ofstream file(fileName.c_str());
  if (file.fail()) {
    ee::consoleErr() << "Checkpoint::save unable to open : '" << fileName << "'\n";
    return;
  }
  char number[64];
  const std::size_t limit = count > 0 ? static_cast<std::size_t>(count) : 0;
  for (std::size_t i = 0; i < lapRecords.size() && i < limit; ++i) {
    std::snprintf(number, sizeof number, "%f", static_cast<double>(lapRecords[i].time));
    const std::string line = std::string("LAP ") + number + " " + oneWord(lapRecords[i].holder) + "\n";
    file << line.c_str();
  }
  for (std::size_t c = 0; c < checkpoints.size(); ++c) {
    const CheckpointEntry& e = checkpoints[c];
    for (std::size_t i = 0; i < e.records.size() && i < limit; ++i) {
      std::snprintf(number, sizeof number, "%f", static_cast<double>(e.records[i].time));
      const std::string line = "CHK " + std::to_string(c) + " " + oneWord(e.name) + " " + number + " " +
                               oneWord(e.records[i].holder) + "\n";
      file << line.c_str();
    }
  }
}

int32_t Checkpoint::currentLap() const {
  // At the finish the laps driven equal lapCount, and adding 1 would show "LAP 4/3".
  return isComplete() ? lapCount : static_cast<int32_t>(lapTimes.size()) + 1;
}

std::string Checkpoint::runningLapText() const {
  return formatTime(lapStartTime >= 0.0f ? now - lapStartTime : -1.0f);
}

void Checkpoint::printLaps(std::ostream& out, std::ostream& lapList) const {
  const int32_t current = currentLap();
  out << formatTime(raceStartTime >= 0.0f ? now - raceStartTime : -1.0f) << std::string(51, ' ') << "LAP "
      << current << "/" << lapCount << "\n";
  // Picks the rows to show. With three laps done of five, current is 4 and first is 2, giving L3
  // and the running L4; after a three-lap race first is 1, giving L2 and L3.
  const int32_t first = current > 2 ? current - 2 : 0;
  int32_t written = 0, number = first + 1;
  for (std::size_t j = static_cast<std::size_t>(first); j < lapTimes.size(); ++j, ++written, ++number)
    lapList << "L" << j + 1 << " " << formatTime(lapTimes[j]) << "\n";
  if (!isComplete()) {
    lapList << "L" << number << " " << runningLapText() << "\n";
    ++written;
    ++number;
  }
  // Pads to two rows: during the first lap only L1 exists, so L2 follows as 0:00.00.
  for (; written < 2; ++written, ++number) lapList << "L" << number << " " << formatTime(-1.0f) << "\n";
}

void Checkpoint::dump(std::ostream& out) const {
  out << "\nRecords :\n" << "=========\n" << "Curent Lap " << runningLapText() << "\n" << "Prev Laps:\n";
  for (std::size_t i = 0; i < lapTimes.size(); ++i) out << "   " << i + 1 << " " << formatTime(lapTimes[i]) << "\n";
  out << "Lap High Scores:\n";
  for (std::size_t i = 0; i < lapRecords.size(); ++i)
    out << "    " << i + 1 << " " << formatTime(lapRecords[i].time) << " " << lapRecords[i].holder << "\n";
  out << "\n" << "Checkpoints\n" << "===========\n";
  for (std::size_t c = 0; c < checkpoints.size(); ++c) {
    const CheckpointEntry& e = checkpoints[c];
    out << "   " << c << " " << e.name << " " << formatTime(e.split) << "\n";
    for (std::size_t i = 0; i < e.records.size(); ++i)
      out << "      " << i + 1 << " " << formatTime(e.records[i].time) << " " << e.records[i].holder << "\n";
  }
}
