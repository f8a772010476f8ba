// Loadable class read from QZ data files; its fields and
// initialisation come with the rendering library.
#pragma once

#include "lib/Lumo/Registered.h"
#include "lib/Lumo/SimplePainter.h"

class CoplanarSimplePainter : public Registered<CoplanarSimplePainter, SimplePainter> {
 public:
  static constexpr const char* qzName = "CoplanarSimplePainter";
};
