// Fade values for the track's fade meshes, from the scripts: each object of
// the class "FadeDef" names geometries by prefix and gives every fade mesh
// in them (at every level of detail) its distances, factors, angle range
// and pass:
//
//   FadeDef trees;
//   trees.fadeGeoNames = {"tree", "bush"};   // tree*, bush*
//   trees.minDist = 20; trees.maxDist = 60;
//
// `loadAll` applies every object once after the scene is loaded; the
// definitions do not outlive it.
#pragma once

#include <cstdint>

#include "lib/config/ConfigObject.h"
#include "lib/util/Containers.h"

class FastMatcher;
class Geometry;

class FadeDef : public ConfigObject {
 public:
  Class* getClass() override { return describe(); }
  static Class* describe();

  // Every script object, in the order the scripts made them.
  static void loadAll(FastMatcher& geometries);
  // Configured under the object's name, then applied.
  void apply(const char* instanceName, FastMatcher& geometries);
  void applyToGeometries(FastMatcher& geometries);
  // The values into the geometry's meshes that are exactly fade meshes.
  void setFadeData(Geometry& geometry) const;

  rt::vector<rt::string> fadeGeoNames;
  float minDist = 1.0f;
  float maxDist = 30.0f;
  float minFade = 1.0f;
  float maxFade = 0.0f;
  float dotRange = -1.0f;
  bool postDraw = false;
};
