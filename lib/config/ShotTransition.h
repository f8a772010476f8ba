// How a replay camera shot's setting moves from its start to its end value,
// and the readers that fill it from a script value. The shot class names this
// type as its Transition.
#pragma once

#include <cstdint>
#include <utility>

#include "lib/config/ValueConverter.h"
#include "lib/math/Angle.h"
#include "lib/math/Vector3.h"

// The weight w(t) of a curve at progress t (0..1): 0 for CONSTANT, t for
// LINEAR, the quarter sine waves for the eases; any other curve acts as LINEAR.
float shotCurveWeight(int32_t type, float t);

template <class T>
struct ShotTransition {
  enum Type : int32_t { CONSTANT = 0, LINEAR = 1, EASE_IN = 2, EASE_OUT = 3, EASE_IO = 4 };
  T start{};
  T end{};
  int32_t type = CONSTANT;

  // start + (end - start) * w(t); the start value itself when constant.
  T at(float t) const {
    if (type == CONSTANT) return start;
    return T(start + (end - start) * shotCurveWeight(type, t));
  }
  // Runs the other way: the ends swap, the curve stays.
  void reverse() { std::swap(start, end); }
};

// A number sets start and end, constant; {start, end} is linear; {start, end,
// type} takes the type as given. Arrays of other lengths change nothing.
template <> int ValueConverter<ShotTransition<float>>::convertValue(Value*, void*);
// As the float reader, in degrees.
template <> int ValueConverter<ShotTransition<Math::Angle>>::convertValue(Value*, void*);
// {{start}, {end}} (with an optional type, else linear), or one point of 3 or
// 4 numbers for both ends, constant. Anything else changes nothing.
template <> int ValueConverter<ShotTransition<Math::Vector3>>::convertValue(Value*, void*);
