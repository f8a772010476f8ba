// Loadable classes read from QZ data files; their fields and
// initialisation come with the rendering library.
#pragma once

#include "lib/Lumo/Registered.h"

namespace Lumo {
class RenderState;
}

class Light : public Registered<Light> {
 public:
  static constexpr const char* qzName = "Light";
  // The per-view work of a light (the camera's own light runs it when the
  // camera is applied); a plain light has none.
  virtual void draw(Lumo::RenderState&) {}
};

class DirectionalLight : public Registered<DirectionalLight, Light> {
 public:
  static constexpr const char* qzName = "DirectionalLight";
};

class PointLight : public Registered<PointLight, Light> {
 public:
  static constexpr const char* qzName = "PointLight";
};

class SpotLight : public Registered<SpotLight, PointLight> {
 public:
  static constexpr const char* qzName = "SpotLight";
};
