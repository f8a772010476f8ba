// One particle slot, the running total of all slots, and the one random
// generator every effect draws from.
//
// `Particle` is also the scope of the framework's classes: `Particle::System`,
// the three behaviour interfaces and the shared state are its members.
#pragma once

#include <cstdint>

#include "lib/config/ColorRGBA8.h"

class ParticleArray;

struct Particle {
  enum : uint32_t {
    ALIVE = 1u << 0,
    AXIS_SHIFT = 1,
    AXIS_MASK = 3u << AXIS_SHIFT,
    EFFECT_SHIFT = 3,
    EFFECT_MASK = 3u << EFFECT_SHIFT,
    SUBTEXTURE_SHIFT = 5,
    SUBTEXTURE_MASK = 0xffu << SUBTEXTURE_SHIFT,
  };
  enum Axis : uint32_t { AXIS_XY = 0, AXIS_XZ = 1, AXIS_YZ = 2, AXIS_FREE = 3 };
  enum Effect : uint32_t { EFFECT_NONE = 0, EFFECT_TOP_TO_BOTTOM = 1, EFFECT_LEFT_TO_RIGHT = 2 };

  class System;
  class Manipulator;
  class Spawner;
  class SystemManipulator;

  // Seconds since spawning; -1 lifetime lives until something kills it.
  float age;
  float lifetime;
  // A on the GS scale: 128 is opaque.
  ColorRGBA8 colour;
  ColorRGBA8 effectColour;
  float position[3];
  uint32_t flags;
  float sizeP;
  float sizeS;
  float rotation;
  float rotationSpeed;
  float velocity[3];

  bool isAlive() const { return (flags & ALIVE) != 0; }
  void setAlive(bool on) { flags = on ? (flags | ALIVE) : (flags & ~uint32_t(ALIVE)); }
  uint32_t axis() const { return (flags & AXIS_MASK) >> AXIS_SHIFT; }
  void setAxis(uint32_t a) { flags = (flags & ~uint32_t(AXIS_MASK)) | ((a << AXIS_SHIFT) & AXIS_MASK); }
  uint32_t effect() const { return (flags & EFFECT_MASK) >> EFFECT_SHIFT; }
  void setEffect(uint32_t e) { flags = (flags & ~uint32_t(EFFECT_MASK)) | ((e << EFFECT_SHIFT) & EFFECT_MASK); }
  uint32_t subtexture() const { return (flags & SUBTEXTURE_MASK) >> SUBTEXTURE_SHIFT; }
  void setSubtexture(uint32_t i) {
    flags = (flags & ~uint32_t(SUBTEXTURE_MASK)) | ((i << SUBTEXTURE_SHIFT) & SUBTEXTURE_MASK);
  }

  // The slots of every array initialised so far; the quad buffers are sized from it.
  static int32_t totalParticles;

  // Advances the seed one step: ((seed >> 16) & 0x3fff) / 16383, 0 and 1 included.
  static float random();
  // The same step's integer before the scaling: 0 to 16383.
  static int32_t randomInteger();
  // Advances the seed one step: ((seed >> 16) & 0x7fff) mod n, for n > 0.
  static int32_t randomIndex(int32_t n);
  static uint32_t randomSeed();
  // Back to the seed the program starts with (0), or to another.
  static void resetRandomSeed(uint32_t seed = 0);

  // Creates and registers one object per script object of every effect class
  // (the rain's excepted), before any system looks its behaviours up.
  static void createEffects();
  // Deletes every registered behaviour and empties the registries, for a
  // process that runs one script after another (the scripts' fuzz target):
  // no system may use the behaviours afterwards.
  static void forgetBehaviours();
};

static_assert(sizeof(Particle) == 60, "the record keeps its fields' widths");
