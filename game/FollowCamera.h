// The chase camera: an orbit camera whose heading, pitch and distance (the
// values OrbitCamera holds, set by the camera setting) are targets. Each
// physics step the car hands it the point it follows and its heading; the
// camera turns towards that heading at a fixed rate, takes pitch changes at
// once or over a transition begun by copyFrom, pulls in when the world blocks
// the view behind it and rises over the car when pressed close against it.
// Time is the simulation's (SimData::simTime), so replays film the same.
//
// The actual angles and distance are currentHeading, currentPitch and
// currentDistance; dir(h, p) = (-sin h cos p, -sin p, cos h cos p) points from
// the look-at point to the eye. update places target and eye; the orientation
// is set only by applyOrientation.
#pragma once

#include <cstdint>

#include "lib/math/Quaternion.h"
#include "lib/math/Vector3.h"
#include "lib/viewer/OrbitCamera.h"

class GroupCollisionData;

class FollowCamera : public OrbitCamera {
 public:
  FollowCamera();
  ~FollowCamera() override;

  // followed: the point to look at (before heightOffset); heading: the car's
  // heading in radians. paused without snap keeps angles, distance and
  // look-at point. snap jumps to the targets.
  void update(const Math::Vector3& followed, const float& heading, int32_t paused, bool snap);
  // Orientation: about Y by -currentHeading, about X by currentPitch, then shake.
  void applyOrientation(const Math::Quaternion& shake);
  // Takes the other's look-at point, angles and distance; over the next
  // `length` seconds of simulation the pitch blends into this camera's own.
  void copyFrom(FollowCamera& other, float length);
  using OrbitCamera::copyFrom;

  void apply(Lumo::RenderState& rs) override;
  void saveFov() override;
  // The base restore, then the next update jumps.
  void restoreFov() override;

  void setSmoothingEnabled(bool on) { smoothingEnabled = on; }
  static void setCollisionsEnabled(int32_t on) { collisionsEnabled = on; }
  static int32_t getCollisionsEnabled() { return collisionsEnabled; }
  float getHeightOffset() const { return heightOffset; }
  void setHeightOffset(float offset, float maxOffset) {
    heightOffset = offset;
    maxHeightOffset = maxOffset;
  }
  void setRotationSpeed(int32_t speed) { rotationSpeed = speed; }

  float getCurrentHeading() const { return currentHeading; }
  float getCurrentPitch() const { return currentPitch; }
  float getCurrentDistance() const { return currentDistance; }
  const Math::Vector3& getSmoothTarget() const { return smoothTarget; }

  // The camera's look-at to eye direction for heading h and pitch p.
  static Math::Vector3 dir(float h, float p);
  // The four obstruction rays of the last update (records 0 to 3).
  static GroupCollisionData& rays();

 private:
  // The obstruction test: pulls currentDistance in or lets it out; may lift
  // the look-at point and lower the pitch p.
  void obstruct(const Math::Vector3& followed, float h, float& p, float r);

  // Whether the follow cameras test the world and clamp their pitch.
  static int32_t collisionsEnabled;

  int32_t rotationSpeed = 0;
  float heightOffset = 0.0f;
  float maxHeightOffset = 0.0f;
  Math::Vector3 smoothTarget;
  float currentHeading = 0.0f;
  float currentPitch = 0.0f;
  float currentDistance = 0.0f;
  float lastTime = 0.0f;
  float transitionEnd = 0.0f;
  float transitionLength = 0.0f;
  bool smoothingEnabled = true;
  bool snapPending = true;
};
