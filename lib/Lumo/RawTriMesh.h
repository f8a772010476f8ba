// Loadable class read from QZ data files; its fields and
// initialisation come with the rendering library.
#pragma once

#include "lib/Lumo/Registered.h"
#include "lib/Lumo/DrawTriMesh.h"

class RawTriMesh : public Registered<RawTriMesh, DrawTriMesh> {
 public:
  static constexpr const char* qzName = "RawTriMesh";
};
