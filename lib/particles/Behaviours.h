// The three kinds of behaviour a particle system runs, and their registries.
//
// A spawner initialises each new particle, a manipulator advances the live
// particles of an array each update, a system manipulator works on the system
// as a whole. An effect implements one or more of them in one object. Each
// kind has a registry from name to object in which the first object
// registered under a name stays; objects are never removed or deleted.
#pragma once

#include <cstdint>

#include "lib/particles/Particle.h"

class ParticleArray;

class Particle::Manipulator {
 public:
  virtual ~Manipulator() = default;
  virtual void manipulate(ParticleArray* array, float dt) = 0;
  virtual void reset() {}
  virtual const char* typeName() = 0;

  // Enters this object under the name unless the name is taken (logged).
  void registerAs(const char* name);
  static Manipulator* find(const char* name);
};

class Particle::Spawner {
 public:
  virtual ~Spawner() = default;
  // Initialises one new particle, already filled from the system's defaults and
  // alive; index counts this update's new particles (0 to count - 1). Clearing
  // the alive flag cancels it.
  virtual void spawn(Particle* particle, int32_t index, int32_t count) = 0;
  virtual void reset() {}
  virtual const char* typeName() = 0;

  void registerAs(const char* name);
  static Spawner* find(const char* name);
};

class Particle::SystemManipulator {
 public:
  virtual ~SystemManipulator() = default;
  virtual void manipulateSystem(Particle::System* system, float dt) = 0;
  virtual void reset() {}
  virtual const char* typeName() = 0;

  void registerAs(const char* name);
  static SystemManipulator* find(const char* name);
};
