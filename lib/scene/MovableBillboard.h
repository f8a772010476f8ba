// Loadable class read from QZ data files; its fields and
// initialisation come with the scene graph.
#pragma once

#include "lib/Lumo/Registered.h"
#include "lib/scene/Movable.h"

namespace Sceno {

class MovableBillboard : public Registered<MovableBillboard, Movable> {
 public:
  static constexpr const char* qzName = "Sceno::MovableBillboard";
  static constexpr int qzInitOrder = 2;
};

}  // namespace Sceno
