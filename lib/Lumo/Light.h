// Loadable classes read from QZ data files; their fields and
// initialisation come with the rendering library.
#pragma once

#include "lib/Lumo/Registered.h"

class Light : public Registered<Light> {
 public:
  static constexpr const char* qzName = "Light";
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
