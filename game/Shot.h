// A replay camera shot: a camera set-up, configured from the script object of
// its name, that films the followed car while the car's distance along a line
// lies between startDistance and endDistance. Each setting moves from a start
// to an end value over that stretch along its own curve (Shot::Transition).
//
//   STATIC  the eye stands at `position`; with a followed car it turns to look
//           at the follow point, and a positive followSize sets the field of
//           view so that the view spans that many metres there.
//   FOLLOW  an orbit round the follow point, `distance` away, at heading and
//           pitch offsets from the car's own.
//   LOCKED  the eye at `position` with the fixed heading and pitch.
#pragma once

#include <cstdint>

#include "lib/config/ConfigObject.h"
#include "lib/config/ShotTransition.h"
#include "lib/math/Angle.h"
#include "lib/math/Vector3.h"

class MovableBody;
class OrbitCamera;

class Shot : public ConfigObject {
 public:
  template <class T>
  using Transition = ShotTransition<T>;
  enum Type : int32_t { STATIC = 0, FOLLOW = 1, LOCKED = 2 };

  Shot();

  Class* getClass() override { return describe(); }
  // The class "Shot": the keys below and the constants STATIC, FOLLOW,
  // LOCKED, CONSTANT, LINEAR, EASE_IN, EASE_OUT and EASE_IO.
  static Class* describe();

  // Places the camera for distance x: 0 when x lies outside
  // [startDistance, endDistance] and force is not set, else 1 (also when
  // the shot leaves the camera as it is: FOLLOW without a car, an unknown
  // type, the car at the eye). Progress is clamped to 0..1; a shot whose
  // start and end coincide is at its start values.
  int evaluate(OrbitCamera& camera, MovableBody* followed, MovableBody* second, bool force, float x) const;
  // Swaps the start and end distances and the ends of every transition; the
  // curves stay.
  void reverse();

  float startDistance = -1.0f;
  // Set by the sequence: the next shot's start, or kLastEnd.
  float endDistance = -1.0f;
  int32_t type = STATIC;
  // The curve that blends the first car's follow point into the second's.
  int32_t followTransition = Transition<float>::LINEAR;
  Transition<Math::Vector3> position;
  Transition<Math::Vector3> followOffset;
  Transition<Math::Vector3> follow2Offset;
  Transition<float> distance;
  Transition<Math::Angle> heading;
  Transition<Math::Angle> pitch;
  // Read and reversed with the others; the evaluation does not use it.
  Transition<Math::Angle> roll;
  Transition<Math::Angle> fov;
  Transition<float> followSize;

  static constexpr float kLastEnd = 1e10f;
};
