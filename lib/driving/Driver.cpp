/*
 * Drives a car along a racing line. init() merges defaults, scripts and the car's configuration,
 * builds the fuzzy rules and turns the calibration records into speed tables; it must run before
 * step(). step() finds the car's place on the line, steers at a point ahead of it, and lets the
 * rules turn the gap between the speed and the table's limit into throttle or brake. The rates it
 * uses are differences from the previous step, so the stored errors carry over until reset()
 * clears them. Random errors drawn at resets and at the ends of straights vary the driving.
 */
#include "lib/driving/Driver.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>

#include "console/ee/Console.h"
#include "lib/carsim/CarSim.h"
#include "lib/carsim/ConfigKeys.h"
#include "lib/config/Class.h"
#include "lib/config/ValueConversion.h"
#include "lib/config/Variable.h"
#include "lib/util/ErrorStream.h"

using Driving::RacingLineData;
using Math::Vector3;

namespace {

ClassDescription description;
const bool described = describeAtStartup<&Driver::describe>();

// One generator state for all drivers: the order in which they draw affects what each one gets,
// and repeating a run needs the state restored.
uint64_t seed = 1;

// The sets of an error or output variable, and of a rate variable, as
// (name, corner indices): index 6 stands for 0.
struct SetShape {
  const char* name;
  int a, b, c, d;
};
// One past the six set points, so it cannot clash with a real index.
constexpr int kZero = 6;
// With points -30, -10, -2, 2, 10, 30, SmallNeg has the corners -10, -2, -2, 0: a repeated index
// makes a peak or an upright edge.
constexpr SetShape kErrorSets[5] = {{"LargeNeg", 0, 0, 1, 2},
                                    {"SmallNeg", 1, 2, 2, kZero},
                                    {"Zero", 2, kZero, kZero, 3},
                                    {"SmallPos", kZero, 3, 4, 4},
                                    {"LargePos", 3, 4, 5, 5}};
constexpr SetShape kRateSets[5] = {{"FastNeg", 0, 0, 1, 2},
                                   {"SlowNeg", 1, 2, 2, kZero},
                                   {"Zero", 2, kZero, kZero, 3},
                                   {"SlowPos", kZero, 3, 3, 4},
                                   {"FastPos", 3, 4, 5, 5}};

// The names must match the sets above, as the rules look sets up by name, and their order must
// match the rows and columns of the tables.
const char* const kRows[5] = {"LargeNeg", "SmallNeg", "Zero", "SmallPos", "LargePos"};
const char* const kColumns[5] = {"FastNeg", "SlowNeg", "Zero", "SlowPos", "FastPos"};

enum Out { LN, SN, ZE, SP, LP };
const char* const kOutputs[5] = {"LargeNeg", "SmallNeg", "Zero", "SmallPos", "LargePos"};

// Rows: the error's set; columns: the rate's set; cells: the output's set.
constexpr Out kSpeedRules[5][5] = {{LP, LP, LP, LP, LP},
                                   {LP, LP, LP, SP, ZE},
                                   {LP, LP, SP, ZE, SN},
                                   {SP, ZE, ZE, ZE, SN},
                                   {ZE, ZE, SN, LN, LN}};
// Laid out like the speed rules but balanced about the middle: no error and no rate give Zero
// here, where the speed rules give SmallPos and so keep some throttle on at the target speed.
constexpr Out kMatchRules[5][5] = {{LP, LP, LP, LP, LP},
                                   {LP, SP, SP, ZE, SN},
                                   {LP, SP, ZE, SN, LN},
                                   {SP, ZE, SN, LN, LN},
                                   {SN, LN, LN, LN, LN}};

// Reads x[0] to x[5] unchecked; checkSetPoints() has to pass first.
void addSets(FuzzyVariable& variable, const SetShape (&shapes)[5], const rt::vector<float>& x) {
  auto at = [&x](int k) { return k == kZero ? 0.0f : x[static_cast<std::size_t>(k)]; };
  for (const SetShape& s : shapes) variable.addSet(s.name, at(s.a), at(s.b), at(s.c), at(s.d));
}

// Makes 25 rules of the form "error is row AND rate is column, then output is cell". In the speed
// table, SmallNeg with FastPos gives Zero: slightly too slow but gaining fast needs no more
// throttle. deleteRules() takes apart exactly this shape, so the two change together.
void addRules(Rulebase& rb, InputVariable& error, InputVariable& rate, OutputVariable& out,
              const Out (&table)[5][5]) {
  rb.addInput(&error);
  rb.addInput(&rate);
  rb.addOutput(&out);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c)
      rb.addRule(error.is(kRows[r])->andWith(rate.is(kColumns[c])), out.is(kOutputs[table[r][c]]));
}

template <class T>
StaticVariable* shared(const char* name, T* address, Value* defaultValue) {
  return new StaticVariable(SymbolName(name), address, ValueConverter<T>::instance(), defaultValue);
}

// Leaves the variable holding dead pointers, so it suits only a variable about to be destroyed.
void deleteSets(FuzzyVariable& variable) {
  for (FuzzySet* set : variable.getSets()) delete set;
}

// Frees the two leaves before the AND node, since they are reached through it.
void deleteRules(Rulebase& rb) {
  for (Rule* rule : rb.getRules()) {
    // The conditions are an AND of two IS nodes; the conclusions an IS node.
    if (auto* both = dynamic_cast<AndExpression*>(rule->condition)) {
      delete both->left;
      delete both->right;
    }
    delete rule->condition;
    delete rule->conclusion;
    delete rule;
  }
}

}  // namespace

void setDriverSeed(uint32_t value) { seed = value; }
uint64_t driverSeedState() { return seed; }
void restoreDriverSeedState(uint64_t state) { seed = state; }

// A linear congruential generator giving bits 16 to 30, so 0 .. 32767. From seed 1 the state
// becomes 2745024 and the result 41. The bits above 31 never flow down, so the wider state does
// not alter the results.
int driverRand() {
  seed = seed * 214013u + 2531011u;
  return static_cast<int>((seed >> 16) & 0x7fff);
}

// Both ends, 0 and 1, can occur.
float driverRandUnit() { return static_cast<float>(driverRand()) / 32767.0f; }

// step() reads this as -1 for no slowing, 0 for the driver's own near factor and 1 for the far
// factor.
float Driver::handicapLevel = 0.0f;
int64_t Driver::aiTime = 0;
int64_t Driver::fuzzyTime = 0;
float Driver::throttleStartDelayMax = 1.25f;
float Driver::throttleErrorStraightMin = 0.1f;
float Driver::throttleErrorStraightMax = 1.1f;
float Driver::throttleErrorTurnMin = 0.5f;
float Driver::throttleErrorTurnMax = 1.0f;
float Driver::speedPredictionErrorMin = -0.1f;
float Driver::speedPredictionErrorMax = 1.5f;
float Driver::minNearHandicapFactor = 2.222222f;
float Driver::maxNearHandicapFactor = 1.111111f;
float Driver::farHandicapFactor = 4.444445f;
float Driver::noHandicapDistance = 10.0f;
float Driver::nearHandicapDistance = 50.0f;
float Driver::farHandicapDistance = 1000.0f;
int32_t Driver::instanceCounter = 0;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* Driver::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("Driver");
  using carsim::key;
  using D = Driver;
  using Floats = rt::vector<float>;
  cls->add(key<bool>("verbose", offsetof(D, verbose)))
      ->add(key<rt::string>("calibrationFileName", offsetof(D, calibrationFileName)))
      ->add(key<int32_t>("nSpeed", offsetof(D, nSpeed)))
      ->add(key<float>("speedMin", offsetof(D, speedMin)))
      ->add(key<float>("speedMax", offsetof(D, speedMax)))
      ->add(key<float>("steerTargetTimeMin", offsetof(D, steerTargetTimeMin)))
      ->add(key<float>("steerTargetTimeMax", offsetof(D, steerTargetTimeMax)))
      ->add(key<float>("steerAnticipationTimeMin", offsetof(D, steerAnticipationTimeMin)))
      ->add(key<float>("steerAnticipationTimeMax", offsetof(D, steerAnticipationTimeMax)))
      ->add(key<float>("steerPointOffsetMin", offsetof(D, steerPointOffsetMin)))
      ->add(key<float>("steerPointOffsetMax", offsetof(D, steerPointOffsetMax)))
      ->add(key<float>("speedPredictionTimeMin", offsetof(D, speedPredictionTimeMin)))
      ->add(key<float>("speedPredictionTimeMax", offsetof(D, speedPredictionTimeMax)))
      ->add(key<float>("steerTargetAcceleration", offsetof(D, steerTargetAcceleration)))
      ->add(key<float>("edgeAvoidanceTime", offsetof(D, edgeAvoidanceTime)))
      ->add(key<Floats>("matchDistErrSetsX", offsetof(D, matchDistErrSetsX)))
      ->add(key<Floats>("matchDDistErrSetsX", offsetof(D, matchDDistErrSetsX)))
      ->add(key<Floats>("matchSpeedSetsX", offsetof(D, matchSpeedSetsX)));
  // These are static fields, shared by all drivers. Their constant initialisers are in place
  // before any dynamic initialisation, so the defaults read here are right however early this
  // runs.
  auto number = [](const char* name, float* address) {
    return shared(name, address, makeFloatValue(*address));
  };
  cls->add(number("throttleStartDelayMax", &throttleStartDelayMax))
      ->add(number("throttleErrorStraightMin", &throttleErrorStraightMin))
      ->add(number("throttleErrorStraightMax", &throttleErrorStraightMax))
      ->add(number("throttleErrorTurnMin", &throttleErrorTurnMin))
      ->add(number("throttleErrorTurnMax", &throttleErrorTurnMax))
      ->add(number("speedPredictionErrorMin", &speedPredictionErrorMin))
      ->add(number("speedPredictionErrorMax", &speedPredictionErrorMax))
      ->add(number("minNearHandicapFactor", &minNearHandicapFactor))
      ->add(number("maxNearHandicapFactor", &maxNearHandicapFactor))
      ->add(number("farHandicapFactor", &farHandicapFactor))
      ->add(number("noHandicapDistance", &noHandicapDistance))
      ->add(number("nearHandicapDistance", &nearHandicapDistance))
      ->add(number("farHandicapDistance", &farHandicapDistance));
  return cls;
}
#pragma GCC diagnostic pop

Driver::Driver(CarSim* sim, DriverCar* owner) : carSim(sim), car(owner), instance(instanceCounter++) {
  linePos.clear();
  steerPos.clear();
}

// The rules go first, then the sets of the six variables, then the engines with their functions
// and the racing line.
Driver::~Driver() {
  deleteRules(speedRB);
  deleteRules(matchSpeedRB);
  for (FuzzyVariable* v : std::initializer_list<FuzzyVariable*>{&fzSpeedErr, &fzDSpeedErr, &fzSpeedOut, &matchDistErr,
                                                               &matchDDistErr, &matchSpeedOut})
    deleteSets(*v);
  // The shared functions are freed with gasAccel and skipped for brakesDecel; freeing them for
  // both would be a double delete.
  for (FuzzyEngine1* engine : {gasAccel, brakesDecel, curvMaxSpeed}) {
    if (!engine) continue;
    // gasAccel and brakesDecel share their functions; curvMaxSpeed has its own.
    if (engine != brakesDecel)
      for (TriMemFunc* f : engine->family.memFuncs) delete f;
    delete engine;
  }
  delete racingLine;
}

// Six is what addSets() indexes, and step() clamps to points 0 and 5. Points after the sixth are
// not used by either.
void Driver::checkSetPoints(const char* keyName, const rt::vector<float>& points) const {
  if (points.size() < 6)
    FATAL_ERROR("Driver of car '%s': %s holds %d set points; it needs six", car ? car->carName() : "",
                keyName, static_cast<int>(points.size()));
}

// All six lists are checked before the first set is added. Called once per driver, from init(),
// after the lists have been copied from the car's configuration.
void Driver::buildFuzzySets() {
  checkSetPoints("speedErrSetsX", speedErrSetsX);
  checkSetPoints("dSpeedErrSetsX", dSpeedErrSetsX);
  checkSetPoints("speedSetsX", speedSetsX);
  checkSetPoints("matchDistErrSetsX", matchDistErrSetsX);
  checkSetPoints("matchDDistErrSetsX", matchDDistErrSetsX);
  checkSetPoints("matchSpeedSetsX", matchSpeedSetsX);
  addSets(fzSpeedErr, kErrorSets, speedErrSetsX);
  addSets(fzDSpeedErr, kRateSets, dSpeedErrSetsX);
  addSets(fzSpeedOut, kErrorSets, speedSetsX);
  addRules(speedRB, fzSpeedErr, fzDSpeedErr, fzSpeedOut, kSpeedRules);
  addSets(matchDistErr, kErrorSets, matchDistErrSetsX);
  addSets(matchDDistErr, kRateSets, matchDDistErrSetsX);
  addSets(matchSpeedOut, kErrorSets, matchSpeedSetsX);
  addRules(matchSpeedRB, matchDistErr, matchDDistErr, matchSpeedOut, kMatchRules);
}

void Driver::init() {
  verbose = false;
  upsideDown = pointedAway = stuck = false;
  offset = 0.0f;
  handicapReduction = 0.0f;
  nSpeed = 15;
  speedMin = 10.0f;
  speedMax = 210.0f;
  nearHandicapFactor = driverDraw(minNearHandicapFactor, maxNearHandicapFactor);
  // Comes after the defaults, so scripts can replace them, and before the speeds are converted
  // below, so script speeds are in the same unit as the defaults.
  configure();

  // Copied after configure(), so for the fields below the car configuration's values are the ones
  // that hold.
  const DriverConfig& dc = carSim->config.driver;
  speedErrSetsX = dc.speedErrSetsX;
  dSpeedErrSetsX = dc.dSpeedErrSetsX;
  speedSetsX = dc.speedSetsX;
  steerTargetTimeMin = dc.steerTargetTimeMin;
  steerTargetTimeMax = dc.steerTargetTimeMax;
  steerAnticipationTimeMin = dc.steerAnticipationTimeMin;
  steerAnticipationTimeMax = dc.steerAnticipationTimeMax;
  steerPointOffsetMin = dc.steerPointOffsetMin;
  steerPointOffsetMax = dc.steerPointOffsetMax;
  speedPredictionTimeMin = dc.speedPredictionTimeMin;
  speedPredictionTimeMax = dc.speedPredictionTimeMax;
  edgeAvoidanceTime = dc.edgeAvoidanceTime;
  steerTargetAcceleration = dc.steerTargetAcceleration;
  // Kept for approach(), where rate squared times this is the distance needed to stop the sideways
  // motion. It must be worked out again if the acceleration changes.
  halfOverSteerTargetAcceleration = 1.0f / (2.0f * steerTargetAcceleration);
  matchDistErrSetsX = dc.matchDistErrSetsX;
  matchDDistErrSetsX = dc.matchDDistErrSetsX;
  matchSpeedSetsX = dc.matchSpeedSetsX;

  // From mph to m/s at 2.25 to one: 210 becomes 93.3 and 10 becomes 4.44.
  speedMax /= 2.25f;
  speedMin /= 2.25f;
  buildFuzzySets();

  const char* carLabel = car ? car->carName() : "";
  if (!readCalibration())
    FATAL_ERROR("Driver of car '%s': cannot open the calibration file '%s'", carLabel, calibrationFileName.c_str());
  // Counts changes between neighbours: speeds 10, 10, 20 make two and pass, while 10, 10 make one
  // and are refused.
  int turningSpeeds = 0;
  for (std::size_t i = 0; i < turningTable.size(); ++i)
    if (i == 0 || turningTable[i].speed != turningTable[i - 1].speed) ++turningSpeeds;
  // Names the first lack only, in the order ACCEL, BRAKING, TURNING.
  const char* missing = accelTable.empty()     ? "an ACCEL record"
                        : brakingTable.empty() ? "a BRAKING record"
                        : turningSpeeds < 2    ? "TURNING records at two speeds"
                                               : nullptr;
  if (missing)
    FATAL_ERROR("Driver of car '%s': the calibration file '%s' lacks %s", carLabel, calibrationFileName.c_str(),
                missing);
  // Built last, when the records they draw on are known to be there.
  buildSpeedCurves();
  buildCurvatureCurve();
  buildSpeedTables();
}

void Driver::reset(int mode) {
  upsideDown = pointedAway = stuck = backingUp = false;
  upsideDownTime = pointedAwayTime = stuckTime = 0.0f;
  backingUpTimer = 0.0f;
  handicapReduction = 0.0f;
  passTarget = nullptr;
  offsetRate = offsetTarget = desiredOffset = 0.0f;
  lateralError = lateralErrorRate = 0.0f;
  steerAngle = steerAngleRate = 0.0f;
  speedError = speedErrorRate = 0.0f;
  lastControls = CarControls();
  // A marker, not a distance: the next step() replaces it with the car's actual lateral offset, so
  // the driver starts from where it stands instead of swerving to the line.
  offset = FLT_MAX;
  nearHandicapFactor = driverDraw(minNearHandicapFactor, maxNearHandicapFactor);
  linePos.clear();
  steerPos.clear();
  prevFlags = 1;
  // Drawn from the straight's ranges here; step() draws again when a straight begins or ends.
  speedPredictionError = driverDraw(speedPredictionErrorMin, speedPredictionErrorMax);
  // A step count, from 0 up to the maximum delay. It runs down only in steps where the speed
  // command rises.
  throttleStartDelay = static_cast<int32_t>(throttleStartDelayMax * kStartDelayStepsPerSecond * driverRandUnit());
  throttleError = driverDraw(throttleErrorStraightMin, throttleErrorStraightMax);
  // Only the full reset clears the clock and the finished flag; a reset during the race leaves
  // both as they were.
  if (mode == 2) {
    holdOffset = true;
    runTime = 0.0f;
    finished = false;
  }
  passState = NORMAL;
}

// Needs a car, though the constructor accepts none, and a dt above zero, as the rates divide by
// it. The order matters: lateral target, then steering, then speed, with this step's errors and
// controls stored for the next.
void Driver::step(CarControls& out, float dt) {
  v = carSim->forwardSpeed;
  runTime += dt;
  // Backing up off a shortcut sets the controls itself; the errors and lastControls then keep
  // their old values.
  if (car->onShortcut() && startBackingUp(out)) return;

  linePos = car->racePosition();
  y = car->lateralOffset();
  // The first step after a reset adopts the car's own position as its offset.
  if (offset == FLT_MAX) desiredOffset = offset = y;

  flags = racingLine ? racingLine->getFlags(linePos) : 0;
  updatePassing();
  updateLateralTarget(dt);

  const float e = y - offset;
  // The rate needs the previous error, so it is taken before the error is overwritten. The same
  // holds for the steering and speed errors below.
  lateralErrorRate = (e - lateralError) / dt;
  lateralError = e;

  const float level = handicapLevel, n = nearHandicapFactor;
  // For n = 2 and a far factor of 4.44, level -0.5 gives 1.0, level 0 gives 2.0 and level 0.5
  // gives 3.22 m/s to take off the speed limit.
  handicapReduction = level < 0.0f ? n * (1.0f + level) : level > 0.0f ? n + (farHandicapFactor - n) * level : n;

  if (checkRecovery()) return;

  // Steering: aim a speed-dependent time ahead, at the offset.
  const Line* line = racingLine ? racingLine->getLine() : nullptr;
  const bool ahead = racingLine && racingLine->isForward();
  // Blends between the Min and Max values by speed. It is not clamped, so above kFullRangeSpeed
  // the values run past their Max.
  const float s = v / kFullRangeSpeed;
  const float ts = steerTargetTimeMin + (steerTargetTimeMax - steerTargetTimeMin) * s;
  const float ta = steerAnticipationTimeMin + (steerAnticipationTimeMax - steerAnticipationTimeMin) * s;
  const float tp = speedPredictionTimeMin + (speedPredictionTimeMax - speedPredictionTimeMin) * s;
  const float pointOffset = steerPointOffsetMin + (steerPointOffsetMax - steerPointOffsetMin) * s;
  // The minimum keeps the aim point off the car's own place on the line at a standstill or when
  // rolling backwards.
  const float look = std::max(v * ts, 0.1f);
  steerPos = linePos;
  // The distance is negated when the line runs against the driving direction.
  if (line) line->advance(steerPos, ahead ? look : -look);
  const Vector3 reference = carSim->body->position + carSim->forward * pointOffset;
  const Vector3& d = steerPos.direction;
  // (-d.z, 0, d.x) is level and square to the line, so the aim point moves sideways by the offset.
  const Vector3 aim = steerPos.point + Vector3(-d.z, 0.0f, d.x) * offset;
  // Points from the aim back to the car, so driving straight at the aim makes the angle below 180
  // degrees, not 0. Height is dropped to steer in the plane only.
  Vector3 u = reference - aim;
  u.y = 0.0f;
  u.normalize();
  const Vector3& fwd = carSim->forward;
  // The clamp keeps rounding from pushing the dot product outside the range of acos, which would
  // give NaN.
  const float theta = std::acos(std::clamp(fwd.dot(u), -1.0f, 1.0f)) * 57.29578f;
  // The cross product adds the sign and a sine that fades to 0 when the car faces the aim. On
  // level ground, 5 degrees off gives 175 x 0.087 = 15.3, so small errors are steered about three
  // times as hard as their size.
  const float angle = theta * Math::cross(fwd, u).dot(carSim->up);
  steerAngleRate = (angle - steerAngle) / dt;
  steerAngle = angle;
  // The rate term looks ta seconds ahead and damps the swing. Dividing by maxSteer makes full lock
  // 1.
  out.steering = -std::clamp((angle + steerAngleRate * ta) / carSim->config.maxSteer, -1.0f, 1.0f);

  // The speed target and the speed controller.
  LinePosition speedPos = linePos;
  // A positive error looks further ahead and a negative one less far: at 40 m/s, with tp = 1 and
  // an error of 0.5, the limit is read 60 m ahead.
  const float predict = v * (tp + speedPredictionError);
  if (line) line->advance(speedPos, ahead ? predict : -predict);
  const float target = getSpeedLimit(speedPos);
  // Positive means too fast.
  const float err = v - target;
  speedErrorRate = (err - speedError) / dt;
  speedError = err;
  // Beyond its outermost set points an input counts as at them: the outer
  // sets end there, and an error past them would fire no rule at all.
  fzSpeedErr.setValue(std::clamp(err, speedErrSetsX[0], speedErrSetsX[5]));
  fzDSpeedErr.setValue(std::clamp(speedErrorRate, dSpeedErrSetsX[0], dSpeedErrSetsX[5]));
  speedRB.evaluate();
  float o = std::clamp(fzSpeedOut.getValue(), -1.0f, 1.0f);
  out.speedOutput = o;

  // Corner throttle shaping: no throttle while drifting outward.
  if ((flags & RacingLineData::kCorner) && v > 13.33333f && o > 0.0f) {
    const float le = lateralError, rate = lateralErrorRate;
    // Outward is positive here. Past 0.1 m and not coming back, the throttle fades and reaches
    // zero at 1 m: at 0.55 m half is left.
    if (flags & RacingLineData::kOutsideLeft) {
      if (le > 1.0f && rate >= 0.0f)
        o = 0.0f;
      else if (le > 0.1f && rate >= 0.0f)
        o *= 1.0f - (le - 0.1f) / 0.9f;
    } else {
      // The mirror case: outward is negative, with the same fade.
      if (le < -1.0f && rate <= 0.0f)
        o = 0.0f;
      else if (le < -0.1f && rate <= 0.0f)
        o *= 1.0f - (-le - 0.1f) / 0.9f;
    }
    out.speedOutput = o;
  }

  // The speed command: a rising command follows with the throttle error.
  const float p = lastControls.speed;
  float c = o;
  if (!finished && o > 0.0f && o > p) {
    // When the delay runs out, a new prediction error is drawn, once; the counter then stays at 0.
    if (throttleStartDelay > 0 && --throttleStartDelay == 0)
      speedPredictionError = driverDraw(speedPredictionErrorMin, speedPredictionErrorMax);
    // From 0.2 towards 1.0 with an error of 0.5 the command becomes 0.6. An error above 1
    // overshoots, which the clamp below limits. Falling commands and braking take effect at once.
    c = p + (o - p) * throttleError;
  }
  c = std::clamp(c, -1.0f, 1.0f);
  out.speed = c;
  // The sign chooses the pedal, so this step never presses both.
  out.throttle = c < 0.0f ? 0.0f : c;
  out.brake = c < 0.0f ? -c : 0.0f;
  out.reverse = 0;

  // Runs after the normal controls are set, so it can replace them, and before they are stored in
  // lastControls.
  if (backingUp) continueBackingUp(out, dt);

  // Straight changes.
  const bool straight = flags & RacingLineData::kStraight, wasStraight = prevFlags & RacingLineData::kStraight;
  // On leaving a straight the prediction error is dropped, so in turns the limit is read at the
  // plain prediction time; only the throttle error stays random.
  if (wasStraight && !straight) {
    speedPredictionError = 0.0f;
    throttleError = driverDraw(throttleErrorTurnMin, throttleErrorTurnMax);
  } else if (!wasStraight && straight) {
    speedPredictionError = driverDraw(speedPredictionErrorMin, speedPredictionErrorMax);
    throttleError = driverDraw(throttleErrorStraightMin, throttleErrorStraightMax);
  }

  lastControls = out;
  prevFlags = flags;
}

// Interpolates the speed tables along the line and across it. Without tables or a line the answer
// is 0, which makes step() brake.
float Driver::getSpeedLimit(const LinePosition& pos) const {
  const int n = static_cast<int>(baseSpeeds.size());
  if (!n || !racingLine) return 0.0f;
  const float step = racingLine->getLineStep();
  int i = static_cast<int>(pos.distance / step);
  if (i == n) i = 0;
  // A distance outside the line (it never is) reads the first sample.
  if (i < 0 || i > n) i = 0;
  // The line is closed, so the sample after the last is the first.
  const int j = i + 1 == n ? 0 : i + 1;
  // With 10 m between samples, a distance of 25 lies halfway between samples 2 and 3.
  const float f = (pos.distance - static_cast<float>(i) * step) / step;
  // Offset 0 reads the base table, and kSideTableOffset to either side reads that side's table in
  // full. In between the two are mixed; further out the trend is carried on.
  auto table = [this](int k) {
    const std::size_t at = static_cast<std::size_t>(k);
    if (offset > 0.0f) return baseSpeeds[at] + (leftSpeeds[at] - baseSpeeds[at]) * offset / kSideTableOffset;
    if (offset < 0.0f) return baseSpeeds[at] + (rightSpeeds[at] - baseSpeeds[at]) * offset / -kSideTableOffset;
    return baseSpeeds[at];
  };
  float r = table(i) * (1.0f - f) + table(j) * f;
  if (finished)
    r = std::min(r, kFinishedCap);
  else if (r > kHandicapFloor)
    r = std::max(r - handicapReduction, kHandicapFloor);
  return r;
}

// Moves the offset to its target with a fixed acceleration: it speeds up while the stopping
// distance is shorter than the way left, and slows down otherwise. At 2 m/s^2 and 3 m/s that
// distance is 9 x 0.25 = 2.25 m. Motion in the wrong direction is turned round first.
void Driver::approach(float dt) {
  const float a = steerTargetAcceleration, k = halfOverSteerTargetAcceleration;
  const float delta = offsetTarget - offset;
  float& r = offsetRate;
  if (delta < 0.0f) {
    if (r < 0.0f && std::fabs(r * r * k) < -delta)
      r -= a * dt;
    else if (r < 0.0f)
      r += a * dt;
    else
      r -= a * dt;
  } else {
    if (r > 0.0f && std::fabs(r * r * k) < delta)
      r += a * dt;
    else if (r > 0.0f)
      r -= a * dt;
    else
      r += a * dt;
  }
  // Uses the rate just updated, not the one from the start of the step.
  offset += r * dt;
}

void Driver::drawDebug(Lumo::RenderState&) {}

// A plain driver does nothing at a lap's end; AITestDriver overrides this to score its candidate.
int Driver::finishedLap(int) { return 1; }

// The flag caps the speed limit in getSpeedLimit() and ends the throttle error's lag, until a full
// reset clears it.
int Driver::finishedRace(int) {
  finished = true;
  return 1;
}
