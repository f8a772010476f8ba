// Loadable class read from QZ data files; its fields and
// initialisation come with the scene graph.
#pragma once

#include "lib/Lumo/Registered.h"

namespace Sceno {

class World : public Registered<World> {
 public:
  static constexpr const char* qzName = "Sceno::World";
  static constexpr int qzInitOrder = 100;
};

}  // namespace Sceno
