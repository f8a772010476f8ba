// How a replay camera shot's setting moves from its start to its end value,
// and the readers that fill it from a script value. The shot class names this
// type as its Transition.
#pragma once

#include <cstdint>

#include "lib/config/ValueConverter.h"
#include "lib/math/Angle.h"
#include "lib/math/Vector3.h"

template <class T>
struct ShotTransition {
  enum Type : int32_t { CONSTANT = 0, LINEAR = 1 };
  T start{};
  T end{};
  int32_t type = CONSTANT;
};

// A number sets start and end, constant; {start, end} is linear; {start, end,
// type} takes the type as given. Arrays of other lengths change nothing.
template <> int ValueConverter<ShotTransition<float>>::convertValue(Value*, void*);
// As the float reader, in degrees.
template <> int ValueConverter<ShotTransition<Math::Angle>>::convertValue(Value*, void*);
// {{start}, {end}} (with an optional type, else linear), or one point of 3 or
// 4 numbers for both ends, constant. Anything else changes nothing.
template <> int ValueConverter<ShotTransition<Math::Vector3>>::convertValue(Value*, void*);
