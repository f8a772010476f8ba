// The lit painter of meshes that need no reflection: lit on VU1 by up to four
// directional lights and two point lights, its first texture modulated by the
// lit vertex colour. Within 20 metres (at normal zoom) it uses the entries with
// highlights, farther away or while its object fades the cheaper far entries.
//
// A mesh it draws holds P batches per group, P its pass count: the full draw
// runs batch 0 of each group; the subset draw runs every batch of each listed
// group, the later ones through the output-only entry 67.
#pragma once

#include <cstdint>

#include "lib/Lumo/LitPainterData.h"
#include "lib/Lumo/Multitexture.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/Registered.h"
#include "lib/Lumo/SimpleWriter.h"
#include "lib/Lumo/Texture.h"

class LitSimplePainter : public Registered<LitSimplePainter, Painter> {
 public:
  static constexpr const char* qzName = "LitSimplePainter";
  // Squared distance (at zoom 1) within which the near entries are used.
  static constexpr float kNearDistanceSquared = 400.0f;

  Qz::FieldList fields() { return {Qz::field("textures", &textures), Qz::field("shininessPower", &shininessPower)}; }
  void initMultitexture();

  int32_t isTransparent() const override { return Multitexture::firstTransparent(textures); }
  int32_t hasTexture() const override { return Multitexture::firstSet(textures); }
  void setTexture(Texture* texture) override { Multitexture::setOnly(textures, texture, nullptr); }
  void setTexture(int pass, Texture* texture, int) override {
    Multitexture::setSlot(textures, pass, texture, nullptr, 0);
  }
  Texture* getTexture(int pass) override { return Multitexture::textureAt(textures, pass); }
  void getTextureSize(int pass, int& width, int& height) override {
    Multitexture::textureSize(textures, pass, width, height);
  }
  void draw(DrawTriMesh* mesh, const Array<int>& indexList, Lumo::RenderState& rs) override;
  void drawSolidColor(DrawTriMesh* mesh, const float colour[4], Lumo::RenderState& rs) override;
  void resetDeform(DrawTriMesh* mesh) override;
  Painter* clone() override;

  int passCount() const { return passes.size(); }

  PointersArray<Texture> textures;
  Array<PassEntry> passes;
  int32_t shininessPower = 0;

  // The class's model-matrix cache and the constants it sends.
  static LitPainterData litData;

 private:
  // The texture state of a pass: slot 0 bound, or texturing off.
  void applyTextureState(Lumo::RenderState& rs, bool faded, bool firstPass);
};
