// Converters for angles, vectors, lists of vectors and the pairs the game's
// configuration records use, and the makers that turn vectors and angles
// back into script values.
#pragma once

#include <utility>

#include "lib/config/ValueConverter.h"
#include "lib/math/Angle.h"
#include "lib/math/Vector2.h"
#include "lib/math/Vector3.h"
#include "lib/math/Vector4.h"
#include "lib/util/Containers.h"

using StringFloatPair = std::pair<rt::string, float>;
using StringVector3Pair = std::pair<rt::string, Math::Vector3>;
using StringListPair = std::pair<rt::string, rt::vector<rt::string>>;
using Vector3Pair = std::pair<Math::Vector3, Math::Vector3>;

// Degrees in the script, radians in the field.
template <> int ValueConverter<Math::Angle>::convertValue(Value*, void*);
// The vector is zeroed, then filled from a number (x) or from an array's
// elements as far as the array reaches.
template <> int ValueConverter<Math::Vector2>::convertValue(Value*, void*);
template <> int ValueConverter<Math::Vector3>::convertValue(Value*, void*);
template <> int ValueConverter<Math::Vector4>::convertValue(Value*, void*);
// An angle or a vector refuses a value with no number where a component goes.
template <> const char* ValueConverter<Math::Angle>::refuses(Value*);
template <> const char* ValueConverter<Math::Vector2>::refuses(Value*);
template <> const char* ValueConverter<Math::Vector3>::refuses(Value*);
template <> const char* ValueConverter<Math::Vector4>::refuses(Value*);
// An array appends one vector per element (the list is not emptied); any other
// value changes nothing.
template <> int ValueConverter<rt::vector<Math::Vector2>>::convertValue(Value*, void*);
template <> int ValueConverter<rt::vector<Math::Vector3>>::convertValue(Value*, void*);
template <> int ValueConverter<rt::vector<Math::Vector4>>::convertValue(Value*, void*);
// Only an array of exactly two elements changes a pair.
template <> int ValueConverter<StringFloatPair>::convertValue(Value*, void*);
template <> int ValueConverter<StringVector3Pair>::convertValue(Value*, void*);
template <> int ValueConverter<StringListPair>::convertValue(Value*, void*);
template <> int ValueConverter<Vector3Pair>::convertValue(Value*, void*);
// An array appends one pair per element, starting from an empty pair.
template <> int ValueConverter<rt::vector<StringFloatPair>>::convertValue(Value*, void*);
template <> int ValueConverter<rt::vector<StringVector3Pair>>::convertValue(Value*, void*);
template <> int ValueConverter<rt::vector<StringListPair>>::convertValue(Value*, void*);
template <> int ValueConverter<rt::vector<Vector3Pair>>::convertValue(Value*, void*);

// A new array value {x, y, z} of float values.
Value* makeVector3Value(const Math::Vector3& vector);
// A new array value of one {x, y, z} array per vector.
Value* makeVector3ArrayValue(rt::vector<Math::Vector3> vectors);
// A new float value in degrees.
Value* makeAngleValue(Math::Angle angle);

// Degrees to radians as the converters scale them.
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.295776f;
