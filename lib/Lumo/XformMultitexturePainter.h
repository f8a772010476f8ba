// An unlit mesh drawn in several texture passes, the later ones through a
// texture matrix: a scale, three rotations and an offset about the texture
// centre, built here from the parameters of channel `channels`[0] and applied
// per vertex on VU1 (addresses 11 to 14). A mesh with one pass draws it
// through the matrix.
//
// The parameter arrays are animated by the painter's interpolator chain,
// evaluated at most once per render pass at `interpolatorTime` or, with
// `uvSpeed`, at a time proportional to the object's horizontal distance from
// the world origin. With `lightReflect` the offsets of channel 0 follow the
// direction from the camera to the object.
//
// A mesh it draws holds P batches per group, P its pass count. Groups are
// drawn in pairs, one in each VU1 input buffer; a lone last group flips the
// buffer back with entry 1091 between its passes.
#pragma once

#include <cstdint>

#include "lib/Lumo/Multitexture.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/Registered.h"
#include "lib/Lumo/SimpleWriter.h"
#include "lib/Lumo/Texture.h"
#include "lib/math/Matrix4.h"

class Geometry;

// A pass of this painter: the common two words, then a copy of the slot
// index between two words nothing writes.
struct XformPassEntry {
  int32_t numTextures;
  int32_t textureIndex;
  int32_t unused0;
  int32_t slot;
  int32_t unused1;
};

class XformMultitexturePainter : public Registered<XformMultitexturePainter, Painter> {
 public:
  static constexpr const char* qzName = "XformMultitexturePainter";
  // VU1 address of the header qword; the texture matrix follows it.
  static constexpr uint32_t kVu1Header = 10;

  Qz::FieldList fields() {
    return {Qz::field("textures", &textures), Qz::field("channels", &channels), Qz::field("uOffset", &uOffset),
            Qz::field("vOffset", &vOffset),   Qz::field("uScale", &uScale),     Qz::field("vScale", &vScale),
            Qz::field("uAngle", &uAngle),     Qz::field("vAngle", &vAngle),     Qz::field("wAngle", &wAngle),
            Qz::field("lightReflect", &lightReflect), Qz::field("uvSpeed", &uvSpeed)};
  }
  // Reports a channel the parameter arrays do not reach, or a `lightReflect`
  // without offsets for channel 0; the missing values draw neutral.
  void init();
  void initMultitexture();

  int32_t isTransparent() const override { return Multitexture::firstTransparent(textures); }
  int32_t hasTexture() const override { return 1; }
  void setTexture(int pass, Texture* texture, int channel) override {
    Multitexture::setFourSlots(textures, pass, texture, channels, channel);
  }
  Texture* getTexture(int pass) override { return Multitexture::textureAt(textures, pass); }
  void getTextureSize(int pass, int& width, int& height) override {
    Multitexture::textureSize(textures, pass, width, height);
  }
  void draw(DrawTriMesh* mesh, const Array<int>& indexList, Lumo::RenderState& rs) override;
  void drawDecal(DrawTriMesh*, Decal*, Lumo::RenderState&) override {}

  int passCount() const { return passes.size(); }
  // The channel whose parameters the draw uses: `channels`[0], 0 without one.
  int channel() const { return channels.empty() ? 0 : channels[0]; }
  // The texture matrix of the channel's parameters (row vectors: (s, t, 0, 1)
  // × M), a missing parameter taken as neutral.
  Math::Matrix4 textureMatrix() const;

  PointersArray<Texture> textures;
  QzArray<int32_t> channels;
  Array<XformPassEntry> passes;
  QzArray<float> uOffset, vOffset;
  QzArray<float> uScale, vScale;
  // Rotations about x, y and z, in radians.
  QzArray<float> uAngle, vAngle, wAngle;
  bool lightReflect = false;
  bool uvSpeed = false;
  // The render pass of the last evaluation of the interpolator chain.
  int32_t frameStamp = -1;

  // The time the interpolators run at without `uvSpeed`; the game sets it
  // once a frame while it is not paused.
  static inline float interpolatorTime = 0.0f;

 private:
  // The owner's centre through the current model matrix.
  static Math::Vector3 worldCentre(Geometry* owner, const Lumo::RenderState& rs);
};
