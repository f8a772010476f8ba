// Loadable class read from QZ data files; its fields and
// initialisation come with the scene graph.
#pragma once

#include "lib/Lumo/Registered.h"

namespace Sceno {

class GridCell : public Registered<GridCell> {
 public:
  static constexpr const char* qzName = "Sceno::GridCell";
};

}  // namespace Sceno
