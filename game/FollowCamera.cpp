#include "game/FollowCamera.h"

#include <algorithm>
#include <cmath>

#include "lib/Lumo/Collision.h"
#include "lib/Lumo/RenderState.h"
#include "lib/carsim/SimData.h"
#include "lib/scene/World.h"

using Math::Vector3;

int32_t FollowCamera::collisionsEnabled = 1;

namespace {

constexpr float kPi = 3.141593f;
constexpr float kTwoPi = 6.283185f;
constexpr float kQuarterTurn = 1.570796f;
constexpr float kDegree = 0.01745329f;
// The pitch limits while the camera collides: level down to 80 degrees below.
constexpr float kLowestPitch = -1.3962634f;
// The rays start this far out from the look-at point.
constexpr float kRayStart = 1.0f;
// Within this horizontal distance of the car (or the setting's distance when
// shorter) an obstructed camera rises over it.
constexpr float kRiseDistance = 5.0f;
constexpr float kRisePitch = 45.0f * kDegree;
// Margin round the camera's frame in the obstruction test.
constexpr float kFrameMargin = 0.1f;
// Geometry up to this level blocks the view; the camera fires no triggers.
constexpr int32_t kMaxCollisionType = 2;

}  // namespace

FollowCamera::FollowCamera() = default;
FollowCamera::~FollowCamera() = default;

Vector3 FollowCamera::dir(float h, float p) {
  const float cp = std::cos(p);
  return Vector3(-std::sin(h) * cp, -std::sin(p), std::cos(h) * cp);
}

GroupCollisionData& FollowCamera::rays() {
  static GroupCollisionData group;
  return group;
}

void FollowCamera::update(const Vector3& followed, const float& carHeading, int32_t paused, bool snap) {
  float dt = SimData::simTime - lastTime;
  if (dt == 0.0f) dt = SimData::stepTime;
  lastTime = SimData::simTime;
  if (collisionsEnabled) pitch = Math::Angle(std::clamp(static_cast<float>(pitch), kLowestPitch, 0.0f));

  float h = currentHeading;
  float p = currentPitch;
  if (!paused || snap) {
    const float wantedHeading = carHeading + heading + kQuarterTurn;
    const Vector3 wantedTarget = followed + Vector3(0.0f, heightOffset, 0.0f);
    if (snap || snapPending || !smoothingEnabled) {
      smoothTarget = wantedTarget;
      currentPitch = pitch;
      currentHeading = wantedHeading;
      currentDistance = distance;
      Camera::setPosition(wantedTarget + dir(wantedHeading, pitch) * distance);
      snapPending = false;
    }
    // k blends the pitch over a transition; r stands in for dt in the distance rates.
    float k = 1.0f, r = dt;
    if (transitionLength > 0.0f) {
      const float left = transitionEnd - SimData::simTime;
      if (left < 0.0f) {
        transitionLength = 0.0f;
      } else {
        k = 1.0f - left / transitionLength;
        r = k;
      }
    }
    smoothTarget = wantedTarget;

    float d = wantedHeading - currentHeading;
    while (d < -kPi) d += kTwoPi;
    while (d > kPi) d -= kTwoPi;
    // Constants of the heading smoothing: the least turn not taken whole and
    // the rate, 4 pi per second per half turn of error.
    static const float minimumTurn = 0.0017453292f;
    static const float turnRate = 12.566371f;
    static const float halfTurn = 3.141593f;
    if (std::fabs(d) > minimumTurn) d = (d < 0.0f ? -1.0f : 1.0f) * turnRate * dt * std::fabs(d) / halfTurn;
    h = currentHeading + d;
    p = currentPitch + (pitch - currentPitch) * k;

    if (paused || !collisionsEnabled)
      currentDistance = distance;
    else
      obstruct(followed, h, p, r);
  }

  target = smoothTarget;
  Camera::setPosition(smoothTarget + dir(h, p) * currentDistance);
  if (h > kTwoPi) h -= kTwoPi;
  if (h < -kTwoPi) h += kTwoPi;
  currentHeading = h;
  currentPitch = p;
}

void FollowCamera::obstruct(const Vector3& followed, float h, float& p, float r) {
  const float s = distance;
  const float e = std::min(s, kRayStart);
  Vector3 d = dir(h, p);
  const Vector3 start = smoothTarget + d * e;
  const Vector3 wanted = start + d * (s - e);
  const Vector3 right = Math::cross(d, Vector3(0.0f, 1.0f, 0.0f));
  const Vector3 up = Math::cross(right, d);
  const float w = frustumWidth * 0.5f + kFrameMargin;
  const float v = frustumHeight * 0.5f + kFrameMargin;
  const Vector3 corners[4] = {wanted + right * w + up * v, wanted + right * w - up * v,
                              wanted - right * w + up * v, wanted - right * w - up * v};
  GroupCollisionData& group = rays();
  group.reset();
  group.maxCollisionType = kMaxCollisionType;
  group.notifyTriggers = 0;
  group.resize(4);
  for (const Vector3& corner : corners) {
    Vector3 along = corner - start;
    const float length = along.length();
    along.normalize();
    group.update(start, along, length);
  }
  if (Sceno::World* world = Sceno::World::getWorld()) world->collide(group);

  bool hit[4];
  const float c = group.collisionDataList[0].direction.dot(d);
  float m = s - e;
  for (int i = 0; i < 4; ++i) {
    const float at = group.collisionDataList[i].hitDistance;
    hit[i] = at >= 0.0f;
    if (hit[i]) m = std::min(m, at * c);
  }
  const float wantedDistance = m + e;
  const bool sideBlocked = (hit[0] && hit[2]) || (hit[1] && hit[3]) || (hit[0] && hit[1]) || (hit[2] && hit[3]);

  // Pressed close against the car: look down on it from above.
  const Vector3& eye = getPosition();
  const float q = std::sqrt((followed.x - eye.x) * (followed.x - eye.x) + (followed.z - eye.z) * (followed.z - eye.z));
  const float a = std::min(s, kRiseDistance);
  if (wantedDistance < s && q < a) {
    const float f = 1.0f - q / a;
    smoothTarget.y += (maxHeightOffset - heightOffset) * f;
    p -= f * kRisePitch;
    d = dir(h, p);
  }

  // Out at most s per second, in at most 3 s per second, at once when a side is blocked.
  const float g = wantedDistance - currentDistance;
  if (g > 0.0f)
    currentDistance += std::min(g, s * r);
  else if (g < 0.0f && sideBlocked)
    currentDistance = wantedDistance;
  else if (g < 0.0f)
    currentDistance += std::max(g, -3.0f * s * r);
}

void FollowCamera::applyOrientation(const Math::Quaternion& shake) {
  Math::Quaternion yaw, tilt, q;
  yaw.setRotationY(Math::Angle(-currentHeading));
  tilt.setRotationX(Math::Angle(currentPitch));
  Math::Quaternion::multiply(q, yaw, tilt);
  q *= shake;
  setOrientation(q);
}

void FollowCamera::copyFrom(FollowCamera& other, float length) {
  smoothTarget = other.smoothTarget;
  currentHeading = other.currentHeading;
  currentPitch = other.currentPitch;
  currentDistance = other.currentDistance;
  snapPending = false;
  transitionEnd = SimData::simTime + length;
  transitionLength = length;
}

void FollowCamera::apply(Lumo::RenderState& rs) {
  Camera::apply(rs);
  if (rs.transformStack) rs.transformStack->modelViewChanged();
}

void FollowCamera::saveFov() { OrbitCamera::saveFov(); }

void FollowCamera::restoreFov() {
  OrbitCamera::restoreFov();
  snapPending = true;
}
