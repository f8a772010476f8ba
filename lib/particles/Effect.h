// What the effect classes share: the blend of two colours by a fraction of
// life, and the creation of one object per script object of a class.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/config/Class.h"
#include "lib/config/ColorRGBA8.h"
#include "lib/config/Scope.h"
#include "lib/config/Value.h"
#include "lib/config/ValueConversion.h"
#include "lib/config/ValueConverter.h"
#include "lib/config/Variable.h"

namespace ParticleEffect {

// Per channel trunc(a × (1 − t)) + trunc(b × t), each product and the sum
// kept to 8 bits.
ColorRGBA8 blend(const ColorRGBA8& a, const ColorRGBA8& b, float t);

// A configuration key of type T at the field's byte offset.
template <class T>
InstanceVariable* key(const char* name, std::size_t offset) {
  return new InstanceVariable(SymbolName(name), static_cast<int32_t>(offset), ValueConverter<T>::instance(),
                              nullValue());
}

// One new object per script object of the class, in the class's order,
// registered under the object's name.
template <class T>
void createAll() {
  for (Scope* instance : T::describe()->getInstances()) {
    T* effect = new T;
    effect->registerAs(instance->getName());
  }
}

}  // namespace ParticleEffect
