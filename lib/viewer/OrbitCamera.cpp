/*
 * Keeps a camera on an orbit described by target, heading, pitch and distance. Most setters change
 * part of that state and then derive the orientation and the eye from it; setPosition() and
 * setFromEye() go the other way and derive the target from a given eye. updateControls() feeds
 * stick movement through the same setters, scaled by the time step. The orientation must be set
 * before the eye or target is worked out, because both use getDirection().
 */
#include "lib/viewer/OrbitCamera.h"

#include <cmath>

#include "lib/input/InputFunctions.h"
#include "lib/input/UI.h"
#include "lib/math/Quaternion.h"
#include "lib/sound/Listener.h"

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kDegree = 0.0174532924f;
// Degrees per second per unit of stick travel.
constexpr float kYawRate = 20.0f;

// Left and up count as positive, and opposite inputs cancel out.
void stickOf(const UI& input, float& x, float& y) {
  x = input.value(UI_MAIN_ANALOG_LEFT) - input.value(UI_MAIN_ANALOG_RIGHT);
  y = input.value(UI_MAIN_ANALOG_UP) - input.value(UI_MAIN_ANALOG_DOWN);
}

}  // namespace

// Starts with a heading of -90 degrees, which looks along +X, and a pitch of 30 degrees downwards.
OrbitCamera::OrbitCamera() : heading(-kHalfPi), pitch(-0.5235988f) { recompute(); }

void OrbitCamera::setInput(UI* ui) {
  input = ui;
  setFarClipping(1000.0f);
  recompute();
  showCursor = 0;
  steering = 0;
}

void OrbitCamera::enableListener(int on) { listener = on ? new Sound::Listener(1) : nullptr; }

void OrbitCamera::updateListener() {
  if (!listener || !listener->enabled) return;
  listener->setPosition(getPosition());
  listener->setSide(getRight());
}

void OrbitCamera::setTarget(const Math::Vector3& t) {
  target = t;
  recompute();
}

void OrbitCamera::setDistance(float d) {
  distance = d;
  recompute();
}

void OrbitCamera::setHeading(const Math::Angle& h) {
  heading = h;
  recompute();
}

void OrbitCamera::setPitch(const Math::Angle& p) {
  pitch = p;
  recompute();
}

void OrbitCamera::setAngles(const Math::Angle& h, const Math::Angle& p) {
  heading = h;
  pitch = p;
  recompute();
}

// Heading 0 looks along -Z: d = (0, 0, -1) gives atan2(1, 0) - 90 degrees = 0, and d = (1, 0, 0)
// gives -90 degrees. Only ratios matter, so d need not have unit length. A vertical d carries no
// heading of its own; with x and z at +0 it comes out as -90 degrees.
void OrbitCamera::anglesOf(const Math::Vector3& d, Math::Angle& h, Math::Angle& p) {
  h = Math::Angle(std::atan2(-d.z, d.x) - kHalfPi);
  p = Math::Angle(std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)));
}

void OrbitCamera::setDirection(const Math::Vector3& d) {
  anglesOf(d, heading, pitch);
  recompute();
}

void OrbitCamera::copyFrom(OrbitCamera& other) {
  setDirection(other.getDirection());
  distance = other.distance;
  target = other.target;
  // setDirection() has already recomputed, but with the old target and distance, so the eye must
  // be derived again.
  recompute();
}

void OrbitCamera::setPosition(const Math::Vector3& eye) {
  Camera::setPosition(eye);
  target = eye + getDirection() * distance;
}

void OrbitCamera::orient() {
  Math::Quaternion yaw, tilt, q;
  yaw.fromAxisAngle(Math::Vector3(0.0f, 1.0f, 0.0f), heading);
  tilt.fromAxisAngle(Math::Vector3(1.0f, 0.0f, 0.0f), pitch);
  // The order matters: with the yaw on the left, a turned camera still tilts about its own X axis
  // and not the world's.
  Math::Quaternion::multiply(q, yaw, tilt);
  setOrientation(q);
}

void OrbitCamera::setFromDirection(const Math::Vector3& t, const Math::Vector3& direction, const Math::Angle& fov_,
                                   float d) {
  target = t;
  distance = d;
  anglesOf(direction, heading, pitch);
  setFov(fov_);
  orient();
  // The direction is read back from the orientation and not taken from the argument, whose length
  // would otherwise scale the distance.
  Camera::setPosition(target - getDirection() * distance);
}

void OrbitCamera::setOrbit(const Math::Vector3& t, const Math::Angle& h, const Math::Angle& p,
                           const Math::Angle& fov_, float d) {
  target = t;
  heading = h;
  pitch = p;
  distance = d;
  setFov(fov_);
  orient();
  Camera::setPosition(target - getDirection() * distance);
}

void OrbitCamera::setFromEye(const Math::Vector3& eye, const Math::Angle& h, const Math::Angle& p,
                             const Math::Angle& fov_) {
  Camera::setPosition(eye);
  heading = h;
  pitch = p;
  setFov(fov_);
  orient();
  // The distance is not a parameter here; the one already stored decides how far ahead the target
  // lies.
  target = eye + getDirection() * distance;
}

void OrbitCamera::recompute() {
  orient();
  // The base class is called by name because this class's own setPosition() would move the target
  // along with the eye. With the target at the origin, heading and pitch 0 and distance 10, the
  // eye lands at (0, 0, 10).
  Camera::setPosition(target - getDirection() * distance);
}

void OrbitCamera::updateControls(float dt) {
  steering = 0;
  if (!input) return;
  float x, y;
  stickOf(*input, x, y);
  stick[0] = x;
  stick[1] = y;
  if (input->isDown(UI_CAMERA_YAW)) {
    steering = 1;
    // The frame of the press only records the stick, so the camera does not jump if the stick is
    // already off centre. The other three buttons work the same way.
    if (input->pressed(UI_CAMERA_YAW)) {
      yawReference[0] = x;
      yawReference[1] = y;
    } else {
      // The offset sets a speed: a stick held 0.5 to the right of the reference gives dx = -0.5
      // and turns the heading by +10 degrees per second.
      const float dx = x - yawReference[0], dy = y - yawReference[1];
      if (dx != 0.0f || dy != 0.0f)
        setAngles(Math::Angle(heading + -dx * kYawRate * kDegree * dt),
                  Math::Angle(pitch - dy * kYawRate * kDegree * dt));
    }
  }
  // Zooming multiplies the distance, so it feels alike near and far: an offset of 0.5 over 0.02
  // seconds scales it by 1.01.
  if (input->isDown(UI_CAMERA_ZOOM)) {
    steering = 1;
    if (input->pressed(UI_CAMERA_ZOOM))
      zoomReference = y;
    else
      setDistance(distance * ((y - zoomReference) * dt + 1.0f));
  }
  if (input->isDown(UI_CAMERA_PAN)) {
    steering = 1;
    if (input->pressed(UI_CAMERA_PAN)) {
      panReference[0] = -x;
      panReference[1] = y;
    } else {
      // The move is scaled by the distance, so the picture slides at a similar rate at any zoom.
      // At distance 10, an offset of 1 over 0.02 seconds shifts the target by 0.2.
      const float px = -x - panReference[0], py = y - panReference[1];
      if (px != 0.0f || py != 0.0f) setTarget(target - (getUp() * py + getRight() * px) * (distance * dt));
    }
  }
  if (input->isDown(UI_CAMERA_FOV)) {
    steering = 1;
    if (input->pressed(UI_CAMERA_FOV)) {
      fovReference = y;
    } else {
      const float d = y - fovReference;
      // Scales the tangent of the half angle, that is the width of the view, and not the angle
      // itself. From 90 degrees, d = 1 over 0.1 seconds gives 2 * atan(0.9), about 84 degrees.
      if (d != 0.0f) setFov(Math::Angle(2.0f * std::atan(std::tan(fov * 0.5f) * (1.0f - d * dt))));
    }
  }
}

void OrbitCamera::saveFov() {
  savedHeading = heading;
  savedPitch = pitch;
  savedDistance = distance;
  Camera::saveFov();
}

// The target is not among the saved values, so the eye is placed around the target of the moment.
void OrbitCamera::restoreFov() {
  Camera::restoreFov();
  heading = Math::Angle(savedHeading);
  pitch = Math::Angle(savedPitch);
  distance = savedDistance;
  recompute();
}
