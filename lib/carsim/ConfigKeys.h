// Script keys of the car simulation's classes: instance keys at a byte
// offset, 32-bit flags that scripts set as booleans, and lists whose values
// are checked as they are read. A refused list keeps the field as it was and
// gets a warning naming the key.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/config/Value.h"
#include "lib/config/ValueConverter.h"
#include "lib/config/Variable.h"
#include "lib/math/Angle.h"
#include "lib/util/Containers.h"

namespace carsim {

// An instance key of field type T; its declared default is the null value, so
// the owner's defaults stand until a script sets the key.
template <class T>
InstanceVariable* key(const char* name, std::size_t offset) {
  return new InstanceVariable(SymbolName(name), static_cast<int32_t>(offset), ValueConverter<T>::instance(),
                              nullValue());
}

// A float key whose value must be a number: any other value (a text, an
// array) leaves the field as it was, with a warning naming the class and key.
InstanceVariable* floatKey(const char* className, const char* name, std::size_t offset);

// A boolean key held in an int32_t field (1 or 0).
InstanceVariable* flagKey(const char* name, std::size_t offset);

// Class-wide keys; the declared default is the value the static holds when
// the class is described.
StaticVariable* floatStatic(const char* name, float* address);
StaticVariable* angleStatic(const char* name, Math::Angle* address);
StaticVariable* floatListStatic(const char* name, rt::vector<float>* address);

// A step table: a list of ints, each an every-how-many-steps divisor. An
// entry of 0 or less is stored as 1, with a warning naming the key and the
// index. Bound to one key, so the warning can name it.
class StepTableConverter : public ValueConverter<> {
 public:
  explicit constexpr StepTableConverter(const char* keyName) : keyName_(keyName) {}
  int convertValue(Value* value, void* field) override;

 private:
  const char* keyName_;
};

// A list of floats that must hold exactly, or at least, `count` values; any
// other list is refused. Converters live as long as the program: make them
// static, one per key.
class FloatListConverter : public ValueConverter<> {
 public:
  enum Rule { kExactly, kAtLeast };
  constexpr FloatListConverter(const char* className, const char* keyName, Rule rule, std::size_t count)
      : className_(className), keyName_(keyName), rule_(rule), count_(count) {}
  int convertValue(Value* value, void* field) override;

 private:
  const char* className_;
  const char* keyName_;
  Rule rule_;
  std::size_t count_;
};

}  // namespace carsim
