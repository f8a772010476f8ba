// The lighting record that a top movable and all its descendants share: where
// the family stands along its lighting line, how far it is into the lighting
// zone it was last found in (the blend from the environment's lights to the
// zone's), the group built from that blend, and the at most two point lights
// that light the family this frame.
//
// Stamps are physics frame numbers (`frameGlobals.lightContext`): a zone
// counts for the frame it was stored in, and the lighting is recomputed at
// most once per physics frame however many meshes ask.
#pragma once

#include <cstdint>

#include "lib/Lumo/Array.h"
#include "lib/Lumo/Light.h"
#include "lib/Lumo/LightGroup.h"
#include "lib/math/Vector3.h"

class Line;
namespace Lumo {
class RenderState;
}

namespace Sceno {

class Movable;

// The point lights come first: the lit painters read their count and the
// first two.
struct FamilyData {
  // Over this many units before an entry point the zone's lighting fades out.
  static constexpr float kEntryFade = 10.0f;
  // The lighting level of one contact with a zone trigger; four are full.
  static constexpr float kLevelStep = 0.25f;
  static constexpr int32_t kMaxLevel = 4;
  // The blend may change by |speed| times this per physics frame.
  static constexpr float kBlendPerSpeed = 0.004f;

  FamilyData() = default;
  ~FamilyData() { pointLights.release(); }
  FamilyData(const FamilyData&) = delete;
  FamilyData& operator=(const FamilyData&) = delete;

  // The blend from the root's place on the lighting line, the zone's entry
  // points, its flicker and the contact level, then the own group; once per
  // physics frame.
  void updateLighting(Lumo::RenderState& rs);
  // With a zone and a blend below 1: the render state's directional lights
  // blended towards the zone's, and the zone's point lights, scaled by blend.
  void buildLightGroup(Lumo::RenderState& rs);

  Movable* getRoot() const { return root; }
  float getSpeed() const { return speed; }
  void setSpeed(float s) { speed = s; }
  void setLightLevel(int32_t level) { lightLevel = level; }

  // The point lights chosen for this frame, at most LightGroup::kPointLights.
  Array<PointLight*> pointLights;
  // The group of the zone the family was last found in, and when.
  LightGroup* zoneLightGroup = nullptr;
  // The zone under the body's wheels in its last physics step (null: none).
  LightGroup* groundLightGroup = nullptr;
  int32_t zoneStamp = -1;
  // Found on the first update over all lines, then kept.
  Line* lightingLine = nullptr;
  DirectionalLight lights[LightGroup::kLights];
  LightGroup ownLightGroup;
  // World position of the root's geometry centre at the last update.
  Math::Vector3 position;
  // 0: the environment's lighting, 1: the zone's.
  float blend = 1.0f;
  // Written by the owner each frame (a car its speed).
  float speed = 0.0f;
  // -1: never updated.
  int32_t lightingStamp = -1;
  // Written by the owner: its contacts with zone triggers in its last query.
  int32_t lightLevel = 0;
  Movable* root = nullptr;
};

}  // namespace Sceno
