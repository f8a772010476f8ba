// A flat polygon placed by the configuration scripts (class "FadeQuad") that
// stays invisible until the camera has been near it for a while, then fades
// in, faster the more the camera looks away from its facing direction, and
// stays.
//
//   FadeQuad gateShadow;
//   gateShadow.verts = {{0, 0, 0}, {4, 0, 0}, {0, 0, 4}, {4, 0, 4}};
//   gateShadow.uvs = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
//   gateShadow.textureName = "shadow";
//   gateShadow.activateMinDist = 30;
//
// The corners are drawn as one triangle strip, last to first: give them in
// strip order, not around the polygon. The first three also give the normal.
//
// `createAll` makes one quad per script instance; the view calls `drawAll`
// once per layer after that layer's transparent entries and decals. Quads live
// until the program ends (tools and tests that start again call `deleteAll`).
#pragma once

#include <cstdint>

#include "lib/config/ConfigObject.h"
#include "lib/math/Vector2.h"
#include "lib/math/Vector3.h"
#include "lib/util/Containers.h"

class ImageTexture;
class Scope;
namespace Lumo {
class RenderState;
}

class FadeQuad : public ConfigObject {
 public:
  // Configured from the script instance of that name; appended to the list.
  explicit FadeQuad(const char* instanceName);
  Class* getClass() override { return describe(); }
  static Class* describe();

  // One quad per instance of the script class, in the class's instance order.
  static void createAll();
  // The valid quads of the layer, from the last created to the first.
  static void drawAll(Lumo::RenderState& rs, int layer);
  // Advances the fade while the camera is in range, and draws the quad once
  // it has any alpha.
  void updateAndDraw(Lumo::RenderState& rs);
  static const rt::vector<FadeQuad*>& all();
  static void deleteAll();

  int32_t valid = 0;
  rt::vector<Math::Vector3> verts;
  rt::vector<Math::Vector2> uvs;
  float activateMinDist = 50.0f;
  float activateMinDistSquared = 0.0f;
  float minTriggerTime = 0.0f;
  float dotFactor = 3.14f;
  int32_t layer = 2;
  rt::string textureName;
  ImageTexture* texture = nullptr;
  Math::Vector3 center;
  Math::Vector3 normal;
  int32_t triggered = 0;
  float alpha = 0.0f;
  float timer = 0.0f;
};
