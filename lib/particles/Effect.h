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
#include "lib/math/Vector3.h"
#include "lib/particles/Particle.h"
#include "lib/util/Containers.h"

namespace ParticleEffect {

// Per channel trunc(a × (1 − t)) + trunc(b × t), each product and the sum
// kept to 8 bits.
ColorRGBA8 blend(const ColorRGBA8& a, const ColorRGBA8& b, float t);

// Scales a configured direction to length 1. A zero one cannot be: it is
// reported, naming the object and the key, and (0, 0, 1) is used.
void normalizeDirection(const char* className, const rt::string& objectName, Math::Vector3& direction);

// Scales a drawn direction to length 1; one that came out zero becomes (0, 0, 1).
void normalizeDrawn(float d[3]);

// An integer from lo to hi out of a draw: trunc(lo + r × (hi − lo + 0.99)),
// so hi comes out too, with a slightly smaller chance.
int32_t drawInteger(float r, int32_t lo, int32_t hi);

// The water jets' shared steps. Start: three draws place the particle in the
// box around the system's position; start sizes; straight up at v.
void startJet(Particle& p, const Math::Vector3& originRandom, float sizeP, float sizeS, float v);
// The turn: while both horizontal components are exactly 0, two draws give
// the sideways velocity, so it happens once per particle.
void spreadJet(Particle& p, float spreadVelocity);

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
