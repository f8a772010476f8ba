// An unlit textured mesh with an environment reflection under it. Near the
// camera a first pass maps `reflectionTexture` through reflection coordinates
// that VU1 works out per vertex from the camera and the vertex normal; a
// second pass draws the base texture with the mesh's own coordinates,
// blended so that the base texture's alpha lets the reflection show through.
// Farther away only the base pass is drawn, opaque. No lighting is sent.
//
// A group of the mesh holds S = max(1, passes) + 1 batches: batch 0 carries
// the reflection pass, the last one the base pass; those between are not
// drawn.
#pragma once

#include <cstdint>

#include "lib/Lumo/Multitexture.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/Registered.h"
#include "lib/Lumo/SimpleWriter.h"
#include "lib/Lumo/Texture.h"
#include "lib/math/Matrix4.h"

struct ModelRecord;

class ReflectPainter : public Registered<ReflectPainter, Painter> {
 public:
  static constexpr const char* qzName = "ReflectPainter";
  // Squared distance (at zoom 1 and reflection scale 1) within which the
  // reflection is drawn: 2,000 units.
  static constexpr float kReflectionDistanceSquared = 4000000.0f;
  static constexpr uint32_t kVu1Matrices = 28;

  Qz::FieldList fields() {
    return {Qz::field("textures", &textures), Qz::field("channels", &channels),
            Qz::field("shininessPower", &shininessPower), Qz::field("reflectionTexture", &reflectionTexture)};
  }
  void initMultitexture() { Multitexture::buildPasses(textures, passes, false); }

  int32_t isTransparent() const override { return 0; }
  int32_t hasTexture() const override { return Multitexture::firstSet(textures); }
  Texture* getTexture(int pass) override { return Multitexture::textureAt(textures, pass); }
  void getTextureSize(int pass, int& width, int& height) override {
    Multitexture::textureSize(textures, pass, width, height);
  }
  // Draws the whole mesh; the index list is not read.
  void draw(DrawTriMesh* mesh, const Array<int>& indexList, Lumo::RenderState& rs) override;
  void drawDecal(DrawTriMesh*, Decal*, Lumo::RenderState&) override {}
  Painter* clone() override;

  int passCount() const { return passes.size(); }
  // Draw-data entries per group.
  int groupStep() const { return (passCount() > 0 ? passCount() : 1) + 1; }

  PointersArray<Texture> textures;
  QzArray<int32_t> channels;
  Array<PassEntry> passes;
  int32_t shininessPower = 0;
  Texture* reflectionTexture = nullptr;

  // The debug menu's switches: while the first is set nothing is drawn, while
  // the second no reflection pass.
  static inline int32_t reflectPainterHidden = 0;
  static inline int32_t reflectPainterPassHidden = 0;
  static const char* hideMenuText() { return reflectPainterHidden ? "Show ReflectPainter" : "Hide ReflectPainter"; }
  static const char* hidePassMenuText() {
    return reflectPainterPassHidden ? "Show Reflection Pass" : "Hide Reflection Pass";
  }

  // The transpose of the inverse model matrix, for the frame and model record
  // it was worked out for (the frame, not the render pass).
  struct MatrixCache {
    Math::Matrix4 invModelT = Math::Matrix4::identity;
    int32_t frame = -1;
    ModelRecord* record = nullptr;
    uint32_t inversions = 0;
  };
  static MatrixCache cache;
};
