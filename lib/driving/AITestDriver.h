// A computer driver that tunes eight of its own steering and speed-prediction
// values with a genetic search: each candidate set drives one lap from a
// fresh race start, scored by how far the car strays from its target line
// and how long the lap takes. After each generation the closest and the
// fastest candidates breed the next; after the last one the best sets go to
// "<configuration>AI.dat" as driver. lines and the program ends with status 0.
//
// A candidate fails when the car is more than 25 m off its line or is reset
// other than by the race restart: it scores the largest values and the next
// candidate starts at once.
//
// Script class "AITestDriver": populationSize (50), numGenerations (30),
// numFastest (5), numClosest (5), maxMutations (30, the exclusive bound of
// mutations per child). Script values set for the driver's name apply.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>

#include "lib/driving/Driver.h"
#include "lib/util/Containers.h"

class Text2D;
namespace Psx2 {
class ofstream;
}

// What the tuning driver needs of the race it drives in.
class TuningRace {
 public:
  virtual ~TuningRace() = default;
  // The first entry of the car's list of lap times (s, simulation time).
  virtual float firstLapTime(DriverCar* car) = 0;
  // The race from its start: every car at the start position and heading,
  // the full reset (mode 2), no timer pending, the first player reset.
  virtual void restart() = 0;
  // Ends the program with the status, through the stand-in's exit.
  virtual void end(int status);
};

struct TuningCandidate {
  static constexpr int kParameters = 8;
  // The parameters in their crossover order.
  static float Driver::*const kFields[kParameters];
  static const char* const kNames[kParameters];
  // The order of the driver. lines in a block: indices into the above.
  static const int kWriteOrder[kParameters];

  // Statistics cleared, the next ID taken.
  TuningCandidate();
  virtual ~TuningCandidate() = default;
  TuningCandidate(const TuningCandidate&) = default;
  TuningCandidate& operator=(const TuningCandidate&) = default;

  void clearStatistics();
  // The block of candidate `index`: "    // i, ID=n", the eight lines, an
  // empty line.
  void print(std::ostream& out, int index) const;
  void write(Psx2::ofstream& out, int index) const;

  float parameters[kParameters] = {};
  double errorSum = 0.0;  // after scoring, the mean error
  float maxError = 0.0f;
  int32_t sampleCount = 0;
  float startTime = 0.0f;
  float lapTime = 0.0f;
  int32_t failed = 0;
  int32_t id = 0;

  // Where every candidate takes its ID from.
  static int32_t nextId;
  // How candidates sort: by maximum error or by lap time.
  enum SortMode : int { kByMaxError = 0, kByLapTime = 1 };
  static int sortMode;
  // Under sortMode.
  bool operator<(const TuningCandidate& other) const;
};

class AITestDriver : public Driver {
 public:
  // The line error beyond which a candidate fails (m).
  static constexpr float kFailureError = 25.0f;
  static constexpr float kInitialScale = 0.75f;
  static constexpr float kAnnealingEnd = 0.25f;
  static constexpr float kInitialSpread = 0.75f;

  AITestDriver(CarSim* sim, DriverCar* car);
  ~AITestDriver() override;

  static Class* describe();
  Class* getClass() override { return describe(); }

  // Driver::init, the five keys (fatal when they cannot make a search),
  // candidate 0 from the driver's values and the rest spread about it.
  void init() override;
  // Any reset but the race restart's (mode 2) fails the candidate.
  void reset(int mode) override;
  void step(CarControls& out, float dt) override;
  void drawDebug(Lumo::RenderState& rs) override;
  // 1 for the crossing that starts the first lap; after a measured lap the
  // candidate is scored, the next one applied and the race restarted: 0.
  int finishedLap(int lap) override;

  void scoreCandidate(TuningCandidate& c);
  void selectClosest();
  void selectFastest();
  void breed();
  void applyCandidate(int index);
  // Keeps parameter p of candidate i within its partners, if it has any.
  void repairParameter(int i, int p);
  // "<configuration>AI.dat" with the closest and the fastest candidates; a
  // file that cannot be made whole is reported, naming it: false.
  bool writeResult() const;
  // The file's name: the configuration's name with "AI.dat" appended.
  rt::string resultFileName() const;

  // 0 .. n - 1 from the runtime's rand; the draw's unit value is exact in
  // double, so the largest draw still gives n - 1.
  static int randomIndex(int n);
  static int indexOf(int32_t draw, int n);
  // A factor between x and 1/x (0 for x = 0).
  static float randomFactor(float x);
  static float factorOf(int32_t draw, float x);

  // The race it restarts and ends; set by the program before the first lap.
  static void setRace(TuningRace* race);

  int32_t populationSize = 50;
  int32_t numGenerations = 30;
  int32_t numFastest = 5;
  int32_t numClosest = 5;
  int32_t maxMutations = 30;

  // The configuration the result is named after; empty: the car
  // simulation's.
  rt::string configName;

  rt::vector<TuningCandidate> population, closest, fastest;
  int current = 0;
  int generation = 0;
  float mutationScales[TuningCandidate::kParameters] = {};
  // The parameter each must stay below (upper) or above (lower); -1: none.
  int upperPartner[TuningCandidate::kParameters] = {};
  int lowerPartner[TuningCandidate::kParameters] = {};

  // Over the scored candidates of the generation that did not fail.
  struct Statistics {
    int count = 0;
    double errorSum = 0.0, errorMin = 0.0, errorMax = 0.0;
    double maxErrorSum = 0.0, maxErrorMin = 0.0, maxErrorMax = 0.0;
    double timeSum = 0.0, timeMin = 0.0, timeMax = 0.0;
    void clear() { *this = Statistics(); }
    void add(const TuningCandidate& c);
  } statistics;

  // True once the result is written and the end asked for.
  bool searchDone = false;

 private:
  void printScore(const TuningCandidate& c) const;
  void printSummary() const;
  std::unique_ptr<Text2D> text_;
  // A race restart happened during the current step.
  bool restarted_ = false;
};
