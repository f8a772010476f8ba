// An unlit mesh drawn once per texture: each pass binds its own texture (which
// sets blending from that texture's transparency) and draws its own batch of
// every group, all groups with pass 0 before any with pass 1. Passes after the
// first can draw with white vertex colours instead of the mesh's.
//
// A mesh it draws holds P batches per group, P its pass count: entry g × P + i
// carries pass i of group g. A subset draw (a non-empty index list) draws
// nothing. The decal draw projects the decal's texture onto batch 0 of each
// group in one pass.
#pragma once

#include <cstdint>

#include "lib/Lumo/Multitexture.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/Registered.h"
#include "lib/Lumo/SimpleWriter.h"
#include "lib/Lumo/Texture.h"

class SimpleMultitexturePainter : public Registered<SimpleMultitexturePainter, Painter> {
 public:
  static constexpr const char* qzName = "SimpleMultitexturePainter";

  Qz::FieldList fields() {
    return {Qz::field("useWhiteColor", &useWhiteColor), Qz::field("textures", &textures),
            Qz::field("channels", &channels)};
  }
  void initMultitexture() { Multitexture::buildPasses(textures, passes, false); }

  int32_t isTransparent() const override { return 0; }
  int32_t hasTexture() const override { return 1; }
  Texture* getTexture(int pass) override { return Multitexture::textureAt(textures, pass); }
  void getTextureSize(int pass, int& width, int& height) override {
    Multitexture::textureSize(textures, pass, width, height);
  }
  void draw(DrawTriMesh* mesh, const Array<int>& indexList, Lumo::RenderState& rs) override;
  // Batch 0 of each group with texture coordinates projected through the
  // model and decal matrices, in the texture and blend state the decal draw
  // set; a decal without a texture draws nothing.
  void drawDecal(DrawTriMesh* mesh, Decal* decal, Lumo::RenderState& rs) override;

  int passCount() const { return passes.size(); }

  bool useWhiteColor = true;
  PointersArray<Texture> textures;
  QzArray<int32_t> channels;
  Array<PassEntry> passes;
};
