/*
 * Runs one group of animations from a touch to its end. onTriggered passes a touch to fire, which
 * shows the targets, starts their interpolators and counts them in busy; onAnimationDone counts
 * them down again and may set a timer that ends in onHideTimer. While busy is not zero a touch
 * does nothing, so that counter ties the steps together. collectTargets has to fill the target
 * lists before the first touch, and reset makes the group ready to fire again.
 */
#include "game/AnimTrigger.h"

#include <cmath>

#include "console/ee/Random.h"
#include "game/AnimTriggers.h"
#include "game/Car.h"
#include "game/TestCar.h"
#include "lib/carsim/SimData.h"
#include "lib/scene/Interpolator.h"
#include "lib/scene/Movable.h"
#include "lib/scene/Static.h"
#include "lib/sound/Source.h"
#include "lib/util/TimerEvent.h"

namespace {

// A pure turn about the vertical axis by `angle` at `position` (rows of the
// local matrix are its axes).
void placeTurned(Sceno::Movable* movable, float angle, const Math::Vector3& position) {
  Math::Matrix4& m = movable->transformMatrix;
  // Starting from identity drops any tilt or scale the matrix had. Row 0 becomes (c, 0, -s) and
  // m[8] is s, so atan2(m[8], m[0]) gives the angle back.
  m = Math::Matrix4::identity;
  const float c = std::cos(angle), s = std::sin(angle);
  m.m[0] = c;
  m.m[10] = c;
  m.m[8] = s;
  m.m[2] = -s;
  m.m[12] = position.x;
  m.m[13] = position.y;
  m.m[14] = position.z;
  movable->updateWorldTransform(true, true, Sceno::Movable::kWholeTree);
}

}  // namespace

void AnimTrigger::addTrigger(Sceno::Trigger* trigger) {
  for (Sceno::Trigger* t : triggers)
    if (t == trigger) return;
  triggers.push_back(trigger);
}

void AnimTrigger::collectTargets(AnimTarget& target, Sceno::Movable* movable, bool hidden) {
  movable->setHidden(hidden);
  movable->setEnabled(!hidden);
  // A movable's own interpolators go in before its children's. fire and reset walk the list
  // backwards, so descendants come first there.
  for (Sceno::Interpolator* i : Sceno::Interpolator::getAll()) {
    if (!i->isMovableInterpolator() || static_cast<Sceno::MovableInterpolator*>(i)->getTarget() != movable) continue;
    target.interpolators.push_back(i);
    i->stop(true);
  }
  for (int c = 0; c < movable->getChildCount(); ++c) collectTargets(target, movable->getChild(c), false);
}

void AnimTrigger::hideTargets() {
  for (AnimTarget& t : targets) t.movable->setHidden(true);
}

void AnimTrigger::onTriggered(int, void* group, Sceno::Movable* toucher) {
  static_cast<AnimTrigger*>(group)->fire(toucher);
}

int AnimTrigger::fire(Sceno::Movable* toucher) {
  if (busy != 0) return busy;
  // The race's cars, the test cars among them, in construction order.
  MovableBody* car = nullptr;
  Car* raceCar = nullptr;
  TestCar* testCar = nullptr;
  if (toucher) {
    for (Car* c : Car::cars())
      if (!car && c->getMovable() == toucher) car = raceCar = c;
    for (TestCar* c : TestCar::all())
      if (!car && c->getMovable() == toucher) car = testCar = c;
  }
  Math::Vector3 away;
  if (car) {
    if (RigidBody* body = car->getRigidBody()) {
      away = -body->velocity.getUnit();
    } else {
      CachedVector v;
      v.set(car->getVelocity());
      away = -v.getUnit();
    }
  }

  for (AnimTarget& t : targets) {
    t.movable->setHidden(false);
    t.movable->setEnabled(true);
    for (std::size_t i = t.interpolators.size(); i > 0; --i) {
      Sceno::Interpolator* interpolator = t.interpolators[i - 1];
      interpolator->start(SimData::simTime);
      interpolator->setFinishCallback(&onAnimationDone, this);
      ++busy;
    }
  }
  // Targets without interpolators start nothing; the intact scenery then stays shown and the group
  // stays ready.
  if (busy == 0) return 0;

  for (Sceno::Static* s : hideStatics) s->setHidden(true);
  for (Sceno::Movable* m : hideMovables) m->setHidden(true);
  // A toucher that is not a car still starts the animations, but turns no piece and plays no
  // sound.
  if (!car) return 0;

  // Points a piece's local X axis along away, against the car's travel: away (0, 0, -1) gives
  // pi/2, and row 0 in placeTurned is then (0, 0, -1).
  const float heading = std::atan2(-away.z, away.x);
  for (AnimTarget& t : targets) {
    if (!t.alignToCar) continue;
    // rand() / 2^31 in [0, 1), exact in a double; drawn in simulation
    // order, so a replay turns the pieces alike.
    const double r = static_cast<double>(ee::rand()) / 2147483648.0;
    const double variance = static_cast<float>(AnimTriggers::maxRotationVariance);
    // With a variance of 15 degrees, r = 0 adds -15, r = 0.5 adds nothing and r near 1 adds almost
    // +15.
    const double angle = static_cast<double>(heading - t.angleOffset) + 2.0 * variance * (r - 0.5);
    placeTurned(t.movable, static_cast<float>(angle), t.savedPosition);
  }

  if (!sound) return 0;
  const Math::Vector3 at = car->getRigidBody() ? car->getRigidBody()->position : car->getPosition();
  sound->setPosition(at);
  // Once: the driver loops a voice played with a non-zero flag.
  sound->play(0);
  // The force feedback's one-shot kick.
  if (raceCar) raceCar->forceFeedbackKick = true;
  if (testCar) testCar->setImpact();
  return 1;
}

int AnimTrigger::onAnimationDone(Sceno::Interpolator*, void* data) {
  auto* group = static_cast<AnimTrigger*>(data);
  // With three interpolators busy goes 3, 2, 1, 0, and only the last completion sets the timer.
  // Without a positive delay busy stays 0 and the next touch fires the group again.
  if (--group->busy == 0 && group->hideDelay > 0.0f) {
    TimerEvent::addOneTime(&onHideTimer, group, group->hideDelay);
    // Keeps the group spent while the timer waits and after it has run, until reset clears busy.
    group->busy = 1;
  }
  return 0;
}

int32_t AnimTrigger::onHideTimer(void* data) {
  static_cast<AnimTrigger*>(data)->hideTargets();
  return 1;
}

void AnimTrigger::reset() {
  busy = 0;
  for (Sceno::Static* s : hideStatics) s->setHidden(false);
  for (Sceno::Movable* m : hideMovables) {
    m->setHidden(false);
    m->setEnabled(true);
  }
  for (AnimTarget& t : targets) {
    t.movable->setHidden(startHidden);
    t.movable->setEnabled(!startHidden);
    for (std::size_t i = t.interpolators.size(); i > 0; --i) {
      // Stopped without notification, since onAnimationDone would count busy down from the 0 set
      // above.
      t.interpolators[i - 1]->stop(false);
      t.interpolators[i - 1]->reset(false);
    }
    if (t.alignToCar) placeTurned(t.movable, t.savedYaw, t.savedPosition);
  }
}
