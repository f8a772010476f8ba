// A car body in two passes per group of strips: first, unlit and white, the
// texture of its first pass, which the car replaces after loading by a
// reflection texture of its own; then the lit pass with the body texture,
// blended over it so that the body texture's alpha decides how much of the
// reflection stays. The reflection pass uses the mesh's own texture
// coordinates. Every draw uploads the whole lit block and uses the near lit
// entries; a deforming mesh gets its changed damage blended in first.
//
// A mesh it draws holds P batches per group, P its pass count (at least 2):
// batch 0 of a group carries the reflection pass, batch 1 the lit pass.
//
// This painter must stay off every cloned path: `clone` is the base one and
// halts (the reflection copies of the view clone the painters they draw).
#pragma once

#include <cstdint>

#include "lib/Lumo/LitPainterData.h"
#include "lib/Lumo/Multitexture.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/Registered.h"
#include "lib/Lumo/SimpleWriter.h"
#include "lib/Lumo/Texture.h"

class DynamicReflectLitPainter : public Registered<DynamicReflectLitPainter, Painter> {
 public:
  static constexpr const char* qzName = "DynamicReflectLitPainter";
  static constexpr uint32_t kVu1ReflectionParams = 46;

  Qz::FieldList fields() {
    return {Qz::field("textures", &textures), Qz::field("channels", &channels),
            Qz::field("shininessPower", &shininessPower)};
  }
  // Writes the slot count to the console.
  void init();
  // The passes, each texture's name and the pass count to the console.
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
  void drawSolidColor(DrawTriMesh*, const float*, Lumo::RenderState&) override {}
  void resetDeform(DrawTriMesh* mesh) override;

  int passCount() const { return passes.size(); }

  PointersArray<Texture> textures;
  QzArray<int32_t> channels;
  Array<PassEntry> passes;
  int32_t shininessPower = 0;
  // Sent to VU1 46 on every draw.
  float reflectionParams[4] = {0.0f, 1.0f, 0.0f, 0.0f};

  // The debug menu's switches: while clear, a pass appends its batches'
  // references without starting a program on them.
  static inline int32_t dynamicReflectionPassOn = 1;
  static inline int32_t dynamicSolidPassOn = 1;
  // The debug menu's damage switch; kept for the cars' damage, which nothing
  // draws yet.
  static inline int32_t dynamicDamagePassOn = 1;
  static const char* reflectionMenuText() {
    return dynamicReflectionPassOn ? "Disable Reflection Pass" : "Enable Reflection Pass";
  }
  static const char* solidMenuText() { return "Disable Solid Pass"; }

  // The class's model-matrix cache and the constants it sends.
  static LitPainterData litData;
};
