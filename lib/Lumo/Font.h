// Loadable class read from QZ data files; its fields and
// initialisation come with the rendering library.
#pragma once

#include "lib/Lumo/Registered.h"

class Font : public Registered<Font> {
 public:
  static constexpr const char* qzName = "Font";
};
