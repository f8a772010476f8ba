/*
 * Allocates and zeroes the block of particle slots that systems work on, with the slot count open
 * to the script. A startup hook builds the script class, whose keys write into the object's
 * members by offset. init has to run before the slots are used, because the pointer is null until
 * then; the destructor releases the block.
 */
#include "lib/particles/ParticleArray.h"

#include <cstddef>
#include <cstring>

#include "lib/config/Class.h"
#include "lib/config/Value.h"
#include "lib/config/ValueConversion.h"
#include "lib/config/ValueConverter.h"
#include "lib/config/Variable.h"
#include "lib/util/ErrorStream.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&ParticleArray::describe>();

}  // namespace

ParticleArray::~ParticleArray() { delete[] particles; }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* ParticleArray::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("ParticleArray");
  cls->add(new InstanceVariable(SymbolName("maxParticles"), offsetof(ParticleArray, maxParticles),
                                ValueConverter<int>::instance(), nullValue()))
      ->add(new InstanceVariable(SymbolName("features"), offsetof(ParticleArray, features),
                                 ValueConverter<int>::instance(), nullValue()));
  return cls;
}
#pragma GCC diagnostic pop

void ParticleArray::init(const char* arrayName, int32_t count) {
  if (particles) FATAL_ERROR("ParticleArray::init - the array '%s' is initialised twice", name.c_str());
  // The argument goes in before configure so that it acts as the default, and the range checks
  // after configure test the final value.
  maxParticles = count;
  configure(arrayName);
  if (maxParticles <= 0) {
    LOG_MESSAGE(LOG_INFO0, "ParticleArray initialized to no particles!");
    maxParticles = 0;
  }
  if (maxParticles > kMaxSlots)
    FATAL_ERROR("ParticleArray::init - the array '%s' asks for %d particles, more than the %d an array holds",
                name.c_str(), maxParticles, kMaxSlots);
  // An empty array still gets one zeroed slot, so the pointer is non-null and the check for a
  // second init works for it too, while loops over getMaxParticles see 0 slots.
  particles = new Particle[maxParticles > 0 ? maxParticles : 1];
  std::memset(static_cast<void*>(particles), 0, sizeof(Particle) * static_cast<std::size_t>(maxParticles > 0 ? maxParticles : 1));
  Particle::totalParticles += maxParticles;
}
