// Loadable class read from QZ data files; its fields and
// initialisation come with the rendering library.
#pragma once

#include "lib/Lumo/Registered.h"

class Material : public Registered<Material> {
 public:
  static constexpr const char* qzName = "Material";
};
