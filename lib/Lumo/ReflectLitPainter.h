// The glossy bodywork of the cars: a lit base pass over, near the camera, an
// environment reflection and, closer still, a reflection of the buildings
// around. The owner (the car) picks the two reflection textures for the view
// and sets the reflection parameters each frame; the painter only draws.
//
// A group of the mesh holds G + 1 batches, G = max(1, passes): batch 0 carries
// the environment reflection and the lit base pass, batch 1 the building
// reflection and the flat-colour draw. Reflection passes run on two groups at
// a time, one in each VU1 input buffer, in contexts 1 and 0.
//
// The lighting and matrix blocks are sent only when they changed since the
// last draw of this class: another painter drawing in between (or none, at a
// frame's start and after the shared decal draw) counts as a change.
#pragma once

#include <cstdint>

#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/LitPainterData.h"
#include "lib/Lumo/Multitexture.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/Registered.h"
#include "lib/Lumo/SimpleWriter.h"
#include "lib/Lumo/Texture.h"

class LightGroup;
namespace Sceno {
struct FamilyData;
}

class ReflectLitPainter : public Registered<ReflectLitPainter, Painter> {
 public:
  static constexpr const char* qzName = "ReflectLitPainter";
  // Squared distances (at zoom 1) within which the reflections are drawn.
  static constexpr float kReflectionDistanceSquared = 400.0f;
  static constexpr float kBuildingDistanceSquared = 100.0f;
  static constexpr uint32_t kVu1ReflectionParams = 46;

  Qz::FieldList fields() {
    return {Qz::field("textures", &textures), Qz::field("channels", &channels),
            Qz::field("shininessPower", &shininessPower)};
  }
  void initMultitexture();

  int32_t isTransparent() const override { return 0; }
  int32_t hasTexture() const override { return Multitexture::firstSet(textures); }
  void setTexture(Texture* texture) override { Multitexture::setOnly(textures, texture, &channels); }
  void setTexture(int pass, Texture* texture, int channel) override {
    Multitexture::setSlot(textures, pass, texture, &channels, channel);
  }
  Texture* getTexture(int pass) override { return Multitexture::textureAt(textures, pass); }
  void getTextureSize(int pass, int& width, int& height) override {
    Multitexture::textureSize(textures, pass, width, height);
  }
  // Draws the whole mesh; the index list is not read.
  void draw(DrawTriMesh* mesh, const Array<int>& indexList, Lumo::RenderState& rs) override;
  void drawSolidColor(DrawTriMesh* mesh, const float colour[4], Lumo::RenderState& rs) override;
  void resetDeform(DrawTriMesh* mesh) override;
  Painter* clone() override;

  // The reflection passes under a base pass, groups of `step` batches two at
  // a time: the environment on batch 0 of each group in context 1, the
  // buildings (when on) on batch 1 in context 0, a lone last group ended by
  // the end program.
  static void drawReflectionPairs(Lumo::RenderState& rs, const DrawTriMesh::DrawDataList& batches, int step,
                                  Texture* environment, Texture* buildings, bool buildingOn);
  // The base pass's texture, blending and alpha test: a faded pass blends,
  // an unfaded one keeps blending only when asked.
  static void setBasePassState(Lumo::RenderState& rs, Texture* base, bool faded, bool keepBlending);

  int passCount() const { return passes.size(); }
  // Draw-data entries per group.
  int groupStep() const { return (passCount() > 0 ? passCount() : 1) + 1; }

  Texture* getReflectionTexture() const { return reflectionTexture; }
  void setReflectionTexture(Texture* t) { reflectionTexture = t; }
  Texture* getBuildingReflectionTexture() const { return buildingReflectionTexture; }
  void setBuildingReflectionTexture(Texture* t) { buildingReflectionTexture = t; }
  float getReflectionParam(int i) const { return reflectionParams[i]; }
  void setReflectionParam(int i, float v) { reflectionParams[i] = v; }
  int32_t getShininessPower() const { return shininessPower; }
  void setShininessPower(int32_t p) { shininessPower = p; }

  PointersArray<Texture> textures;
  QzArray<int32_t> channels;
  Array<PassEntry> passes;
  int32_t shininessPower = 0;
  Texture* reflectionTexture = nullptr;
  Texture* buildingReflectionTexture = nullptr;
  // (sin θ, cos θ, s0, t1) of the second reflection mapping.
  float reflectionParams[4] = {0.0f, 1.0f, 0.0f, 0.0f};

  // The debug menu's switches.
  // The debug menu's switch: while set, the painter draws nothing.
  static inline int32_t hidden = 0;
  static inline int32_t reflectionPassHidden = 0;
  static inline int32_t buildingReflectionPassHidden = 0;
  static inline int32_t solidPassHidden = 0;

  // What the last draw of the class sent.
  struct Sent {
    bool any = false;
    int32_t materialId = 0;
    LightGroup* group = nullptr;
    Sceno::FamilyData* family = nullptr;
  };
  static Sent sent;
  static LitPainterData litData;
};
