// Loadable classes read from QZ data files; their fields and
// initialisation come with the rendering library.
#pragma once

#include "lib/Lumo/Registered.h"

class DrawTriMesh : public Registered<DrawTriMesh> {
 public:
  static constexpr const char* qzName = "DrawTriMesh";
};

class DeformTriMesh : public Registered<DeformTriMesh, DrawTriMesh> {
 public:
  static constexpr const char* qzName = "DeformTriMesh";
};

class MorphTriMesh : public Registered<MorphTriMesh, DrawTriMesh> {
 public:
  static constexpr const char* qzName = "MorphTriMesh";
};
