// Loadable classes read from QZ data files; their fields and
// initialisation come with the scene graph.
#pragma once

#include "lib/Lumo/Registered.h"
#include "lib/Lumo/Geometry.h"

namespace Sceno {

class Static : public Registered<Static> {
 public:
  static constexpr const char* qzName = "Sceno::Static";
};

class StaticGeo : public Registered<StaticGeo, Geometry, Static> {
 public:
  static constexpr const char* qzName = "Sceno::StaticGeo";
};

class StaticNoClipGeo : public Registered<StaticNoClipGeo, StaticGeo> {
 public:
  static constexpr const char* qzName = "Sceno::StaticNoClipGeo";
};

class StaticInstance : public Registered<StaticInstance, Static> {
 public:
  static constexpr const char* qzName = "Sceno::StaticInstance";
};

}  // namespace Sceno
