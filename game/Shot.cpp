/*
 * Computes a camera view from a scripted shot. evaluate turns a distance x into a fraction t of
 * the shot's range, samples the shot's transitions at t, and sets the camera by one of three
 * routes: a fixed eye and angles, a fixed eye that turns towards the car, or an orbit tied to the
 * car's own heading and pitch. Followed points are given in a body's local frame and brought into
 * the world through frameOf.
 */
#include "game/Shot.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "game/MovableBody.h"
#include "lib/config/Class.h"
#include "lib/config/Constant.h"
#include "lib/config/Value.h"
#include "lib/config/ValueConversion.h"
#include "lib/config/Variable.h"
#include "lib/math/Matrix4.h"
#include "lib/scene/Movable.h"
#include "lib/viewer/OrbitCamera.h"

using Math::Angle;
using Math::Vector3;

namespace {

ClassDescription description;
const bool described = describeAtStartup<&Shot::describe>();

constexpr float kDefaultDistance = 10.0f;
constexpr float kDefaultPitchDegrees = -10.0f;
constexpr float kDefaultFovDegrees = 60.0f;
constexpr float kDefaultFollowSize = -1.0f;
// The follow point of the first car is lifted this far above its offset.
constexpr float kFollowLift = 0.5f;
constexpr float kQuarterTurn = 1.5707963f;

// With start and end equal, the value holds over the whole shot.
template <class T>
ShotTransition<T> constant(T value) {
  ShotTransition<T> t;
  t.start = t.end = value;
  return t;
}

// The body's frame in the world: its rigid body's transform, else its scene
// node's; null for a body that has neither.
const Math::Matrix4* frameOf(const MovableBody& body) {
  if (const RigidBody* rigid = body.getRigidBody()) return &rigid->transform;
  if (const Sceno::Movable* node = body.getMovable()) return &node->transformMatrix;
  return nullptr;
}

// A body without a frame leaves the point as it is, so its local coordinates then count as world
// ones.
Vector3 worldPoint(const MovableBody& body, const Vector3& local) {
  Vector3 p = local;
  if (const Math::Matrix4* frame = frameOf(body)) frame->transformPoint(p);
  return p;
}

Vector3 worldVector(const MovableBody& body, const Vector3& local) {
  Vector3 v = local;
  if (const Math::Matrix4* frame = frameOf(body)) frame->transformVector(v);
  return v;
}

}  // namespace

Shot::Shot()
    : distance(constant(kDefaultDistance)),
      pitch(constant(Angle::fromDegrees(kDefaultPitchDegrees))),
      fov(constant(Angle::fromDegrees(kDefaultFovDegrees))),
      followSize(constant(kDefaultFollowSize)) {}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* Shot::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("Shot");
  // The class holds no values: a value there would win over every object's.
  auto vector = ValueConverter<Transition<Vector3>>::instance();
  auto number = ValueConverter<Transition<float>>::instance();
  auto angle = ValueConverter<Transition<Angle>>::instance();
  // Converters of different types share one table through their common base, so nothing checks
  // that a converter fits the field at its offset; the pair must be kept right by hand.
  const struct {
    const char* key;
    std::size_t offset;
    ValueConverter<>* converter;
  } keys[] = {
      {"startDistance", offsetof(Shot, startDistance), ValueConverter<float>::instance()},
      {"type", offsetof(Shot, type), ValueConverter<int>::instance()},
      {"followTransition", offsetof(Shot, followTransition), ValueConverter<int>::instance()},
      {"position", offsetof(Shot, position), vector},
      {"followOffset", offsetof(Shot, followOffset), vector},
      {"follow2Offset", offsetof(Shot, follow2Offset), vector},
      {"distance", offsetof(Shot, distance), number},
      {"heading", offsetof(Shot, heading), angle},
      {"pitch", offsetof(Shot, pitch), angle},
      {"roll", offsetof(Shot, roll), angle},
      {"fov", offsetof(Shot, fov), angle},
      {"followSize", offsetof(Shot, followSize), number},
  };
  for (const auto& k : keys) cls->add(new InstanceVariable(SymbolName(k.key), k.offset, k.converter, nullValue()));
  const struct {
    const char* name;
    int32_t value;
  } constants[] = {{"STATIC", STATIC},
                   {"FOLLOW", FOLLOW},
                   {"LOCKED", LOCKED},
                   {"CONSTANT", Transition<float>::CONSTANT},
                   {"LINEAR", Transition<float>::LINEAR},
                   {"EASE_IN", Transition<float>::EASE_IN},
                   {"EASE_OUT", Transition<float>::EASE_OUT},
                   {"EASE_IO", Transition<float>::EASE_IO}};
  for (const auto& c : constants) cls->add(new Constant(SymbolName(c.name), makeIntValue(c.value)));
  return cls;
}
#pragma GCC diagnostic pop

// Returns 0 only when x lies outside the shot and force is off. A return of 1 means the shot
// applies, not that the camera moved: some cases below leave it as it was.
int Shot::evaluate(OrbitCamera& camera, MovableBody* followed, MovableBody* second, bool force, float x) const {
  if (!force && (x < startDistance || x > endDistance)) return 0;
  const float span = endDistance - startDistance;
  // In a shot from 100 to 300, x = 150 gives t = 0.25. An empty range gives 0 instead of a
  // division by zero, and the clamp holds a forced shot at its nearer end.
  float t = span != 0.0f ? (x - startDistance) / span : 0.0f;
  if (t < 0.0f) t = 0.0f;
  if (t > 1.0f) t = 1.0f;

  Vector3 follow;
  if (followed) {
    follow = worldPoint(*followed, followOffset.at(t));
    follow.y += kFollowLift;
    if (second) {
      const Vector3 other = worldPoint(*second, follow2Offset.at(t));
      // The aim slides from the first car to the second: weight 0 is the first, 1 the second, and
      // 0.25 a quarter of the way between. The second car counts only when there is a first.
      follow = follow + (other - follow) * shotCurveWeight(followTransition, t);
    }
  }

  if ((type == STATIC && !followed) || type == LOCKED) {
    camera.setFromEye(position.at(t), heading.at(t), pitch.at(t), fov.at(t));
  } else if (type == STATIC) {
    const Vector3 eye = position.at(t);
    Vector3 direction = follow - eye;
    const float length = direction.length();
    // The eye sits on the target, so there is no direction to normalise; written this way the test
    // catches a NaN length too.
    if (!(length > 0.0f)) return 1;
    direction = direction / length;
    const float size = followSize.at(t);
    // A positive followSize narrows the view as the car gets farther away: size 4 at distance 20
    // gives atan(0.1), about 5.7 degrees. The default of -1 selects the fov transition instead.
    const Angle view = size > 0.0f ? Angle(std::atan2(size * 0.5f, length)) : fov.at(t);
    camera.setFromDirection(follow, direction, view, length);
  } else if (type == FOLLOW) {
    if (!followed) return 1;
    // The car's forward axis is its local x. It is a direction, so it goes through worldVector and
    // not worldPoint.
    const Vector3 forward = worldVector(*followed, Vector3(1.0f, 0.0f, 0.0f));
    constexpr float kThreeHalfPi = 4.71238898f;
    // A car facing world +x gives 270 degrees and one facing +z gives 180; the shot's heading is
    // added to this, so the camera turns with the car.
    const float baseHeading = kThreeHalfPi - std::atan2(forward.z, forward.x);
    const float basePitch = std::atan2(forward.y, std::sqrt(forward.z * forward.z + forward.x * forward.x));
    // Past straight up or down the orbit would go over the top and show the
    // world upside down (a car pointing down beyond a wall, say).
    const float orbitPitch = std::clamp(basePitch + static_cast<float>(pitch.at(t)), -kQuarterTurn, kQuarterTurn);
    camera.setOrbit(follow, Angle(baseHeading + heading.at(t)), Angle(orbitPitch), fov.at(t), distance.at(t));
  }
  return 1;
}

// Range and transitions have to turn together. In a shot from 100 to 300, x = 150 has t = 0.25;
// after the swap it is (150 - 300) / -200 = 0.75, counted from the other end.
void Shot::reverse() {
  std::swap(startDistance, endDistance);
  position.reverse();
  followOffset.reverse();
  follow2Offset.reverse();
  distance.reverse();
  heading.reverse();
  pitch.reverse();
  roll.reverse();
  fov.reverse();
  followSize.reverse();
}
