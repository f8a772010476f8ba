// Loadable class read from QZ data files; its fields and initialisation come
// with the scene graph. Until then it carries, as plain state that tests and
// tools set, what the rendering library asks of a movable: its world matrix,
// its family's lighting, its fade and its projected shadow.
#pragma once

#include <cstdint>

#include "lib/Lumo/Array.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/Registered.h"

class PointLight;

namespace Sceno {

class Movable;

// The lighting a family of movables shares. The point lights come first: the
// lit painters read their count and the first two.
struct FamilyData {
  Array<PointLight*> pointLights;
  // The group that lights the family this frame (null: the render state's).
  LightGroup* lightGroup = nullptr;
  // The group the family moves to, and the frame it was asked in.
  LightGroup* targetGroup = nullptr;
  int32_t targetFrame = 0;
};

class Movable : public Registered<Movable, Geometry> {
 public:
  static constexpr const char* qzName = "Sceno::Movable";
  static constexpr int qzInitOrder = 1;

  using ProjectHook = void (*)(Movable& movable, Lumo::RenderState& rs, Texture* texture, Decal* decal);

  FamilyData* getFamilyData() override { return familyData; }
  LightGroup* getLightGroup(Lumo::RenderState&) override { return familyData ? familyData->lightGroup : nullptr; }
  int isFaded() override { return fadeFlag != 0; }
  int getFadeAlpha() override { return fadeAlpha; }
  void projectIntoTexture(Lumo::RenderState& rs, Texture* texture, Decal* decal) override {
    if (projectHook) projectHook(*this, rs, texture, decal);
  }
  // With family data, the family's target group, stamped with the frame.
  void setLightGroup(LightGroup* group) {
    if (!familyData) return;
    familyData->targetGroup = group;
    familyData->targetFrame = frameGlobals.frameCounter;
  }

  Math::Matrix4 worldMatrix = Math::Matrix4::identity;
  FamilyData* familyData = nullptr;
  uint8_t fadeFlag = 0;
  // 0 to 128, 128 opaque.
  uint8_t fadeAlpha = 128;
  ProjectHook projectHook = nullptr;
};

}  // namespace Sceno
