// A script object of the class "SuperLOD": a district of the track drawn as
// one low-detail geometry while the camera is far from it.
//
//   SuperLOD harbour {
//     switchDistance = 400;
//     replacementGeoName = "harbourFar";
//     hideGeoNames = ["harbour*"];
//     hideCellsAreas = [[-200, 100, 0, 300]];   // {x0, z0, x1, z1}
//   }
//
// `configureAll` turns each object into a distance switch of the first world,
// which the world's visibility pass evaluates for every view it draws.
#pragma once

#include <cstdint>

#include "lib/config/ConfigObject.h"
#include "lib/math/Vector4.h"
#include "lib/util/Containers.h"

class FastMatcher;

class SuperLOD : public ConfigObject {
 public:
  Class* getClass() override { return describe(); }
  static Class* describe();

  // One switch per script object, in the class's object order, looked up in
  // the scene's geometries by name. An object without a usable replacement,
  // or a run without a world, makes no switch.
  static void configureAll(FastMatcher& geometries);

  float switchDistance = 1000.0f;
  rt::string replacementGeoName;
  rt::vector<rt::string> hideGeoNames;
  rt::vector<Math::Vector4> hideCellsAreas;
};
