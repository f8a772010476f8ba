/*
 * Adapts a race car to the interface through which the player and its cameras read it. Most
 * methods read the wrapped car's state at the time of the call, so there is no cached copy to
 * refresh; a few write back, such as the volume, the drag override and the flags for lap and
 * split. The link holds the car by reference, so the car must outlive it. Simulation, rigid body
 * and scene node may be absent, and the getters that use them then return a fallback.
 */
#include "game/RaceCarLink.h"

#include <cmath>

#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/FollowCamera.h"
#include "game/SectionProperties.h"
#include "game/WorldGround.h"
#include "lib/carsim/CarSim.h"
#include "lib/carsim/RigidBody.h"
#include "lib/scene/Movable.h"
#include "lib/viewer/Viewer.h"

Math::Vector3 RaceCarLink::bodyPosition() const { return car_.getPosition(); }

Math::Quaternion RaceCarLink::bodyOrientation() const {
  const RigidBody* body = car_.getRigidBody();
  return body ? body->quaternion : Math::Quaternion();
}

float RaceCarLink::forwardSpeed() const { return car_.carSim ? car_.carSim->forwardSpeed : 0.0f; }

const rt::vector<float>& RaceCarLink::inCarXOffset() const { return car_.config->inCarXOffset; }
const rt::vector<float>& RaceCarLink::inCarHeightOffset() const { return car_.config->inCarHeightOffset; }

// The follow point is the car's camera target; the heading that of the
// body's side axis.
void RaceCarLink::attachCamera(FollowCamera* camera, const Math::Quaternion& shake, int32_t paused, bool snap) {
  // An unrotated body, or none, leaves the side axis at (0, 0, 1), so the heading is atan2(1, 0),
  // about 1.57.
  Math::Vector3 side(0.0f, 0.0f, 1.0f);
  if (const RigidBody* body = car_.getRigidBody()) body->transform.transformVector(side);
  const float heading = std::atan2(side.z, side.x);
  camera->update(car_.cameraTarget, heading, paused, snap);
  // Comes after update so that the shake is applied to this frame's camera.
  camera->applyOrientation(shake);
}

// Can still be null when the car has neither; worldTransform checks for that.
Sceno::Movable* RaceCarLink::node() const { return car_.getMovable() ? car_.getMovable() : car_.root; }
MovableBody* RaceCarLink::body() const { return &car_; }
const CarConfig& RaceCarLink::config() const { return *car_.config; }
float RaceCarLink::redlineRpm() const { return car_.carSim ? car_.carSim->engine.maxRPM : car_.config->maxRPMs; }
bool RaceCarLink::playingBack() const { return car_.replayMode == 1; }
bool RaceCarLink::ghostCar() const { return car_.config->enableGhost; }
bool RaceCarLink::hasFinished() const { return car_.finished; }
bool RaceCarLink::humanDriven() const { return car_.config->isHumanDriven(); }
int32_t RaceCarLink::lapIndex() const { return car_.lap; }
const rt::vector<float>& RaceCarLink::cumulativeTimes() const { return car_.lapTimes; }
float RaceCarLink::raceTime() const { return car_.raceTime; }
int32_t RaceCarLink::place() const { return car_.place; }
void RaceCarLink::updateGhostFade(const Math::Vector3& cameraPosition) { car_.updateGhostFade(cameraPosition); }
// fillHud copies gapValid into splitDisplay, so clearing it ends the display from the next frame
// filled.
void RaceCarLink::endSplitDisplay() { car_.gapValid = false; }
bool RaceCarLink::onShortcut() const { return car_.onShortcut; }

// Reading consumes the flag: a completed lap is reported to one caller only, and a second call in
// the same frame gets false.
bool RaceCarLink::takeLapCompleted() {
  const bool was = car_.lapCompleted;
  car_.lapCompleted = false;
  return was;
}

Line* RaceCarLink::nearestLine() const { return car_.nearestLine; }
float RaceCarLink::lineDistance() const { return car_.linePosition.distance; }

float RaceCarLink::lateralOffset() const { return car_.lateralOffset; }

void RaceCarLink::opponents(rt::vector<HudOpponent>& out) const {
  out.clear();
  for (const Car* other : Car::cars()) {
    if (other == &car_ || !other->isActive() || other->config->enableGhost) continue;
    // The distance is positive for a car behind and negative for one ahead: at 500 against 480 it
    // is 20, against 520 it is -20.
    out.push_back({car_.raceDistance - other->raceDistance, other->lateralOffset});
  }
}

Math::Matrix4 RaceCarLink::worldTransform() const {
  const Sceno::Movable* n = node();
  return n ? n->worldMatrix : Math::Matrix4::identity;
}

const SectionProperties* RaceCarLink::section() const {
  const int32_t type = car_.surfaceType;
  // The type is checked against both ends before it indexes the table. Null makes updateRain emit
  // neither drops nor splashes.
  if (!Car::world.sections || type < 0 || type >= kSectionTypes) return nullptr;
  return Car::world.sections[type];
}

bool RaceCarLink::groundHeight(float& height) const {
  // A zero normal has a dot product of 0 with itself and is taken as no ground found; height is
  // then left untouched, so callers must look at the result first.
  if (!car_.carSim || car_.carSim->groundNormal.dot(car_.carSim->groundNormal) == 0.0f) return false;
  const Math::Vector3 p = car_.getPosition();
  height = WorldGround::heightUnder(p.x, p.z);
  return true;
}

Math::Vector3 RaceCarLink::velocity() const {
  if (!car_.carSim) return Math::Vector3(0.0f, 0.0f, 0.0f);
  return car_.carSim->getVelocity().value;
}

void RaceCarLink::setInCarView(bool hidden, bool inCar) { car_.setInCarView(hidden, inCar); }

void RaceCarLink::setVolumeScale(float scale) { car_.soundVolumeScale = scale; }

void RaceCarLink::fillHud(HudFrame& f) const {
  f.forwardSpeed = forwardSpeed();
  // Without a simulation gear and rpm keep the values the frame came with.
  if (car_.carSim) {
    f.gear = car_.carSim->engine.gear;
    f.rpm = car_.carSim->engine.rpm;
  }
  f.lapIndex = lapIndex();
  f.place = place();
  f.raceTime = raceTime();
  f.cumulativeTimes = car_.lapTimes;
  f.ghostLapTime = car_.bestGhostLap;
  f.ghostBufferFull = car_.ghostRecorder && car_.ghostRecorder->full;
  f.splitDisplay = car_.gapValid;
  f.splitDifference = car_.gap;
  f.splitTime = car_.gapTime;
  f.ghostCar = ghostCar();
  f.finished = hasFinished();
  f.recordingGhost = car_.ghostRecording;
  f.wrongWay = car_.wrongWay;
}

void RaceCarLink::setDragOverride(float cx) {
  // The value is dropped when there is no simulation, so it has to be set after that exists.
  if (car_.carSim) car_.carSim->dragCoefficientOverride = cx;
}

UI* RaceCarLink::controllerOf(PlayerCar* car) {
  // Accepts a null car as well as a link without a race car; initWith stores the null, and the
  // button tests then read false.
  Car* c = car ? car->raceCar() : nullptr;
  return c ? c->ui : nullptr;
}

void RaceCarLink::registerPreRender(PlayerCar* car, Viewer& viewer) {
  Car* c = car ? car->raceCar() : nullptr;
  if (c && c->hasDynamicReflection && c->dynaRefTexture) viewer.addPreRenderMovable(c->root, c->dynaRefTexture);
}
