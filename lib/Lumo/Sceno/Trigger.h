// Loadable class read from QZ data files; its fields and
// initialisation come with the scene graph.
#pragma once

#include "lib/Lumo/Registered.h"
#include "lib/Lumo/CollisionGeometry.h"

namespace Sceno {

class Trigger : public Registered<Trigger, CollisionGeometry> {
 public:
  static constexpr const char* qzName = "Sceno::Trigger";
};

}  // namespace Sceno
