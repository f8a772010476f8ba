// The driver's calibration file and the speed tables built from it: what the
// car can accelerate to, brake from and hold in a turn, turned into target
// speeds along the racing line.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "console/ee/Console.h"
#include "lib/driving/Driver.h"
#include "lib/platform/ifstream.h"
#include "lib/platform/ofstream.h"
#include "lib/util/ErrorStream.h"

using Driving::RacingLineData;

namespace {

// Centroids of the acceleration and braking curves: every 5 m/s from 5.
constexpr int kSpeedCentroids = 25;
constexpr float kCentroidSpacing = 5.0f;
// How far one move's acceleration may stray from the last implied one.
constexpr float kAccelerationSwing = 50000.0f;
// A speed-limit zone's value in mph, as this system counts them.
constexpr float kMphToMetres = 0.4444444f;

// The table's value at speed c: its ends beyond them, else the last pair of
// consecutive entries enclosing c, interpolated; descending tables mirror
// the comparisons.
float tableValue(const rt::vector<Driver::SpeedValue>& table, float c, bool descending) {
  // Both ends are read next, so an empty table has to leave here.
  if (table.empty()) return 0.0f;
  const Driver::SpeedValue &first = table.front(), &last = table.back();
  // Order is taken from this test, so one body serves both directions. With descending entries 60
  // -> -9 and 40 -> -8, c = 50 is before neither 60 nor the other way round for 40, and the pair
  // gives -9 + 1 x (-10) / (-20) = -8.5.
  auto before = [descending](float a, float b) { return descending ? a > b : a < b; };
  if (before(c, first.speed)) return first.value;
  if (before(last.speed, c)) return last.value;
  float value = last.value;
  // The loop runs on after a match, so where speeds repeat or double back the later pair wins. Two
  // entries of equal speed have a span of 0 and give the second one's value instead of dividing by
  // zero.
  for (std::size_t i = 0; i + 1 < table.size(); ++i) {
    const Driver::SpeedValue &a = table[i], &b = table[i + 1];
    if (!before(c, a.speed) && !before(b.speed, c)) {
      const float span = b.speed - a.speed;
      value = span != 0.0f ? a.value + (b.value - a.value) * (c - a.speed) / span : b.value;
    }
  }
  return value;
}

// The curvature of the path `lateral` metres to the left of one of
// curvature c.
float sideCurvature(float c, float lateral) { return c == 0.0f ? 0.0f : 1.0f / (1.0f / c - lateral); }

}  // namespace

// Reads word by word: a known label pulls in its own numbers through the number lambda, and any
// other word is passed over, so unknown text between records does no harm. Records are appended,
// so tables that already hold entries keep them in front.
bool Driver::readCalibration() {
  Psx2::ifstream in(calibrationFileName.c_str());
  if (in.fail()) return false;
  const char* file = calibrationFileName.c_str();
  char label[Psx2::ifstream::kNumberWord];
  auto number = [&](const char* record) {
    char word[Psx2::ifstream::kNumberWord];
    if (!in.readWord(word, sizeof word))
      FATAL_ERROR("calibration file '%s': it ends inside a %s record", file, record);
    char* end = nullptr;
    const float value = std::strtof(word, &end);
    // The whole word must be used up: "12x" is fatal, and so are "nan" and "inf", which strtof
    // itself accepts.
    if (end == word || *end != '\0' || !std::isfinite(value))
      FATAL_ERROR("calibration file '%s': '%s' in a %s record is not a number", file, word, record);
    return value;
  };
  while (in.readWord(label, sizeof label)) {
    if (std::strcmp(label, "ACCEL") == 0) {
      const float speed = number("ACCEL");
      // The file's acceleration must still be present and be a number, but it is dropped: the
      // record keeps kStoredAcceleration, and writeCalibration then writes that value.
      number("ACCEL");
      accelTable.push_back({speed, kStoredAcceleration});
    } else if (std::strcmp(label, "BRAKING") == 0) {
      const float speed = number("BRAKING");
      brakingTable.push_back({speed, number("BRAKING")});
    } else if (std::strcmp(label, "TURNING") == 0) {
      const float speed = number("TURNING");
      const float steering = number("TURNING");
      turningTable.push_back({speed, steering, number("TURNING")});
    }
  }
  in.close();
  return true;
}

// Writes the label-first records that readCalibration takes back, in table order, which matters
// because the curves depend on that order.
bool Driver::writeCalibration() const {
  Psx2::ofstream out(calibrationFileName.c_str());
  if (out.fail()) return false;
  for (const SpeedValue& r : accelTable) out << "ACCEL " << r.speed << " " << r.value << "\n";
  out << "\n";
  for (const SpeedValue& r : brakingTable) out << "BRAKING " << r.speed << " " << r.value << "\n";
  out << "\n";
  for (const TurningRecord& r : turningTable)
    out << "TURNING " << r.speed << " " << r.steering << " " << r.curvature << "\n";
  // Once the file is open, the result of close is what tells the caller whether the writing
  // succeeded.
  return out.close();
}

void Driver::buildSpeedCurves() {
  gasAccel = new FuzzyEngine1("gasAccel");
  brakesDecel = new FuzzyEngine1("brakesDecel");
  for (FuzzyEngine1* engine : {gasAccel, brakesDecel}) {
    engine->family.setName("Speed [m/s]");
    engine->fam.setName("Accel [m/s^2]");
    engine->fam.resize(kSpeedCentroids);
  }
  for (int k = 0; k < kSpeedCentroids; ++k) {
    // The centres run from 5 to 125 m/s, and each triangle's feet lie on its neighbours' centres,
    // so adjacent sets overlap.
    const float c = kCentroidSpacing * static_cast<float>(k + 1);
    const int32_t side = k == 0 ? TriMemFunc::LEFT : k == kSpeedCentroids - 1 ? TriMemFunc::RIGHT : TriMemFunc::NONE;
    auto* f = new TriMemFunc(c - kCentroidSpacing, c, c + kCentroidSpacing, side);
    // The same object is handed to both families, so it must not be treated as belonging to one
    // engine alone.
    gasAccel->family.add(f);
    brakesDecel->family.add(f);
    gasAccel->fam.set(k, tableValue(accelTable, c, false));
    // Braking records are looked up as descending, so the file has to list them from the highest
    // speed down, and the ACCEL ones from the lowest up.
    brakesDecel->fam.set(k, tableValue(brakingTable, c, true));
  }
  if (verbose) {
    gasAccel->dump(ee::consoleOut());
    brakesDecel->dump(ee::consoleOut());
  }
}

// Turns the turning records into a curve from curvature to speed. Sets take their feet from
// neighbouring runs, so curvature should rise from run to run; as the table is walked backwards,
// that means the file lists its tightest turns first.
void Driver::buildCurvatureCurve() {
  curvMaxSpeed = new FuzzyEngine1("curvMaxSpeed");
  curvMaxSpeed->family.setName("Curvature");
  curvMaxSpeed->fam.setName("Max Speed [m/s]");
  struct Run {
    float speed, curvature;
  };
  rt::vector<Run> runs;
  for (std::size_t k = turningTable.size(); k-- > 0;) {
    const TurningRecord& r = turningTable[k];
    // Only neighbouring records of equal speed merge, keeping the largest curvature. Records (20,
    // 0.05), (20, 0.06), (40, 0.02), given as speed and curvature, become the runs (40, 0.02) and
    // (20, 0.06).
    if (runs.empty() || runs.back().speed != r.speed) runs.push_back({r.speed, 0.0f});
    runs.back().curvature = std::max(runs.back().curvature, r.curvature);
  }
  // The gentlest run takes the first braking speed, the table's highest, in place of the speed it
  // was measured at.
  if (!runs.empty() && !brakingTable.empty()) runs.front().speed = brakingTable.front().speed;
  const int g = static_cast<int>(runs.size());
  curvMaxSpeed->fam.resize(g);
  for (int i = 0; i < g; ++i) {
    const float centre = runs[static_cast<std::size_t>(i)].curvature;
    const float low = i > 0 ? runs[static_cast<std::size_t>(i - 1)].curvature : centre;
    const float high = i + 1 < g ? runs[static_cast<std::size_t>(i + 1)].curvature : centre;
    const int32_t side = i == 0 ? TriMemFunc::LEFT : i == g - 1 ? TriMemFunc::RIGHT : TriMemFunc::NONE;
    curvMaxSpeed->family.add(new TriMemFunc(low, centre, high, side));
    curvMaxSpeed->fam.set(i, runs[static_cast<std::size_t>(i)].speed);
  }
  if (verbose) curvMaxSpeed->dump(ee::consoleOut());
}

// Needs both earlier builders to have run, since it evaluates all three curves. Speeds come from
// curvature first, then zones change them, and last the two passes lower what the car could not
// brake from or accelerate to.
void Driver::buildSpeedTables() {
  racingLine = new RacingLine();
  const int index = (car ? car->gridPosition() : 1) - 1;
  // At this point baseSpeeds holds the line's curvatures, one per sample; the loop below replaces
  // each with a speed.
  baseSpeeds = racingLine->init("racingLine", index);
  if (!racingLine->getLine() || baseSpeeds.empty()) {
    const int last = static_cast<int>(RacingLine::lineNames.size()) - 1;
    const int k = std::clamp(index, 0, std::max(last, 0));
    FATAL_ERROR("Driver of car '%s': no racing line '%s' for grid position %d", car ? car->carName() : "",
                last >= 0 ? RacingLine::lineNames[static_cast<std::size_t>(k)].c_str() : "(lineNames is empty)",
                index + 1);
  }
  const int n = static_cast<int>(baseSpeeds.size());
  const std::size_t count = baseSpeeds.size();
  leftSpeeds.assign(count, 0.0f);
  rightSpeeds.assign(count, 0.0f);
  for (std::size_t i = 0; i < count; ++i) {
    const float c = baseSpeeds[i];
    // For c = 0.02 (radius 50 m) the left path has radius 40 and curvature 0.025, the right one
    // radius 60 and about 0.0167.
    const float cl = sideCurvature(c, kSideTableOffset), cr = sideCurvature(c, -kSideTableOffset);
    baseSpeeds[i] = curvMaxSpeed->evaluate(std::fabs(c));
    leftSpeeds[i] = curvMaxSpeed->evaluate(std::fabs(cl));
    rightSpeeds[i] = curvMaxSpeed->evaluate(std::fabs(cr));
  }

  rt::vector<float>* tables[3] = {&baseSpeeds, &leftSpeeds, &rightSpeeds};
  const float h = racingLine->getLineStep();
  // Corrects by one lap at most, enough for the single steps taken below.
  auto wrap = [n](int i) { return i < 0 ? i + n : i >= n ? i - n : i; };

  // Speed-limit zones, from the second distance's sample up to the first's.
  auto nearest = [&](float distance) {
    const float at = distance / h;
    const int i = static_cast<int>(at);
    // Rounds halves up, and a distance that rounds to n lands on sample 0.
    return at - static_cast<float>(i) >= 0.5f ? wrap(i + 1) : wrap(std::clamp(i, 0, n - 1));
  };
  for (int z = 0; z < racingLine->getNumSpeedLimitZones(); ++z) {
    float first = 0.0f, second = 0.0f;
    const float value = racingLine->getSpeedLimitZone(z, first, second);
    const int from = nearest(second), to = nearest(first);
    for (int i = from; i <= to; ++i) {
      const std::size_t at = static_cast<std::size_t>(i);
      // Values above 2 are speeds in mph, so 45 becomes 20 m/s; smaller ones are factors, so 0.9
      // takes a tenth off each table.
      if (value > 2.0f) {
        const float limit = value * kMphToMetres;
        // The base table alone decides, and the side tables then take the same limit.
        if (limit < baseSpeeds[at])
          for (rt::vector<float>* t : tables) (*t)[at] = limit;
      } else {
        for (rt::vector<float>* t : tables) (*t)[at] *= value;
      }
    }
  }

  // Braking and acceleration passes, deciding on the base table.
  const int dir = racingLine->isForward() ? 1 : -1;
  const rt::vector<float>& base = baseSpeeds;
  auto at = [](const rt::vector<float>& t, int i) { return t[static_cast<std::size_t>(i)]; };
  const int begin = dir > 0 ? n - 1 : 0;
  int start = begin;
  bool found = false;
  for (int k = 0, i = begin; k < n; ++k, i = wrap(i - dir)) {
    // Searches against the driving direction for a strict local minimum, a speed that neither
    // neighbour can lower. On a flat table there is none and the passes start at begin.
    if (at(base, i) < at(base, wrap(i - 1)) && at(base, i) < at(base, wrap(i + 1))) {
      start = i;
      found = true;
      break;
    }
  }
  if (!found) start = begin;

  int i = start;
  // Goes round twice against the driving direction, so that a speed lowered late in the first lap
  // still reaches the samples before the start.
  for (int move = 0; move < 2 * n; ++move) {
    const int j = wrap(i - dir);
    if (at(base, i) < at(base, j)) {
      for (rt::vector<float>* t : tables) {
        const float ti = at(*t, i);
        // The speed at j from which braking over one step h ends at ti; braking values are
        // negative. With ti = 20, h = 2 and -10, w = 440 and a tj of 30 drops to about 20.98.
        const float w = ti * ti - 2.0f * h * brakesDecel->evaluate(ti);
        const float reach = w < 0.0f ? 0.0f : std::sqrt(w);
        float& tj = (*t)[static_cast<std::size_t>(j)];
        if (reach < tj) tj = reach;
      }
    }
    i = j;
  }

  float implied[3] = {0.0f, 0.0f, 0.0f};
  // After 2n moves i is back at start, so this pass sets out from the same minimum, now in the
  // driving direction. The first move only fills implied, which has no earlier move to go by.
  for (int move = 0; move < 2 * n; ++move) {
    const int j = wrap(i + dir);
    if (move > 0 && at(base, i) < at(base, j)) {
      for (int t = 0; t < 3; ++t) {
        const float ti = at(*tables[t], i);
        const float a = std::clamp(gasAccel->evaluate(ti), implied[t] - kAccelerationSwing,
                                   implied[t] + kAccelerationSwing);
        // With ti = 20, h = 2 and the stored 10000, reach is about 201 m/s, so such records seldom
        // lower a target.
        const float w = ti * ti + 2.0f * h * a;
        const float reach = w < 0.0f ? 0.0f : std::sqrt(w);
        float& tj = (*tables[t])[static_cast<std::size_t>(j)];
        if (reach < tj) tj = reach;
      }
    }
    for (int t = 0; t < 3; ++t) {
      const float ti = at(*tables[t], i), tj = at(*tables[t], j);
      // Inverts the formula above using the speeds finally in the tables, on falling stretches
      // too: 20 to 22 m/s over 2 m gives 84 / 4 = 21. The next move's clamp is centred on it.
      implied[t] = (tj * tj - ti * ti) / (2.0f * h);
    }
    i = j;
  }
}
