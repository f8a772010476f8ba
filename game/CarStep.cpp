// The car's per-step stages and the small services around them: hold,
// step to rest, activation, impulses and forces, pose.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/CollisionSystem.h"
#include "game/PadDriver.h"
#include "game/Physics.h"
#include "lib/carsim/CarSim.h"
#include "lib/carsim/CarSimConfig.h"
#include "lib/carsim/SimData.h"
#include "lib/carsim/SimPhase.h"
#include "lib/input/InputFunctions.h"
#include "lib/input/UI.h"
#include "lib/scene/Movable.h"
#include "lib/config/Class.h"
#include "lib/scene/World.h"
#include "lib/util/ErrorStream.h"
#include "lib/util/TimeBase.h"

using Math::Vector3;

namespace {

// Within this distance (squared) another car's wake or bow wave counts.
constexpr float kWakeRangeSquared = 400.0f;
// This is the square root of kWakeRangeSquared; the two must be changed together.
constexpr float kWakeRange = 20.0f;
constexpr float kBowRange = 10.0f;
// cos 30 degrees: inside this cone a car is straight ahead or behind.
constexpr float kConeCos = 0.866f;
constexpr float kConeSpan = 1.0f - kConeCos;

// The lever-arm factors of a side hit: full below 16 km/h, falling to the
// least at 80 km/h.
constexpr float kSlowSideHit = 4.4444447f;
constexpr float kFastSideHit = 22.222221f;
constexpr float kFastLever = 0.1f;
// Takes the place of the full lever at low speed when the hit is with another body.
constexpr float kBodyLever = 0.333f;
constexpr float kTopOrBottomLever = 0.2f;

// What the car's own rest takes: 5 s of steps.
constexpr int kRestSteps = 600;

// A body without a rigid body counts as standing still, which makes slipstreamFactor pass over it.
Vector3 velocityOf(const MovableBody* body) {
  const RigidBody* rigid = body->getRigidBody();
  return rigid ? rigid->velocity.value : Vector3();
}

}  // namespace

void Car::processInputs() {
  // Emptying the list makes the next getContacts call gather this step's contacts anew.
  contacts.clear();
  // When a timed hold runs out it is released through hold(0, -1), which also sets the race time
  // back to zero.
  if (holdUntilStep != -1 && SimData::stepCounter >= holdUntilStep) hold(0, -1);
  updateRaceTime();
  if (config->enableGhost) return;
  if (!carSim) {
    MovableBody::processInputs();
    return;
  }
  if (isHuman) {
    // Played back, the replay fills the controls below.
    if (replayMode != 1) {
      // The controls are read when stepsThisFrame is 1, or sooner if resetInputs asked for it.
      // Other steps reuse the values already in `inputs`.
      if (uiPollPending || SimData::stepsThisFrame == 1) handleUI();
      uiPollPending = false;
      if (padDriver) padDriver->step(SimData::stepTime);
    }
  } else {
    driveByComputer();
    inputs.wheelInput = 0;
  }
  // Played back, the replay's RESET events perform the resets.
  if (!(isHuman && replayMode == 1) && (inputs.reset || needsReset())) {
    const bool testDriver = config->aiTestDriver || config->brakingTestDriver || config->turningTestDriver;
    manualReset(testDriver ? 2 : 0);
  }
  if (isHuman) {
    // Recording follows the input and the resets, so it sees the step's final controls. Loading
    // comes before applyControls, so the replayed values are the ones that drive the car.
    if (replayMode == 2) recordReplayData();
    if (replayMode == 1) loadReplayData();
  }
  float throttle = 0.0f;
  // Hold kind 2 cuts the throttle for all cars, while other holds leave it to a human, who can
  // still rev the engine. Any hold applies the full brake.
  if (held == 0 || (held != 2 && isHuman)) throttle = inputs.throttle;
  const float brake = held == 0 ? inputs.brake : 1.0f;
  carSim->applyControls(inputs.shift, inputs.reverse, held == 0, isHuman, inputs.wheelInput, controlsFromWheel(),
                        throttle, brake, inputs.handbrake ? 1.0f : 0.0f, inputs.steering);
  // A shift is a single request. Were it not cleared, later steps that do not read the controls
  // would shift again.
  inputs.shift = 0;
  MovableBody::processInputs();
  flushWheelCommand();
}

void Car::handleUI() {
  if (!ui) return;
  float steering, throttle, brake;
  if (hasWheel) {
    steering = ui->value(UI_CAR_STEERING_WHEEL_LEFT) - ui->value(UI_CAR_STEERING_WHEEL_RIGHT);
    throttle = ui->value(UI_CAR_WHEEL_THROTTLE);
    brake = ui->value(UI_CAR_WHEEL_BRAKES);
  } else {
    steering = ui->value(UI_CAR_STEERING_BUTTON_LEFT) - ui->value(UI_CAR_STEERING_BUTTON_RIGHT);
    // The stick is read only when the buttons give no steering, so a pressed button overrides it.
    if (steering == 0.0f) steering = ui->value(UI_CAR_STEERING_STICK_LEFT) - ui->value(UI_CAR_STEERING_STICK_RIGHT);
    throttle = ui->value(UI_CAR_THROTTLE);
    brake = ui->value(UI_CAR_BRAKES);
  }
  inputs.wheelInput = hasWheel ? 1 : 0;
  inputs.handbrake = ui->isDown(UI_CAR_HANDBRAKE) ? 1 : 0;
  // If both shift buttons are pressed, the downshift wins.
  inputs.shift = ui->pressed(UI_CAR_SHIFT_DOWN) ? -1 : ui->pressed(UI_CAR_SHIFT_UP) ? 1 : 0;
  inputs.throttle = std::clamp(throttle, 0.0f, 1.0f);
  inputs.brake = std::clamp(brake, 0.0f, 1.0f);
  inputs.steering = std::clamp(steering, -1.0f, 1.0f);
  inputs.reset = 0;
  // While held, the driving controls above are still read but reset presses are neither acted on
  // nor acknowledged.
  if (held != 0) return;
  // A press served is acknowledged: the reset reads the controller again at
  // the next step, within the same frame, where the press would count again.
  auto served = [this](int32_t function) {
    if (!ui->pressed(function)) return false;
    ui->acknowledge(function);
    return true;
  };
  // At most one reset is served per call, in this order of precedence.
  if (served(UI_CAR_BIG_RESET)) {
    reset(2);
    startRecording();
  } else if (served(UI_CAR_REVERSE_RESET)) {
    manualReset(1);
  } else if (served(UI_CAR_NEXT_BOOKMARK_RESET)) {
    LOG_MESSAGE(LOG_INFO0, "Came from UI");
    manualReset(3);
  } else if (served(UI_CAR_PREV_BOOKMARK_RESET)) {
    manualReset(4);
  } else if (served(UI_CAR_RESET)) {
    // Unlike the others, the plain reset is only flagged; processInputs performs it once this
    // method returns.
    inputs.reset = 1;
  }
}

const ContactList& Car::getContacts() {
  // The list is filled on first use and then kept until processInputs clears it. A car with no
  // contacts searches again on each call. The car may be either body of the pair.
  if (contacts.empty())
    for (const Contact& c : CollisionSystem::contacts())
      if (c.bodyA == this || c.bodyB == this) contacts.push_back(c);
  return contacts;
}

void Car::resetInputs() {
  inputs = CarControls();
  uiPollPending = true;
}

// An override wins if an instance has exactly that name; otherwise it is ignored. Next comes the
// first match ending in "ai", then the first match of any sort, then an empty string.
rt::string Car::chooseSimConfig(const char* name, const rt::string& override) {
  const Class::Instances& all = CarSimConfig::describe()->getInstances();
  const char* first = nullptr;
  const char* ai = nullptr;
  // Names are matched on their first four characters, and on three only if four find nothing: for
  // "abcd1", an instance starting "abcd" is preferred to one starting "abc".
  for (std::size_t prefix : {std::size_t(4), std::size_t(3)}) {
    for (const Scope* instance : all) {
      const char* candidate = instance->getName();
      if (!candidate || std::strncmp(candidate, name, prefix) != 0) continue;
      if (!first) first = candidate;
      const std::size_t n = std::strlen(candidate);
      if (!ai && n >= 2 && std::strcmp(candidate + n - 2, "ai") == 0) ai = candidate;
    }
    if (first) break;
  }
  if (!override.empty())
    for (const Scope* instance : all)
      if (instance->getName() && override == instance->getName()) return override;
  if (ai) return ai;
  return first ? first : "";
}

void Car::selectSimConfig(const char* name) {
  if (!carSim) return;
  const rt::string chosen = chooseSimConfig(name, config->simOverride);
  if (chosen.empty())
    // The simulation still needs its wheels and engine: their defaults.
    LOG_MESSAGE(LOG_WARNING, "Car " << config->getName().c_str() << ": no simulation configuration like \""
                                    << name << "\"; the defaults are used");
  // With no match the requested name is passed on regardless, so that init still runs and sets up
  // the simulation.
  simConfigName = chosen.empty() ? rt::string(name) : chosen;
  carSim->init(simConfigName.c_str());
}

float Car::slipstreamFactor() const {
  const Vector3 own = getPosition();
  float factor = 1.0f;
  for (const Car* other : cars()) {
    if (other == this) continue;
    const Vector3 v = velocityOf(other);
    // A standing car is skipped, which also keeps the division by its speed below from being by
    // zero.
    if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) continue;
    const Vector3 d = other->getPosition() - own;
    const float d2 = d.dot(d);
    if (d2 >= kWakeRangeSquared) continue;
    const float dist = std::sqrt(d2);
    // Two cars at the same point have no direction between them, so the pair is skipped before the
    // division.
    if (dist == 0.0f) continue;
    // The cosine between the direction to the other car and that car's velocity: near 1 it is
    // ahead and driving away, near -1 it is driving towards this car.
    const float c = (d / dist).dot(v / v.length());
    if (c > kConeCos)
      factor *= (dist / kWakeRange) * ((c - kConeCos) / kConeSpan);
    else if (dist < kBowRange && c < -kConeCos)
      factor *= 1.0f - (1.0f - (dist / kBowRange) * ((-c - kConeCos) / kConeSpan)) * 0.25f;
  }
  return factor;
}

void Car::step() {
  const uint64_t start = TimeBase::now();
  if (config->enableGhost) return;
  if (!carSim) {
    MovableBody::step();
    return;
  }
  // The search through the other cars runs only on this car's due steps; in between, dragScale
  // keeps its last value.
  if (SimPhase::isDue(getPhase(), SimData::stepsPerObjectCollisionUpdate)) {
    const float factor = slipstreamFactor();
    // The factor is squared, so 0.5 leaves a quarter of the drag scale.
    carSim->dragScale = factor * factor;
  }
  carSim->step(isHuman || config->turningTestDriver, movable);
  // The time is taken before the broad phase update, so the counter covers the slipstream search
  // and the simulation but not what follows.
  Physics::carStepCycles += TimeBase::now() - start;
  // The car has just moved, so its broad phase entry has to be brought up to date.
  updateBroadPhase();
  flushWheelCommand();
}

void Car::postStep() {
  if (config->enableGhost || !carSim) return;
  flushWheelCommand();
  const Vector3 position = getPosition();
  const Vector3 d = position - cameraTarget;
  // The target moves by a share that grows with the squared distance. At 2 units along x, k is 0.4
  // and it moves 0.8; from about 4.47 units on, it jumps straight to the car.
  const float k = d.dot(d) / 10.0f;
  if (k < 2.0f) {
    // The lower limit keeps a small offset closing instead of leaving the target almost still.
    const float g = std::max(k, 0.05f);
    cameraTarget += Vector3(d.x * g, d.y * g * 0.5f, d.z * g);
    cameraTarget.y = std::max(cameraTarget.y, position.y);
  } else {
    cameraTarget = position;
  }
  updateCamera(0, false);
  // For other cars this runs before the nearest line is looked up again, and for a human after it,
  // so the order of these calls matters.
  if (!isHuman) updateRaceProgress();
  // Cleared first so that without a world there is no line, the distance is -1 and onShortcut is
  // false.
  nearestLine = nullptr;
  Sceno::World* world = Sceno::World::getWorld();
  // The finished answer: the distance itself and a unit direction, which the
  // wrong-way cone and the road light's offset measure against.
  nearestLineDistance = world ? world->getNearestLine(position, linePosition, nearestLine, true) : -1.0f;
  onShortcut = nearestLine && nearestLine->isShortcut();
  if (isHuman) updateRaceProgress();
  flushWheelCommand();
  // The race's time limit ends it for every car at once.
  if (SimData::raceExpirationTime > 0.0f && SimData::raceTime >= SimData::raceExpirationTime) {
    // A raceExpirationTime of zero or less means no limit, so this is reached only when a positive
    // one has passed.
    raceOver = true;
    handleFinish(false, false);
  }
}

void Car::applyImpulse(const Vector3& impulse, const Vector3& point, const Vector3& normal, bool withBody) {
  // The factor shortens the lever arm and so the spin a hit causes, while the impulse itself is
  // unchanged. A normal with a vertical part of 0.5 or more keeps this value at any speed.
  float factor = kTopOrBottomLever;
  if (std::abs(normal.y) < 0.5f) {
    const float slow = withBody ? kBodyLever : 1.0f;
    // A car without a simulation counts as standing, so a side hit gets the slow lever. Halfway
    // between the limits, at 13.33 m/s, a hit without a body gives 1 - 0.9 * 0.5 = 0.55.
    const float s = carSim ? std::abs(carSim->forwardSpeed) : 0.0f;
    if (s < kSlowSideHit)
      factor = slow;
    else if (s > kFastSideHit)
      factor = kFastLever;
    else
      factor = slow + (kFastLever - slow) * ((s - kSlowSideHit) / (kFastSideHit - kSlowSideHit));
  }
  const Vector3 position = getPosition();
  MovableBody::applyImpulse(impulse, position + (point - position) * factor, normal, withBody);
}

void Car::applyForce(const Vector3& force, const Vector3& point) {
  const Vector3 position = getPosition();
  Vector3 u = point - position;
  const float length = u.length();
  if (length > 0.0f) u = u / length;
  // Only a point more than about 45 degrees above the car's position is used as it is. Elsewhere
  // the force acts at the position itself, and so does one applied exactly there, where u stays
  // zero.
  rigidBody->addForceAtPoint(force, u.y < 0.7071f ? position : point);
}

void Car::setPosition(const Vector3& position) {
  MovableBody::setPosition(position);
  // The simulation's frame is refreshed after the body has its new position, not before, so that
  // it is worked out from the new one.
  if (carSim) carSim->updateFrame();
}

void Car::setPose(const Vector3& position, const Math::Matrix4& orientation) {
  MovableBody::setPose(position, orientation);
  if (carSim) carSim->updateFrame();
}

// The argument is ignored: without a simulation the body is put to sleep, and with one it is woken
// if it was asleep.
void Car::setSleeping(bool) {
  if (!carSim)
    MovableBody::setSleeping(true);
  else if (getSleeping())
    MovableBody::setSleeping(false);
}

// A step count of -1 holds until another call changes it. Otherwise the end is an absolute step:
// 600 steps asked for at step 1000 end when processInputs sees step 1600.
void Car::hold(int kind, int steps) {
  held = kind;
  if (steps == -1) {
    holdUntilStep = -1;
    if (kind == 0) SimData::raceTime = 0.0f;
  } else {
    holdUntilStep = SimData::stepCounter + steps;
  }
}

void Car::stepToRest() {
  if (config->enableGhost) return;
  const int kept = held;
  hold(2, -1);
  // The controls are applied here directly, no throttle and full brake, before the steps below are
  // run.
  if (carSim) carSim->applyControls(0, 0, 0, isHuman, 0, controlsFromWheel(), 0.0f, 1.0f, 0.0f, 0.0f);
  for (int i = 0; i < kRestSteps; ++i) {
    // This steps the whole collision system, so other bodies move as well, not just this car.
    CollisionSystem::step();
    CollisionSystem::updateGeometry();
  }
  // Puts back the earlier kind of hold; if that was 0, the race time is also set to zero.
  hold(kept, -1);
}

void Car::setActive(bool on) {
  if (on) {
    CollisionSystem::addBody(this);
  } else {
    // Loops that have been started keep their last level, so they are muted as the car leaves the
    // collision system.
    silenceSounds();
    CollisionSystem::removeBody(this);
  }
  setEnabled(on);
  active_ = on;
}
