// The computer driver of one car. Every physics step the car's input stage
// hands it the car's control record; the driver aims at a point a
// speed-dependent time ahead on its racing line and drives at a target speed
// read from speed tables built once from the line's curvature and the car's
// calibration file, through a fuzzy speed controller, with per-driver
// randomness and a catch-up handicap shared by all drivers.
//
// Script class "Driver": the instance keys verbose, calibrationFileName,
// nSpeed, speedMin and speedMax (mph), the steering and prediction keys and
// the match rule base's set points (these are replaced by the car's
// DriverConfig at init), then the class-wide randomness and handicap keys.
//
// One generator serves all drivers (setDriverSeed, driverRand): the race
// flow seeds it at every start, and again with the same seed for a replay.
#pragma once

#include <cstdint>

#include "lib/Lumo/Line.h"
#include "lib/carsim/CarControls.h"
#include "lib/config/ConfigObject.h"
#include "lib/driving/DriverCar.h"
#include "lib/driving/FuzzyEngine1.h"
#include "lib/driving/FuzzyVariable.h"
#include "lib/driving/RacingLine.h"
#include "lib/driving/Rulebase.h"
#include "lib/util/Containers.h"

class CarSim;

namespace Lumo {
class RenderState;
}

// The shared generator: seed = seed x 214013 + 2531011 in 64 bits, the draw
// (seed >> 16) & 0x7fff; the unit draw is that over 32767, 0 and 1 included.
void setDriverSeed(uint32_t seed);
// Where the generator stands, and back there (a driver outside the race
// leaves the race's draws as they were).
uint64_t driverSeedState();
void restoreDriverSeedState(uint64_t state);
int driverRand();
float driverRandUnit();

class Driver : public ConfigObject {
 public:
  enum PassState : int32_t { NORMAL = 0, PASS = 1, ABORT_PASS = 2 };

  // A calibration record: (speed, acceleration) for ACCEL and BRAKING.
  struct SpeedValue {
    float speed;
    float value;
  };
  // A TURNING record: the speed, the steering input and the curvature held.
  struct TurningRecord {
    float speed;
    float steering;
    float curvature;
  };

  // The acceleration every ACCEL record is stored with, whatever its file says.
  static constexpr float kStoredAcceleration = 10000.0f;
  // Steps per second in the throttle start delay's draw, whatever the step rate.
  static constexpr float kStartDelayStepsPerSecond = 120.0f;
  // The speed at which the steering and prediction values reach their Max.
  static constexpr float kFullRangeSpeed = 110.0f;
  // Targets at or below this are not handicapped (m/s).
  static constexpr float kHandicapFloor = 24.44444f;
  // A finished driver's target cap (m/s).
  static constexpr float kFinishedCap = 44.44444f;
  // The lateral distance of the side speed tables (m).
  static constexpr float kSideTableOffset = 10.0f;

  Driver(CarSim* sim, DriverCar* car);
  ~Driver() override;
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  static Class* describe();
  Class* getClass() override { return describe(); }

  // Configures, copies the car's DriverConfig, builds the fuzzy sets and
  // rules, reads the calibration file and builds the speed curves, the
  // racing line and the speed tables. A missing racing line, a set-point list
  // of fewer than six values, or a calibration file that is missing or lacks
  // what the curves need is fatal, naming the car, the key or the file.
  virtual void init();
  // A new start; mode 2 is the full reset of a race (re)start.
  virtual void reset(int mode);
  // One control step.
  virtual void step(CarControls& out, float dt);
  // Moves offset toward offsetTarget at a bounded lateral acceleration.
  virtual void approach(float dt);
  virtual void drawDebug(Lumo::RenderState& rs);
  // The car's lap handling acts on the result: 1.
  virtual int finishedLap(int lapCount);
  // Sets finished: the target capped, no handicap, no rise shaping.
  virtual int finishedRace(int lap);

  void buildFuzzySets();
  // The target speed at a position of the racing line, blended by the
  // offset between the side tables, handicapped or capped.
  float getSpeedLimit(const LinePosition& pos) const;

  // Appends the file's records to the three tables; false when the file
  // cannot be opened. A number that does not parse is fatal, naming the file
  // and the token.
  bool readCalibration();
  // The three tables into the file, replacing it: false when it cannot be
  // opened or written whole (the old file then stays).
  bool writeCalibration() const;
  // The acceleration and braking curves, curvMaxSpeed, the racing line and
  // the three speed tables, from the tables read (inside init).
  void buildSpeedCurves();
  void buildCurvatureCurve();
  void buildSpeedTables();

  // Recomputes the class-wide handicapLevel from the standings, leader
  // first (any range of pointers to DriverCar or a class derived from it).
  template <class Standings>
  static void updateHandicap(const Standings& standings);

  static void resetTimers() { aiTime = fuzzyTime = 0; }
  static float getAiTime() { return static_cast<float>(aiTime) * 0.0033908421f; }
  static float getFuzzyTime() { return static_cast<float>(fuzzyTime) * 0.0033908421f; }

  // The parts of the step that other cars decide: the passing states, the
  // lateral target among the neighbours, and the recovery checks and the
  // shortcut reaction.
  //
  // Step 4: reads the flag byte F; the lane without other cars (on the line
  // in corners, the start lane held, a random lane on entering a straight).
  virtual void updatePassing();
  // Step 5: offsetTarget from desiredOffset, inside the road's edges, then
  // approach.
  virtual void updateLateralTarget(float dt);
  // Step 8: true when a check fired (the car reset, the step ends).
  virtual bool checkRecovery();
  // Steps 2 and 13: the shortcut reaction and the backing-up phase.
  virtual bool startBackingUp(CarControls& out);
  virtual void continueBackingUp(CarControls& out, float dt);
  // The shortcut reaction's controls: braking, then reversing: 1.
  int backUp(CarControls& out);

  // One other car of the race as this step sees it.
  struct OtherCar {
    float ahead;   // m along the lap to it, 0 .. lap length
    float behind;  // ahead - lap length
    DriverCar* car;
    int flags;
  };
  enum OtherCarFlag : int { kNear = 1, kOnLeft = 2, kClosing = 4, kSlower = 8, kBehind = 16 };
  // Room for the other cars: a race of more is fatal.
  static constexpr int kMaxOtherCars = 20;
  // Lateral clearance kept from another car (m).
  static constexpr float kPassClearance = 4.5f;
  // Below this speed (m/s) nobody is passed.
  static constexpr float kPassMinSpeed = 22.22222f;
  // The entries, sorted by ahead; the candidate (the farthest closing slower
  // car) and the near car (the nearest within 6 m), -1 when none.
  void buildOtherCars();
  OtherCar others[kMaxOtherCars] = {};
  int otherCount = 0, candidate = -1, nearCar = -1;

  CarSim* carSim;
  DriverCar* car;

  PassState passState = NORMAL;
  bool upsideDown = false, pointedAway = false, stuck = false, backingUp = false;
  float upsideDownTime = 0.0f, pointedAwayTime = 0.0f, stuckTime = 0.0f;
  float backingUpTimer = 0.0f;

  RacingLine* racingLine = nullptr;
  LinePosition linePos;
  int prevFlags = 1;
  LinePosition steerPos;
  rt::vector<float> baseSpeeds, leftSpeeds, rightSpeeds;
  rt::string calibrationFileName;
  FuzzyEngine1* gasAccel = nullptr;
  FuzzyEngine1* brakesDecel = nullptr;
  FuzzyEngine1* curvMaxSpeed = nullptr;
  int32_t nSpeed = 15;
  float speedMin = 10.0f, speedMax = 210.0f;

  float desiredOffset = 0.0f, offsetTarget = 0.0f, offset = 0.0f, offsetRate = 0.0f;
  DriverCar* passTarget = nullptr;
  CarControls lastControls;
  float lateralError = 0.0f, lateralErrorRate = 0.0f;
  float steerAngle = 0.0f, steerAngleRate = 0.0f;
  float speedError = 0.0f, speedErrorRate = 0.0f;

  Rulebase speedRB{"speedRB"};
  InputVariable fzSpeedErr{"fzSpeedErr"}, fzDSpeedErr{"fzDSpeedErr"};
  OutputVariable fzSpeedOut{"fzSpeedOut"};
  Rulebase matchSpeedRB{"matchSpeedRB"};
  InputVariable matchDistErr{"matchDistErr"}, matchDDistErr{"matchDDistErr"};
  OutputVariable matchSpeedOut{"matchSpeedOut"};

  rt::vector<float> speedErrSetsX, dSpeedErrSetsX, speedSetsX;
  rt::vector<float> matchDistErrSetsX, matchDDistErrSetsX, matchSpeedSetsX;

  float steerTargetTimeMin = 0.0f, steerTargetTimeMax = 0.0f;
  float steerAnticipationTimeMin = 0.0f, steerAnticipationTimeMax = 0.0f;
  float steerPointOffsetMin = 0.0f, steerPointOffsetMax = 0.0f;
  float speedPredictionTimeMin = 0.0f, speedPredictionTimeMax = 0.0f;
  float edgeAvoidanceTime = 0.0f;
  float steerTargetAcceleration = 0.0f;
  float halfOverSteerTargetAcceleration = 0.0f;  // 1 / (2 x steerTargetAcceleration)

  bool verbose = false;
  float runTime = 0.0f;
  bool finished = false;
  bool holdOffset = false;
  float handicapReduction = 0.0f;
  float nearHandicapFactor = 0.0f;
  float speedPredictionError = 0.0f;
  int32_t throttleStartDelay = 0;
  float throttleError = 0.0f;
  int32_t instance = 0;

  rt::vector<SpeedValue> accelTable, brakingTable;
  rt::vector<TurningRecord> turningTable;

  // Class-wide values.
  static float handicapLevel;
  static int64_t aiTime, fuzzyTime;
  static float throttleStartDelayMax;
  static float throttleErrorStraightMin, throttleErrorStraightMax;
  static float throttleErrorTurnMin, throttleErrorTurnMax;
  static float speedPredictionErrorMin, speedPredictionErrorMax;
  static float minNearHandicapFactor, maxNearHandicapFactor, farHandicapFactor;
  static float noHandicapDistance, nearHandicapDistance, farHandicapDistance;

 protected:
  // The flag byte at the car's position this step.
  int flags = 0;
  // The car's forward speed and lateral offset, read at the start of the step.
  float v = 0.0f, y = 0.0f;

 private:
  // A set-point list of fewer than six values is fatal, naming the key.
  void checkSetPoints(const char* key, const rt::vector<float>& points) const;
  static int32_t instanceCounter;
};

// Draws between a and b; a may be the larger end.
inline float driverDraw(float a, float b) { return a + (b - a) * driverRandUnit(); }

template <class Standings>
void Driver::updateHandicap(const Standings& standings) {
  int count = 0;
  for (auto it = standings.begin(); it != standings.end(); ++it) ++count;
  if (count < 2) return;
  const DriverCar *player = nullptr, *worst = nullptr, *best = nullptr;
  for (auto it = standings.end(); it != standings.begin();) {
    --it;
    const DriverCar* c = *it;
    if (c->humanAtStart() && !c->onShortcut()) {
      player = c;
    } else {
      if (!worst) worst = c;
      best = c;
    }
  }
  if (!player || !worst) {
    handicapLevel = -1.0f;
  } else if (worst->place() < player->place()) {
    const float d = worst->raceDistance() - player->raceDistance();
    handicapLevel = d > farHandicapDistance    ? 1.0f
                    : d > nearHandicapDistance ? (d - nearHandicapDistance) / (farHandicapDistance - nearHandicapDistance)
                                               : 0.0f;
  } else if (player->place() < best->place()) {
    const float d = player->raceDistance() - best->raceDistance();
    handicapLevel = d > noHandicapDistance ? -1.0f : -d / noHandicapDistance;
  } else {
    handicapLevel = 0.0f;
  }
}
