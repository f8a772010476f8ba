// Loadable class read from QZ data files; its fields and
// initialisation come with the scene graph.
#pragma once

#include "lib/Lumo/Registered.h"
#include "lib/Lumo/Geometry.h"

namespace Sceno {

class Backdrop : public Registered<Backdrop, Geometry> {
 public:
  static constexpr const char* qzName = "Sceno::Backdrop";
};

}  // namespace Sceno
