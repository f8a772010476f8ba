// A fixed set of particle slots that one or more systems work on. Arrays are
// made once, live for the whole run and are never resized.
#pragma once

#include <cstdint>

#include "lib/config/ConfigObject.h"
#include "lib/particles/Particle.h"

class ParticleArray : public ConfigObject {
 public:
  ParticleArray() = default;
  ~ParticleArray() override;
  ParticleArray(const ParticleArray&) = delete;
  ParticleArray& operator=(const ParticleArray&) = delete;

  static Class* describe();
  Class* getClass() override { return describe(); }

  // The most slots an array may have.
  static constexpr int32_t kMaxSlots = 32768;

  // `maxParticles` = count, then the script object of that name may override
  // it; allocates the slots, all free, and adds them to the running total. A
  // count of 0 or less gives an empty array; one above kMaxSlots is a fatal
  // error naming the array and the count. Once only.
  void init(const char* arrayName, int32_t count);

  int32_t getMaxParticles() const { return maxParticles; }
  Particle* getParticles() { return particles; }
  Particle& operator[](int32_t i) { return particles[i]; }

  int32_t maxParticles = 0;
  int32_t features = 0;

 private:
  Particle* particles = nullptr;
};
