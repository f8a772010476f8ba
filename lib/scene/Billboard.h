// Loadable class read from QZ data files; its fields and
// initialisation come with the scene graph.
#pragma once

#include "lib/Lumo/Registered.h"
#include "lib/scene/Static.h"

namespace Sceno {

class Billboard : public Registered<Billboard, StaticGeo> {
 public:
  static constexpr const char* qzName = "Sceno::Billboard";
};

}  // namespace Sceno
