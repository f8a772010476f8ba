// Writers of the light classes: "Light", "DirectionalLight", "PointLight" and
// "SpotLight". Every light record also carries the class-wide global ambient
// colour, and the last record loaded sets it: the scenes give all their lights
// the same one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/scenebuild/SceneFile.h"

namespace scenebuild {

// A colour of four floats, 1.0 full intensity.
struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;
};

// The part every light record starts with.
struct LightDesc {
  std::string name;
  Rgba ambient{0, 0, 0, 1};
  Rgba diffuse{1, 1, 1, 1};
  Rgba specular{1, 1, 1, 1};
  Rgba globalAmbient{0, 0, 0, 1};
};

struct DirectionalLightDesc : LightDesc {
  // From lit surfaces towards the light.
  Vec3 direction{0, 0, 1};
};

struct PointLightDesc : LightDesc {
  Vec3 position;
  float constantAttenuation = 1.0f;
  float linearAttenuation = 0.0f;
  // Written as given: the reader does not recompute it.
  float ooLinearAttenuation = 1.0f;
  float quadraticAttenuation = 0.0f;
  float clampDistanceSquared = 10000.0f;
};

struct SpotLightDesc : PointLightDesc {
  Vec3 direction{0, 0, -1};
  // Radians.
  float cutOff = 3.1415927f;
  float exponent = 0.0f;
};

// The field lists as the reader expects them: each class's base fields first.
const std::vector<QzWriter::Field>& lightFields();
const std::vector<QzWriter::Field>& directionalLightFields();
const std::vector<QzWriter::Field>& pointLightFields();
const std::vector<QzWriter::Field>& spotLightFields();

// Each appends its object and returns its position in the class's block.
int32_t addLight(SceneFile& file, const LightDesc& light);
int32_t addDirectionalLight(SceneFile& file, const DirectionalLightDesc& light);
int32_t addPointLight(SceneFile& file, const PointLightDesc& light);
int32_t addSpotLight(SceneFile& file, const SpotLightDesc& light);

}  // namespace scenebuild
