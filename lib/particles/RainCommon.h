// What a player's rain and splashes share: the exclusion rectangles on the
// ground (x-z), taken from the boxes of the scene objects whose names match
// `noSpawnObjects`, in which no drop or splash may start.
#pragma once

#include "lib/config/ConfigObject.h"
#include "lib/util/Containers.h"

class FastMatcher;
struct Particle;

class RainCommon : public ConfigObject {
 public:
  struct Rectangle {
    float minX, minZ, maxX, maxZ;
  };

  static Class* describe();
  Class* getClass() override { return describe(); }

  // Configures from the script's RainCommon templates (the object has no
  // name), then appends one rectangle per object, of the geometries the
  // matcher holds, whose name matches a pattern, pattern by pattern.
  void noSpawnObjects(FastMatcher& geometries);
  // Edges included; the rectangles in list order.
  bool isExcluded(float x, float z) const;
  // The test a new drop or splash goes through unless `dontClip`: one inside a
  // rectangle dies at once and pushes the spawn band out by 1 m; a free one
  // pulls it back by 2 m, down to no push.
  void admit(Particle& particle, float& depthPush, int32_t dontClip) const;

  rt::vector<rt::string> patterns;
  rt::vector<Rectangle> rectangles;
};
