// Putting a car back on the track: the five reset modes, the search for a
// free place on the reset lines (grid slots, bookmarks, stepping back), the
// ground under the wheels and the automatic test for a lost car.
#include <algorithm>
#include <cmath>

#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/PadDriver.h"
#include "game/WorldGround.h"
#include "lib/Lumo/Collision.h"
#include "lib/carsim/CarSim.h"
#include "lib/carsim/SimData.h"
#include "lib/driving/Driver.h"
#include "lib/math/Matrix4.h"
#include "lib/scene/GridCell.h"
#include "lib/scene/World.h"
#include "lib/util/ErrorStream.h"
#include "lib/util/TimeBase.h"

using Math::Vector3;

namespace {

// Attempts along the reset line, a metre back each.
constexpr int kResetAttempts = 10;
// Steps a full reset lets the car settle on its suspension.
constexpr int kSettleSteps = 120;
constexpr float kGroundRay = 10.0f;
constexpr float kWorldLimit = 10000.0f;
constexpr float kUprightY = 0.4f;
constexpr float kRoofTime = 3.0f;
constexpr float kStuckTime = 1.0f;
constexpr float kStuckSpeed = 2.2222222f;  // 8 km/h
constexpr float kDegrees = 0.01745329f;

Math::Matrix3 headingRotation(float heading) {
  Math::Matrix3 m = Math::Matrix3::identity;
  m.setRotationY(Math::Angle(heading));
  return m;
}

// Forward (+x) turned onto dir in the ground plane.
Math::Matrix3 facing(const Vector3& dir) { return headingRotation(std::atan2(-dir.z, dir.x)); }

Math::Matrix4 withTranslation(const Math::Matrix3& r, const Vector3& t) {
  Math::Matrix4 m = Math::Matrix4::identity;
  m.setRotationTranslation(r, t);
  return m;
}

Vector3 turned(const Vector3& v, float radians) { return headingRotation(radians).transformVector(v); }

// Grid slot g (from 1): its rows behind the line, and whether it stands to
// the left.
bool gridRow(int g, float& row) {
  row = static_cast<float>((g + 1) / 2);
  const bool odd = (g - 1) % 2 == 1;
  if (odd && CarConfig::staggerGrid) row += CarConfig::gridStaggerOffset;
  return odd ? !CarConfig::gridPoleLeft : CarConfig::gridPoleLeft;
}

// The buffers of the resets' queries, kept from one reset to the next: after
// loading, memory that is handed out is never given back.
GroupCollisionData& groundQuery() {
  static GroupCollisionData query;
  return query;
}

Array<Line*>& resetLineList() {
  static Array<Line*> lines;
  return lines;
}

}  // namespace

Vector3 Car::gridSlot(const Vector3& start, float heading, int gridPosition) {
  if (gridPosition <= 0) return start;
  const float turn = heading + CarConfig::gridHeadingAdjustment * kDegrees;
  const Vector3 dir = turned(Vector3(1.0f, 0.0f, 0.0f), turn);
  const Vector3 side = turned(dir, 1.570796f);
  float row;
  const bool left = gridRow(gridPosition, row);
  Vector3 at = start - dir * (row * CarConfig::gridDistance);
  return left ? at + side * CarConfig::gridWidth : at - side * CarConfig::gridWidth;
}

bool Car::needsReset() {
  const Vector3 p = getPosition();
  if (std::abs(p.x) > kWorldLimit || std::abs(p.z) > kWorldLimit) return true;
  // Without a world (a car on an analytic ground) only the limits and the
  // roof count.
  if (const Sceno::World* world = Sceno::World::getWorld()) {
    const Sceno::GridCell* cell = world->getCell(p);
    if (!cell || p.y < cell->getBBox().min.y - CarConfig::resetHeight) return true;
  }
  const float upY = carSim ? carSim->up.y : 1.0f;
  if (upY >= kUprightY) {
    upsideDownTime = 0.0f;
    return false;
  }
  if (!hasContacts()) return false;
  upsideDownTime += SimData::stepTime;
  if (upsideDownTime > kRoofTime) return true;
  const bool noWheel = carSim && carSim->noWheelOnGround;
  const float speed = carSim ? std::abs(carSim->forwardSpeed) : 0.0f;
  return noWheel && upsideDownTime > kStuckTime && speed < kStuckSpeed;
}

void Car::reset(int mode) {
  if (mode == 2) {
    cameraTarget = Vector3();
    cameraHeading = 0.0f;
    resetPoint = Vector3();
    resetOrientation = Math::Matrix3::identity;
    inputs = previousInputs = CarControls();
    contacts.clear();
    lapDistance = raceDistance = startLapDistance = startRaceDistance = 0.0f;
    upsideDownTime = 0.0f;
    held = 0;
    holdUntilStep = -1;
    cameraSnapPending = uiPollPending = facesLineDirection = false;
    linePosition = racePosition = LinePosition();
    nearestLine = nullptr;
    nearestLineDistance = -1.0f;
    airbrakePosition = 0.0f;
    isHuman = humanAtStart;
  }
  resetPosition(mode);
  resetInputs();
  staggerIndex = 0;
  if (carSim) carSim->setAutomatic(!config->manualTransmission);
  if (driver) driver->reset(mode);
  if (padDriver) padDriver->reset(mode);
  if (mode == 2) {
    resetTrails();
    repairDamage();
    if (ghostCar) ghostCar->hideGhost();
    resetLapState();
    clearWheelParticles();
    if (carSim)
      for (int i = 0; i < kSettleSteps; ++i) carSim->step(0, movable);
  }
  surfaceType = 0;
  // The force feedback compares with nothing before the reset.
  lastFrictionImpulse = 0.0f;
  lastFrontWheelForces[0] = lastFrontWheelForces[1] = 0.0f;
  forceFeedbackKick = false;
  progressLost = true;
  cameraSnapPending = true;
}

void Car::resetPosition(int mode) {
  setSleeping(false);
  if (!carSim) {
    // A plain body stands on its grid slot of the placed pose, under the
    // heading it was placed with, and nowhere else.
    if (mode != 2) return;
    resetPoint = gridSlot(startPosition, startHeading, config->gridPosition);
    resetPoint.y = WorldGround::heightUnder(resetPoint.x, resetPoint.z) + kHalfExtents.y;
    resetOrientation = headingRotation(startHeading);
    body_.setHomePose(resetPoint, withTranslation(resetOrientation, Vector3()));
    MovableBody::reset(2);
    mapPosition = resetPoint;
    mapDirection = resetOrientation.transformVector(Vector3(1.0f, 0.0f, 0.0f));
    if (!active_) setEnabled(false);
    return;
  }
  auto startPose = [this] {
    resetPoint = startPosition;
    resetOrientation = headingRotation(startHeading);
  };
  if (mode == 2) {
    startPose();
    lapDistance = startLapDistance = raceDistance = startRaceDistance = 0.0f;
  } else if ((mode == 3 || mode == 4) && !bookmarks.empty()) {
    const int n = static_cast<int>(bookmarks.size());
    bookmarkIndex = mode == 3 ? (bookmarkIndex + 1 >= n ? 0 : bookmarkIndex + 1)
                              : (bookmarkIndex - 1 < 0 ? n - 1 : bookmarkIndex - 1);
    resetTime = TimeBase::seconds(TimeBase::now());
    LOG_MESSAGE(LOG_INFO0, (mode == 3 ? "NEXT_BOOKMARK_RESET at " : "PREV_BOOKMARK_RESET at ") << resetTime);
    resetPoint = bookmarks[static_cast<std::size_t>(bookmarkIndex)].position;
  } else {
    resetPoint = getPosition();
    resetOrientation = getRigidBody() ? getRigidBody()->orientation : Math::Matrix3::identity;
  }
  linePosition.clear();
  nearestLineDistance = -1.0f;
  nearestLine = nullptr;
  const Sceno::World* world = Sceno::World::getWorld();
  if (resetLines.empty() || !world) {
    if (!findGround(resetPoint, resetOrientation)) {
      startPose();
      findGround(resetPoint, resetOrientation);
    }
  } else {
    Array<Line*>& lines = resetLineList();
    lines.clear();
    for (Line* l : resetLines) lines.append(l);
    bool placed = false;
    for (int attempt = 0; attempt < kResetAttempts && !placed; ++attempt) {
      if (world->getNearestPointOnLines(resetPoint, lines, linePosition, true) < 0.0f) {
        startPose();
        findGround(resetPoint, resetOrientation);
        placed = true;
        break;
      }
      resetPoint = linePosition.point;
      Vector3 dir = linePosition.direction;
      dir.normalize();
      if (mode == 2 && CarConfig::gridHeadingAdjustment != 0.0f)
        dir = turned(dir, CarConfig::gridHeadingAdjustment * kDegrees);
      facesLineDirection = !reverseTrack;
      if (!reverseTrack) dir = -dir;
      if (mode == 2 && config->gridPosition > 0) {
        float row;
        const bool left = gridRow(config->gridPosition, row);
        resetPoint -= dir * (row * CarConfig::gridDistance);
        raceDistance = startRaceDistance = -row * CarConfig::gridDistance;
        lapDistance = startLapDistance = lapLength - row * CarConfig::gridDistance;
        const Vector3 side = turned(dir, 1.570796f);
        if (left)
          resetPoint += side * CarConfig::gridWidth;
        else
          resetPoint -= side * CarConfig::gridWidth;
      }
      if (mode == 1) dir = -dir;
      resetOrientation = facing(dir);
      if (findGround(resetPoint, resetOrientation) || mode == 2)
        placed = true;
      else
        resetPoint -= dir;
    }
    if (!placed) {
      startPose();
      findGround(resetPoint, resetOrientation);
    }
  }
  carSim->setTransform(resetPoint, withTranslation(resetOrientation, Vector3()));
  upsideDownTime = 0.0f;
  carSim->reset();
  MovableBody::reset(2);
  if (!active_) setEnabled(false);
  mapPosition = resetPoint;
  mapDirection = resetOrientation.transformVector(Vector3(1.0f, 0.0f, 0.0f));
  cameraTarget = resetPoint;
}

bool Car::findGround(Vector3& position, const Math::Matrix3& orientation) const {
  Sceno::World* world = Sceno::World::getWorld();
  if (!world || !carSim) return false;
  Vector3 at[kWheels];
  float lift[kWheels];
  for (int w = 0; w < kWheels; ++w) {
    // The wheel's rest point (its suspension at rest length), so that the
    // car lands at the same height whatever its suspension did before.
    const Wheel& wheel = carSim->wheels[w];
    const Suspension& s = wheel.suspensionState;
    const Vector3 rest = s.attachPoint - Vector3(0.0f, s.config.l0, 0.0f);
    at[w] = position + orientation.transformVector(rest);
    lift[w] = wheel.r - rest.y;
  }
  // Down from a metre above each wheel (the highest ground wins), else up
  // from a metre below (the lowest hit from there wins).
  for (const float from : {1.0f, -1.0f}) {
    GroupCollisionData& q = groundQuery();
    q.maxCollisionType = 2;
    q.reset();
    q.resize(kWheels);
    for (const Vector3& p : at) q.update(p + Vector3(0.0f, from, 0.0f), Vector3(0.0f, -from, 0.0f), kGroundRay);
    world->collide(q);
    int best = -1;
    bool all = true;
    for (int w = 0; w < kWheels; ++w) {
      const CollisionData& r = q.collisionDataList[w];
      if (r.hitDistance < 0.0f) {
        all = false;
        break;
      }
      const float bestDistance = best < 0 ? 0.0f : q.collisionDataList[best].hitDistance;
      if (best < 0 || (from > 0.0f ? r.hitDistance < bestDistance : r.hitDistance > bestDistance)) best = w;
    }
    const float y = all ? q.collisionDataList[best].hitPoint.y + lift[best] : 0.0f;
    if (all) {
      position.y = y;
      return true;
    }
  }
  return false;
}
