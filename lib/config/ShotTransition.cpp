/*
 * Turns script values into transitions and computes the curve weight that blends their two ends.
 * The float and angle readers share one template and differ only in how a single element is read,
 * while vectors need their own reader because a plain point is itself an array. Each reader
 * returns 1 when it accepts the value's shape and 0 otherwise.
 */
#include "lib/config/ShotTransition.h"

#include <cmath>

#include "lib/config/Value.h"
#include "lib/config/VectorConverters.h"

namespace {

template <class T, class Read>
int readScalarTransition(Value* value, ShotTransition<T>& t, Read&& read) {
  if (!value->IsArray()) {
    read(value, t.start);
    read(value, t.end);
    t.type = ShotTransition<T>::CONSTANT;
    return 1;
  }
  ArrayValue* array = static_cast<ArrayValue*>(value);
  int32_t n = array->Size();
  // The length is checked before anything is written, so a rejected array leaves the transition
  // untouched.
  if (n != 2 && n != 3) return 0;
  read(array->Get(0), t.start);
  read(array->Get(1), t.end);
  // The type is not range-checked: {1, 5, 2} eases in from 1 to 5, while an unknown type such as 9
  // is stored and later weighs as linear.
  t.type = n == 3 ? array->Get(2)->ToInt() : ShotTransition<T>::LINEAR;
  return 1;
}

}  // namespace

float shotCurveWeight(int32_t type, float t) {
  constexpr float kPi = 3.14159265f;
  constexpr float kHalfPi = kPi * 0.5f;
  switch (type) {
    case ShotTransition<float>::CONSTANT:
      return 0.0f;
    case ShotTransition<float>::EASE_IN:
      // Starts slowly: t = 0.5 gives sin(-45 degrees) + 1, about 0.29, where EASE_OUT gives about
      // 0.71.
      return std::sin((t - 1.0f) * kHalfPi) + 1.0f;
    case ShotTransition<float>::EASE_OUT:
      return std::sin(t * kHalfPi);
    case ShotTransition<float>::EASE_IO:
      return (std::sin(t * kPi - kHalfPi) + 1.0f) * 0.5f;
    default:
      return t;
  }
}

template <>
int ValueConverter<ShotTransition<float>>::convertValue(Value* value, void* field) {
  return readScalarTransition(value, *static_cast<ShotTransition<float>*>(field),
                              [](Value* v, float& f) { f = v->ToFloat(); });
}

template <>
int ValueConverter<ShotTransition<Math::Angle>>::convertValue(Value* value, void* field) {
  return readScalarTransition(value, *static_cast<ShotTransition<Math::Angle>*>(field),
                              [](Value* v, Math::Angle& a) { a.radians = v->ToFloat() * kDegreesToRadians; });
}

template <>
int ValueConverter<ShotTransition<Math::Vector3>>::convertValue(Value* value, void* field) {
  auto& t = *static_cast<ShotTransition<Math::Vector3>*>(field);
  if (!value->IsArray()) return 0;
  ArrayValue* array = static_cast<ArrayValue*>(value);
  int32_t n = array->Size();
  ValueConverter<Math::Vector3>* vector = ValueConverter<Math::Vector3>::instance();
  // A nested first element marks the two-point form; elements after the third are ignored.
  if (n >= 2 && array->Get(0)->IsArray()) {
    vector->convertValue(array->Get(0), &t.start);
    vector->convertValue(array->Get(1), &t.end);
    t.type = n >= 3 ? array->Get(2)->ToInt() : ShotTransition<Math::Vector3>::LINEAR;
    return 1;
  }
  if ((n == 3 || n == 4) && !array->Get(0)->IsArray()) {
    vector->convertValue(array, &t.start);
    vector->convertValue(array, &t.end);
    t.type = ShotTransition<Math::Vector3>::CONSTANT;
    return 1;
  }
  return 0;
}
