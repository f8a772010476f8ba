/*
 * Tunes eight steering and speed-prediction values by letting sets of them compete lap by lap.
 * init() takes candidate 0 from the driver's own values and scatters the others about it; step()
 * then gathers line error for the current candidate, and finishedLap() scores it, applies the next
 * one and restarts the race. After the last candidate of a generation the two selections pick the
 * parents, and breed() rewrites the population in place. A failure, by distance or by reset, goes
 * through finishedLap() too, so the search advances at one place. The race must be set before the
 * first candidate is scored or the race is restarted.
 */
#include "lib/driving/AITestDriver.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "console/ee/Console.h"
#include "console/ee/Random.h"
#include "lib/Lumo/Text2D.h"
#include "lib/carsim/CarSim.h"
#include "lib/carsim/ConfigKeys.h"
#include "lib/carsim/SimData.h"
#include "lib/config/Class.h"
#include "lib/driving/TestDriverText.h"
#include "lib/platform/ofstream.h"
#include "lib/util/ErrorStream.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&AITestDriver::describe>();

// One pointer serves every AITestDriver; setRace() only stores it, so the race must outlive the
// drivers that use it.
TuningRace* tuningRace = nullptr;

TuningRace& race(const DriverCar* car) {
  if (!tuningRace)
    FATAL_ERROR("AITestDriver of car '%s': no race to restart between candidates", car ? car->carName() : "");
  return *tuningRace;
}

// The block's lines, one at a time, to whatever takes text.
template <class Put>
void block(const TuningCandidate& c, int index, Put put) {
  // The longest line fits: 11 characters of "    driver.", a 24-character name, 3 for " = ", at
  // most 47 for a finite float under %f, and 2 at the end make 87.
  char line[96];
  std::snprintf(line, sizeof line, "    // %d, ID=%d\n", index, c.id);
  put(line);
  // The write order puts each Min before its Max, starting with index 5, steerTargetTimeMin, and
  // index 0, steerTargetTimeMax.
  for (int k : TuningCandidate::kWriteOrder) {
    std::snprintf(line, sizeof line, "    driver.%s = %f;\n", TuningCandidate::kNames[k],
                  static_cast<double>(c.parameters[k]));
    put(line);
  }
  put("\n");
}

}  // namespace

void TuningRace::end(int status) { ee::exitProgram(status); }

// kFields and kNames must stay in step, since one index k selects from both and from parameters[].
// The order also matters to breed(), which hands over a tail of the array: neighbours near the end
// tend to be inherited together.
float Driver::*const TuningCandidate::kFields[kParameters] = {
    &Driver::steerTargetTimeMax,     &Driver::speedPredictionTimeMin, &Driver::steerAnticipationTimeMax,
    &Driver::steerPointOffsetMin,    &Driver::speedPredictionTimeMax, &Driver::steerTargetTimeMin,
    &Driver::steerPointOffsetMax,    &Driver::steerAnticipationTimeMin};
const char* const TuningCandidate::kNames[kParameters] = {
    "steerTargetTimeMax",  "speedPredictionTimeMin", "steerAnticipationTimeMax", "steerPointOffsetMin",
    "speedPredictionTimeMax", "steerTargetTimeMin",  "steerPointOffsetMax",      "steerAnticipationTimeMin"};
const int TuningCandidate::kWriteOrder[kParameters] = {5, 0, 7, 2, 3, 6, 1, 4};

// Default construction takes a new ID while copying keeps the old one, so a parent can be followed
// through the generations; breed() numbers its children itself.
int32_t TuningCandidate::nextId = 0;
int TuningCandidate::sortMode = TuningCandidate::kByMaxError;

TuningCandidate::TuningCandidate() : id(nextId++) {}

void TuningCandidate::clearStatistics() {
  errorSum = 0.0;
  maxError = 0.0f;
  sampleCount = 0;
  lapTime = 0.0f;
  failed = 0;
}

// sortMode is shared by every candidate, so it has to be set before a sort and left alone during
// it. Failed candidates carry FLT_MAX in both fields and sort last either way.
bool TuningCandidate::operator<(const TuningCandidate& other) const {
  return sortMode == kByLapTime ? lapTime < other.lapTime : maxError < other.maxError;
}

void TuningCandidate::print(std::ostream& out, int index) const {
  block(*this, index, [&out](const char* line) { out << line; });
}

void TuningCandidate::write(Psx2::ofstream& out, int index) const {
  block(*this, index, [&out](const char* line) { out << line; });
}

void AITestDriver::Statistics::add(const TuningCandidate& c) {
  const double e = c.errorSum, m = c.maxError, t = c.lapTime;
  // The first candidate sets the minima and maxima. Starting from the cleared zeros instead, a
  // first error of 1.5 would leave the minimum at 0.
  if (count == 0) {
    errorMin = errorMax = e;
    maxErrorMin = maxErrorMax = m;
    timeMin = timeMax = t;
  }
  ++count;
  errorSum += e;
  maxErrorSum += m;
  timeSum += t;
  errorMin = std::min(errorMin, e);
  errorMax = std::max(errorMax, e);
  maxErrorMin = std::min(maxErrorMin, m);
  maxErrorMax = std::max(maxErrorMax, m);
  timeMin = std::min(timeMin, t);
  timeMax = std::max(timeMax, t);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* AITestDriver::describe() {
  (void)described;
  // Later calls return the class the first one built, so the keys are added once.
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("AITestDriver");
  using carsim::key;
  using T = AITestDriver;
  cls->add(key<int32_t>("populationSize", offsetof(T, populationSize)))
      ->add(key<int32_t>("numGenerations", offsetof(T, numGenerations)))
      ->add(key<int32_t>("numFastest", offsetof(T, numFastest)))
      ->add(key<int32_t>("numClosest", offsetof(T, numClosest)))
      ->add(key<int32_t>("maxMutations", offsetof(T, maxMutations)));
  return cls;
}
#pragma GCC diagnostic pop

AITestDriver::AITestDriver(CarSim* sim, DriverCar* owner) : Driver(sim, owner) {}

AITestDriver::~AITestDriver() = default;

void AITestDriver::setRace(TuningRace* r) { tuningRace = r; }

// Scales a draw from 0 .. 2^31 - 1 to an index: a draw of 1073741824 is 0.5, which gives 4 for n =
// 8. With n = 0 the result is 0, which is how maxMutations = 0 means no mutations.
int AITestDriver::indexOf(int32_t draw, int n) {
  return static_cast<int>(static_cast<double>(draw) * (1.0 / 2147483648.0) * n);
}

int AITestDriver::randomIndex(int n) { return indexOf(ee::rand(), n); }

// Runs linearly from x at draw 0 to 1/x at the largest draw. For x = 0.75 the range is 0.75 to
// 1.3333, and the middle draw gives 1.0417. Zero is answered first because 1/x would divide by it.
float AITestDriver::factorOf(int32_t draw, float x) {
  if (x == 0.0f) return 0.0f;
  const float r = static_cast<float>(static_cast<double>(draw) * (1.0 / 2147483648.0));
  return x + (1.0f / x - x) * r;
}

float AITestDriver::randomFactor(float x) { return factorOf(ee::rand(), x); }

void AITestDriver::init() {
  // The five keys' values, which scripts may replace.
  populationSize = 50;
  numGenerations = 30;
  numFastest = 5;
  numClosest = 5;
  maxMutations = 30;
  // Named before Driver::init(), which runs the configuration; a name given earlier is kept.
  if (name.empty()) name = "AITestDriver";
  Driver::init();
  const char* carLabel = car ? car->carName() : "";
  auto refuse = [carLabel](const char* what) { FATAL_ERROR("AITestDriver of car '%s': %s", carLabel, what); };
  if (populationSize < 1) refuse("populationSize must be at least 1");
  // finishedLap() ends the search when generation equals numGenerations - 1, a test that a count
  // of 0 would never meet.
  if (numGenerations < 1) refuse("numGenerations must be at least 1");
  if (numFastest < 0 || numClosest < 0 || numFastest + numClosest < 1)
    refuse("numFastest and numClosest must keep at least one parent");
  // breed() stores the parents in the last slots of the population and the selections copy that
  // many from its front, so they must fit.
  if (numFastest + numClosest > populationSize) refuse("numClosest + numFastest must not exceed populationSize");
  if (maxMutations < 0) refuse("maxMutations must not be negative");
  if (configName.empty()) configName = carSim->config.getName();

  text_ = makeTestDriverText();
  statistics.clear();
  generation = current = 0;
  searchDone = false;

  population.clear();
  closest.clear();
  fastest.clear();
  population.resize(static_cast<std::size_t>(populationSize));
  // Driver::init() has filled the eight fields by now. Candidate 0 is a copy of them, so it can
  // drive the first lap without applyCandidate().
  TuningCandidate& first = population[0];
  for (int k = 0; k < TuningCandidate::kParameters; ++k) first.parameters[k] = this->*TuningCandidate::kFields[k];
  first.maxError = 0.0f;
  first.sampleCount = 0;
  first.print(ee::consoleOut(), 0);
  for (int k = 0; k < TuningCandidate::kParameters; ++k) {
    mutationScales[k] = kInitialScale;
    // With both partners at -1, repairParameter() leaves the value alone.
    upperPartner[k] = lowerPartner[k] = -1;
  }
  for (int i = 1; i < populationSize; ++i) {
    TuningCandidate& c = population[static_cast<std::size_t>(i)];
    for (int k = 0; k < TuningCandidate::kParameters; ++k) {
      // The first spread is wider than later mutations: 0.75 x 0.75 = 0.5625 gives factors from
      // 0.5625 to 1.7778. Being a product, it keeps a parameter's sign, and a parameter of 0 stays
      // 0.
      c.parameters[k] = first.parameters[k] * randomFactor(mutationScales[k] * kInitialSpread);
      repairParameter(i, k);
    }
    c.print(ee::consoleOut(), i);
  }
}

// The restart that finishedLap() asks for comes back here with mode 2; returning on it keeps the
// new candidate from being failed by its own start.
void AITestDriver::reset(int mode) {
  Driver::reset(mode);
  if (mode == 2 || searchDone || population.empty()) return;
  population[static_cast<std::size_t>(current)].failed = 1;
  finishedLap(0);
}

void AITestDriver::step(CarControls& out, float dt) {
  // Cleared before the base step, because a reset in there can end the candidate and move current
  // on. Sampling after that would charge this step's error to the next candidate.
  restarted_ = false;
  Driver::step(out, dt);
  // A reset inside the step has ended the candidate already.
  if (restarted_ || searchDone || population.empty()) return;
  TuningCandidate& c = population[static_cast<std::size_t>(current)];
  const float e = std::fabs(lateralError);
  // Exactly 25 m still counts as a sample. Beyond it the candidate is ended at once, without
  // adding the error, since scoring overwrites its sums anyway.
  if (e > kFailureError) {
    c.failed = 1;
    finishedLap(0);
    return;
  }
  c.maxError = std::max(c.maxError, e);
  c.errorSum += static_cast<double>(e);
  ++c.sampleCount;
}

void AITestDriver::drawDebug(Lumo::RenderState& rs) {
  Driver::drawDebug(rs);
  if (text_) *text_ << "Some Debugging here";
}

// Turns the running sums into scores, once per candidate. A failed one gets the largest values and
// stays out of the statistics, where it would swamp the averages.
void AITestDriver::scoreCandidate(TuningCandidate& c) {
  if (c.failed) {
    c.maxError = FLT_MAX;
    c.lapTime = FLT_MAX;
    c.errorSum = DBL_MAX;
    return;
  }
  // Both are simulation times, so the difference is the lap: an entry of 95.0 with a start at 12.5
  // gives 82.5 s.
  c.lapTime = race(car).firstLapTime(car) - c.startTime;
  // From here on errorSum holds the mean, which is what the printed lines and the statistics use.
  // No samples give 0 rather than a division by zero.
  c.errorSum = c.sampleCount > 0 ? c.errorSum / c.sampleCount : 0.0;
  statistics.add(c);
}

// Sorts the population itself and keeps copies of the front, so the later sort by lap time cannot
// disturb the list. When too few candidates finished, failed ones fill the remaining places.
void AITestDriver::selectClosest() {
  TuningCandidate::sortMode = TuningCandidate::kByMaxError;
  std::stable_sort(population.begin(), population.end());
  closest.assign(population.begin(), population.begin() + numClosest);
}

// The stable sort leaves equal lap times in the order of selectClosest(), smaller maximum error
// first. A candidate may stand in both lists.
void AITestDriver::selectFastest() {
  TuningCandidate::sortMode = TuningCandidate::kByLapTime;
  std::stable_sort(population.begin(), population.end());
  fastest.assign(population.begin(), population.begin() + numFastest);
}

// Works from copies, because the children overwrite the population. With the default sizes slots 0
// .. 39 become children and 40 .. 49 the ten parents; a parent found in both lists is drawn twice
// as often.
void AITestDriver::breed() {
  rt::vector<TuningCandidate> parents(closest);
  parents.insert(parents.end(), fastest.begin(), fastest.end());
  const int n = static_cast<int>(parents.size());
  for (int i = 0; i < populationSize - n; ++i) {
    TuningCandidate& child = population[static_cast<std::size_t>(i)];
    child = parents[static_cast<std::size_t>(randomIndex(n))];
    child.id = TuningCandidate::nextId++;
    // One-point crossover: for k = 5 the child keeps parameters 0 .. 4 of its first parent and
    // takes 5 .. 7 from the second. k = 0 takes all eight from the second, and both draws may hit
    // the same parent.
    const int k = randomIndex(TuningCandidate::kParameters);
    const TuningCandidate& q = parents[static_cast<std::size_t>(randomIndex(n))];
    for (int p = k; p < TuningCandidate::kParameters; ++p) child.parameters[p] = q.parameters[p];
    // With a bound of 30 this is 0 to 29 mutations. The same parameter can be drawn repeatedly,
    // and its factors then multiply.
    const int mutations = randomIndex(maxMutations);
    for (int m = 0; m < mutations; ++m) {
      const int p = randomIndex(TuningCandidate::kParameters);
      child.parameters[p] *= randomFactor(mutationScales[p]);
      repairParameter(i, p);
    }
  }
  // Parents go on unchanged with their IDs and drive again, so a good set is not lost to breeding.
  for (int j = 0; j < n; ++j)
    population[static_cast<std::size_t>(populationSize - n + j)] = parents[static_cast<std::size_t>(j)];
}

// Clearing the statistics also clears the failed flag and the scores copied from a parent.
// startTime stays until the crossing that starts the lap sets it.
void AITestDriver::applyCandidate(int index) {
  TuningCandidate& c = population[static_cast<std::size_t>(index)];
  for (int k = 0; k < TuningCandidate::kParameters; ++k) this->*TuningCandidate::kFields[k] = c.parameters[k];
  c.clearStatistics();
}

void AITestDriver::repairParameter(int i, int p) {
  float* values = population[static_cast<std::size_t>(i)].parameters;
  const int up = upperPartner[p], low = lowerPartner[p];
  float& v = values[p];
  // Out of range between 1 and 2 becomes the midpoint 1.5. With only an upper partner of 1.0, a
  // value of 1.2 becomes 0.5; with only a lower one of 0.4, a value of 0.3 becomes 0.8.
  if (up >= 0 && low >= 0) {
    if (v > values[up] || v < values[low]) v = (values[up] + values[low]) / 2.0f;
  } else if (up >= 0) {
    if (v > values[up]) v = values[up] / 2.0f;
  } else if (low >= 0) {
    if (v < values[low]) v = values[low] * 2.0f;
  }
}

int AITestDriver::finishedLap(int lap) {
  if (searchDone || population.empty()) return 0;
  // A negative lap is the crossing that starts the timed lap; only the start time is noted.
  if (lap < 0) {
    population[static_cast<std::size_t>(current)].startTime = SimData::simTime;
    return 1;
  }
  scoreCandidate(population[static_cast<std::size_t>(current)]);
  printScore(population[static_cast<std::size_t>(current)]);
  if (current < populationSize - 1) {
    ++current;
  } else {
    // The selections come before the summary, which prints the head of both lists, and before
    // breed(), which uses them as parents.
    selectClosest();
    selectFastest();
    printSummary();
    if (generation == numGenerations - 1) {
      // Set before the end is asked for, so that steps, resets and laps arriving afterwards leave
      // the results alone.
      searchDone = true;
      writeResult();
      race(car).end(0);
      return 0;
    }
    const int g = ++generation;
    // Moves the scales towards 1 and so narrows the mutations. With 30 generations, g = 1 gives f
    // = 0.975 and 0.75 becomes 0.75625; g = 2 gives 0.95 and 0.7684. The shrinking builds up, as
    // each generation starts from the last one's scale.
    const float f = (kAnnealingEnd - 1.0f) * static_cast<float>(g) / static_cast<float>(numGenerations) + 1.0f;
    for (float& s : mutationScales) s = (s - 1.0f) * f + 1.0f;
    breed();
    statistics.clear();
    current = 0;
  }
  applyCandidate(current);
  // Tells a step in progress that its candidate is over; step() then takes no sample.
  restarted_ = true;
  race(car).restart();
  return 0;
}

void AITestDriver::printScore(const TuningCandidate& c) const {
  char line[160];
  if (c.failed)
    std::snprintf(line, sizeof line, "Generation %d candidate %d, ID=%d: failed\n", generation, current, c.id);
  else
    std::snprintf(line, sizeof line, "Generation %d candidate %d, ID=%d: err=%f maxErr=%f time=%f\n", generation,
                  current, c.id, c.errorSum, static_cast<double>(c.maxError), static_cast<double>(c.lapTime));
  ee::consoleOut() << line;
}

void AITestDriver::printSummary() const {
  const Statistics& s = statistics;
  char line[320];
  // Without a finished candidate the averages would divide by zero.
  if (s.count == 0) {
    std::snprintf(line, sizeof line, "Generation %d: every candidate failed\n", generation);
  } else {
    const double n = s.count;
    std::snprintf(line, sizeof line,
                  "Generation %d: avg/min/max err=%f/%f/%f: avg/min/max maxErr=%f/%f/%f, avg/min/max time=%f/%f/%f\n",
                  generation, s.errorSum / n, s.errorMin, s.errorMax, s.maxErrorSum / n, s.maxErrorMin,
                  s.maxErrorMax, s.timeSum / n, s.timeMin, s.timeMax);
  }
  ee::consoleOut() << line;
  // Both lists are sorted, so entry 0 is the best. Either may be empty, as only their sum has to
  // be at least 1.
  if (!closest.empty() && !fastest.empty()) {
    std::snprintf(line, sizeof line, "Time of closest=%f Closeness of fastest=%f\n",
                  static_cast<double>(closest[0].lapTime), static_cast<double>(fastest[0].maxError));
    ee::consoleOut() << line;
  }
}

rt::string AITestDriver::resultFileName() const { return configName + "AI.dat"; }

bool AITestDriver::writeResult() const {
  const rt::string file = resultFileName();
  Psx2::ofstream out(file.c_str());
  if (out.fail()) {
    ee::consoleErr() << "AITestDriver: cannot create the result file '" << file.c_str() << "'\n";
    return false;
  }
  // The title line carries the scores of the best set, and an empty list writes nothing, not even
  // its title.
  auto list = [&out](const char* title, const rt::vector<TuningCandidate>& list) {
    if (list.empty()) return;
    out << title << list[0].maxError << ", time=" << list[0].lapTime << "\n";
    for (std::size_t i = 0; i < list.size(); ++i) list[i].write(out, static_cast<int>(i));
  };
  list("// CLOSEST: maxError=", closest);
  list("// FASTEST: maxError=", fastest);
  // Closing is checked as well, so a write that fails late is not reported as success.
  if (!out.close()) {
    ee::consoleErr() << "AITestDriver: could not write the result file '" << file.c_str() << "' whole\n";
    return false;
  }
  ee::consoleOut() << "AITestDriver: wrote " << file.c_str() << "\n";
  return true;
}
