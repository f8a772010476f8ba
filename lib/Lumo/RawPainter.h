// The lit multi-pass painter of meshes whose batches carry one set of texture
// coordinates per pass: a lit base pass with texture 0, then further passes
// with textures 1 to C − 1 over it. Near the camera, when the owner has given
// it reflection textures, the two reflection passes of ReflectLitPainter go
// first, under the base pass; the last further pass may be a headlight pass
// drawn at full brightness while the owner's headlights are on.
//
// A group of the mesh holds G = C + 1 batches, C = max(1, passes): batch 0
// carries the base pass and the environment reflection, batch 1 the building
// reflection, batch j the further pass j, and batch C the flat-colour draw.
//
// The lights' colours and the ambient go to VU1 at a fixed scale of 127,
// whatever the material's colours, and the specular power is a fixed 5. The
// lighting and matrix blocks are sent only when they changed since the last
// draw of this class; another painter drawing in between, or none at a
// frame's start and after the shared decal draw, counts as a change.
//
// The car (the owner) sets the reflection textures, the reflection
// parameters and `headlightsOn`, and clones the painter for its reflection
// copies.
#pragma once

#include <cstdint>

#include "lib/Lumo/LitPainterData.h"
#include "lib/Lumo/Multitexture.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/ReflectLitPainter.h"
#include "lib/Lumo/Registered.h"
#include "lib/Lumo/SimpleWriter.h"
#include "lib/Lumo/Texture.h"

class RawPainter : public Registered<RawPainter, Painter> {
 public:
  static constexpr const char* qzName = "RawPainter";
  // The specular power every draw sends (the header carries it plus 1).
  static constexpr int32_t kSentPower = 5;
  static constexpr float kScale = 127.0f;
  // The headlight pass's colour at VU1 2.
  static constexpr int32_t kHeadlightColour[4] = {255, 255, 255, 128};

  Qz::FieldList fields() {
    return {Qz::field("textures", &textures), Qz::field("channels", &channels),
            Qz::field("shininessPower", &shininessPower), Qz::field("headlightPass", &headlightPass)};
  }
  // Reports a painter without a material; it draws with a neutral one.
  void init();
  void initMultitexture() { Multitexture::buildPasses(textures, passes, false); }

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
  // Draws the whole mesh; the index list is not read. A null texture slot
  // below C skips its pass (the base pass then draws untextured).
  void draw(DrawTriMesh* mesh, const Array<int>& indexList, Lumo::RenderState& rs) override;
  // The flat-colour program on batch C of every whole group.
  void drawSolidColor(DrawTriMesh* mesh, const float colour[4], Lumo::RenderState& rs) override;
  void resetDeform(DrawTriMesh* mesh) override;
  Painter* clone() override;

  int passCount() const { return passes.size(); }
  // C: the passes drawn per group.
  int passesPerGroup() const { return passCount() > 0 ? passCount() : 1; }
  // G: draw-data entries per group.
  int groupStep() const { return passesPerGroup() + 1; }

  // 0 for a shininess of 1 or less, 7 from 128 on, else the smallest n with
  // shininess < 2^(n + 0.5). Nothing without a material.
  void setShininessFromMaterial();

  int32_t getShininessPower() const { return shininessPower; }
  void setShininessPower(int32_t p) { shininessPower = p; }
  Texture* getReflectionTexture() const { return reflectionTexture; }
  void setReflectionTexture(Texture* t) { reflectionTexture = t; }
  Texture* getBuildingReflectionTexture() const { return buildingReflectionTexture; }
  void setBuildingReflectionTexture(Texture* t) { buildingReflectionTexture = t; }
  float getReflectionParam(int i) const { return reflectionParams[i]; }
  void setReflectionParam(int i, float v) { reflectionParams[i] = v; }
  int32_t getMultiPassEnabled() const { return multiPassEnabled; }
  void setMultiPassEnabled(int32_t on) { multiPassEnabled = on; }
  bool getHeadlightPass() const { return headlightPass; }
  void setHeadlightPass(bool on) { headlightPass = on; }
  int32_t getHeadlightsOn() const { return headlightsOn; }
  void setHeadlightsOn(int32_t on) { headlightsOn = on; }

  PointersArray<Texture> textures;
  // Carried and copied; the draw does not read them.
  QzArray<int32_t> channels;
  Array<PassEntry> passes;
  // Carried and copied; the draw sends kSentPower.
  int32_t shininessPower = 0;
  Texture* reflectionTexture = nullptr;
  Texture* buildingReflectionTexture = nullptr;
  float reflectionParams[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  // 0: the base pass alone, with the far lit programs.
  int32_t multiPassEnabled = 1;
  bool headlightPass = false;
  int32_t headlightsOn = 0;

  // The debug menu's switches (the first two with ReflectLitPainter's).
  static inline int32_t reflectionPassHidden = 0;
  static inline int32_t buildingReflectionPassHidden = 0;
  static inline int32_t specularPassHidden = 0;

  // What the last draw of the class sent, apart from ReflectLitPainter's.
  static ReflectLitPainter::Sent sent;
  static LitPainterData litData;
};
