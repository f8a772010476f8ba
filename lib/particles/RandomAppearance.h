// A spawner that gives each new particle a look picked from a list: one entry
// at random, then colour, texture cell and sizes each at random between the
// entry's two ends.
//
// Script form of `appearances`: a list of entries {from[, to[, preserveAspect]]},
// each end {colour[, subtexture[, sizeP[, sizeS]]]}, the colour as the other
// colour keys take it. A missing `to` copies `from`; a missing subtexture is 0,
// missing sizes are 1.0; with `preserveAspect` both sizes use one fraction.
#pragma once

#include "lib/config/ColorRGBA8.h"
#include "lib/config/ConfigObject.h"
#include "lib/particles/Behaviours.h"
#include "lib/util/Containers.h"

class RandomAppearance : public ConfigObject, public Particle::Spawner {
 public:
  struct Appearance {
    ColorRGBA8 colour;
    int32_t subtexture = 0;
    float sizeP = 1.0f;
    float sizeS = 1.0f;
  };
  struct Entry {
    Appearance from;
    Appearance to;
    bool preserveAspect = false;
  };
  using List = rt::vector<Entry>;

  static Class* describe();
  Class* getClass() override { return describe(); }
  // The spawner registry, then the script (its reports carry the object's name).
  void registerAs(const char* name);
  static void createAll();

  // Nothing for an empty list; else the entry, the colour, the subtexture and
  // one draw per size (one for both with `preserveAspect`).
  void spawn(Particle* particle, int32_t index, int32_t count) override;
  const char* typeName() override { return "RandomAppearance"; }

  List appearances;
};

template <> int ValueConverter<RandomAppearance::List>::convertValue(Value*, void*);
