/*
 * Runs a car of the race: each step takes controls from a driver or from a recorded stream,
 * optionally records them, passes them to the car simulation and advances it. Events are stamped
 * with the shared step counter, so a playback fits its recording only if the counter runs through
 * the same numbers. The cars enter a common list when constructed and leave it when destroyed.
 */
#include "game/TestCar.h"

#include <algorithm>
#include <cstdio>

#include "game/CarConfig.h"
#include "game/CollisionSystem.h"
#include "game/Contact.h"
#include "console/ee/Console.h"
#include "lib/carsim/SimData.h"

namespace {

rt::vector<TestCar*>& carList() {
  // Never deleted, so cars destroyed during program exit still find the list.
  static rt::vector<TestCar*>* list = new rt::vector<TestCar*>;
  return *list;
}

}  // namespace


TestCar::TestCar(int index, bool humanDriven)
    : phase_(index, 1, humanDriven ? 1 : 0),
      sim_(&phase_, &body_),
      humanDriven_(humanDriven),
      index_(index),
      replay_(CarConfig::maxReplaySize) {
  carList().push_back(this);
}

TestCar::~TestCar() {
  rt::vector<TestCar*>& list = carList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

const rt::vector<TestCar*>& TestCar::all() { return carList(); }

void TestCar::humanPositions(rt::vector<Math::Vector3>& positions) {
  for (TestCar* car : carList())
    if (car->humanDriven_) positions.push_back(car->getPosition());
}

void TestCar::init(const char* configName, Sceno::Movable* node, const Math::Vector3& halfExtents,
                   const Math::Vector3& position, const Math::Matrix4& orientation) {
  sim_.ground = &ground_;
  sim_.init(configName);
  sim_.setTransform(position, orientation);
  sim_.reset();
  Math::OrientedBox box(Math::Vector3(), Math::Matrix4::identity, halfExtents);
  MovableBody::init(&phase_, &body_, node, box, false, true);
  body_.updateDerived();
  setCollisionCallback(&TestCar::onContact, this, nullptr);
  CollisionSystem::addBody(this);
  setSleeping(false);
}

void TestCar::setSleeping(bool sleep) {
  // A request to sleep is dropped without effect.
  if (!sleep) MovableBody::setSleeping(false);
}

void TestCar::reset(int mode) {
  MovableBody::reset(mode);
  // Other modes reset only the base body; the simulation and the impact flag are left alone.
  if (mode != 2) return;
  sim_.reset();
  impact_ = 0;
  setSleeping(false);
}

// The order of the sum matters: float addition rounds at each step and playback compares the
// result exactly.
float TestCar::syncValue() const { return body_.position.x + body_.position.y + body_.position.z; }

void TestCar::startRecording() {
  replay_.clear();
  replay_.add(0, Replay::START);
  controls_ = CarControls();
  // The copy starts at rest as well, so the first step records just what differs from rest.
  recorded_ = CarControls();
  mode_ = Mode::kRecord;
  stopped_ = false;
}

void TestCar::startPlayback(bool humanInput) {
  replay_.rewind();
  controls_ = CarControls();
  humanInput_ = humanInput;
  mode_ = Mode::kPlay;
  stopped_ = false;
}

void TestCar::stop(bool addEnd, int32_t step) {
  // Once stopped, a second call adds no second END.
  if (addEnd && mode_ == Mode::kRecord && !stopped_) replay_.add(step, Replay::END);
  controls_ = CarControls();
  controls_.brake = 1.0f;
  stopped_ = true;
}

void TestCar::record(int32_t step) {
  // Falls on steps 599, 1199 and so on. It is taken before the simulation moves the car, the same
  // point at which play compares it.
  if (step % 600 == 599) replay_.addValue(step, Replay::SYNC, syncValue());
  const CarControls& c = controls_;
  CarControls& was = recorded_;
  if (c.throttle != was.throttle) replay_.addValue(step, Replay::THROTTLE, c.throttle);
  if (c.brake != was.brake) replay_.addValue(step, Replay::BRAKE, c.brake);
  // Flags are compared as zero or not zero, so a change from 1 to 2 writes nothing.
  if ((c.handbrake != 0) != (was.handbrake != 0))
    replay_.addValue(step, Replay::HANDBRAKE, c.handbrake != 0 ? 1.0f : 0.0f);
  if ((c.wheelInput != 0) != (was.wheelInput != 0))
    replay_.addValue(step, Replay::DIRECT_STEERING, c.wheelInput ? 1.0f : 0.0f);
  if (c.steering != was.steering) replay_.addValue(step, Replay::STEERING, c.steering);
  if ((c.reverse != 0) != (was.reverse != 0)) replay_.add(step, c.reverse ? Replay::REVERSE_ON : Replay::REVERSE_OFF);
  // Shift and reset last one step, so they are written whenever set instead of being compared with
  // the previous step.
  if (c.shift) replay_.add(step, c.shift > 0 ? Replay::SHIFT_UP : Replay::SHIFT_DOWN);
  if (c.reset) replay_.addValue(step, Replay::RESET, 0.0f);
  was = c;
}

void TestCar::play(int32_t step) {
  int32_t at = 0, kind = 0;
  float value = 0.0f;
  while (!stopped_ && !replay_.atEnd()) {
    replay_.peek(at, kind, value);
    // Peeking leaves a future event in the stream. At step 120, events for 118 and 120 are applied
    // and one for 121 waits.
    if (at > step) break;
    replay_.read(at, kind, value);
    switch (kind) {
      case Replay::STEERING: controls_.steering = value; break;
      case Replay::DIRECT_STEERING: controls_.wheelInput = value != 0.0f; break;
      case Replay::THROTTLE: controls_.throttle = value; break;
      case Replay::BRAKE: controls_.brake = value; break;
      case Replay::HANDBRAKE: controls_.handbrake = value != 0.0f ? 1 : 0; break;
      case Replay::REVERSE_OFF: controls_.reverse = 0; break;
      case Replay::REVERSE_ON: controls_.reverse = 1; break;
      case Replay::SHIFT_UP: controls_.shift = 1; break;
      case Replay::SHIFT_DOWN: controls_.shift = -1; break;
      case Replay::RESET: controls_.reset = 1; break;
      case Replay::SYNC:
        // A check read later than its own step is passed over, since the car has moved on by then.
        if (at == step && value != syncValue()) {
          char text[160];
          std::snprintf(text, sizeof text, "replay: car %d fails its check at step %d (%.9g, recorded %.9g); stopped\n",
                        static_cast<int>(index_), static_cast<int>(step), static_cast<double>(syncValue()),
                        static_cast<double>(value));
          ee::consoleOut() << text;
          stop(false, step);
        }
        break;
      case Replay::END: stop(false, step); break;
      default: break;
    }
  }
}

void TestCar::step() {
  if (isEnabled()) {
    const int32_t now = SimData::stepCounter;
    // Cleared each step, so one shift or reset event acts once.
    controls_.shift = 0;
    controls_.reset = 0;
    const bool playing = mode_ == Mode::kPlay;
    if (playing)
      play(now);
    else if (driver_ && !stopped_)
      driver_(controls_, sim_, SimData::raceTime);
    // Recorded after the driver has filled the controls and before a reset moves the car, so the
    // stream holds what this step uses and its check sees the place before the reset.
    if (mode_ == Mode::kRecord && !stopped_) record(now);
    // A reset request puts the car back home at rest.
    if (controls_.reset) reset(2);
    // A stopped car still gets its controls, which is how the full brake set by stop reaches the
    // simulation.
    if (driver_ || playing || stopped_) controls_.apply(sim_, humanInput_ ? 1 : 0);
    sim_.step(humanDriven_ ? 1 : 0, movable);
  }
  // Done for a disabled car too.
  updateBroadPhase();
}

bool TestCar::takeImpact() {
  const bool was = impact_ != 0;
  impact_ = 0;
  return was;
}

void TestCar::onContact(void* owner, void*, const Contact& contact) {
  // Contacts without a second body leave the flag unchanged.
  if (contact.bodyB) static_cast<TestCar*>(owner)->impact_ = 1;
}
