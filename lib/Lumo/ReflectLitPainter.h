// Loadable class read from QZ data files; its fields and
// initialisation come with the rendering library.
#pragma once

#include "lib/Lumo/Registered.h"
#include "lib/Lumo/Painter.h"

class ReflectLitPainter : public Registered<ReflectLitPainter, Painter> {
 public:
  static constexpr const char* qzName = "ReflectLitPainter";
};
