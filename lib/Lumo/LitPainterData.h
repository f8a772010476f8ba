// The constants a lit painter puts into VU1 data memory at 10 to 43 before it
// references a mesh's batches: the lights in the mesh's own coordinate space,
// their colours times the material's, the model matrices and the nearby point
// lights. The lit program entries read them there.
//
// One instance per painter class: it keeps the inverse of the model matrix and
// its transpose for the render pass and model record it was worked out for, so
// the many meshes of one object share one inversion per pass.
//
// Rows are stored as VU1 reads them, one qword each: `directions` and
// `halfVectors` hold component j of the four lights in qword j (a normal times
// them gives the four N·L), `diffuse` and `specular` hold light i's colour in
// qword i.
#pragma once

#include <cstdint>

#include "lib/Lumo/Array.h"
#include "lib/math/Matrix4.h"
#include "lib/math/Vector4.h"

class LightGroup;
class Material;
class PointLight;
struct ModelRecord;
namespace Lumo {
class RenderState;
}

class LitPainterData {
 public:
  // VU1 addresses.
  static constexpr uint32_t kHeader = 10;
  static constexpr uint32_t kLighting = 11;
  static constexpr uint32_t kLightingQwords = 17;
  static constexpr uint32_t kMatrices = 28;
  static constexpr uint32_t kMatrixQwords = 10;
  static constexpr uint32_t kPointPositions = 38;
  static constexpr uint32_t kPointColours = 42;
  static constexpr int kMaxPointLights = 2;
  // The header, the lighting and the matrix blocks: addresses 10 to 37.
  static constexpr uint32_t kConstantQwords = 1 + kLightingQwords + kMatrixQwords;

  // Qwords 10 to 37, in address order.
  struct alignas(16) Constants {
    int32_t header[4];  // lights, point lights, shininess power + 1, alpha word
    Math::Vector4 directions[4];
    Math::Vector4 diffuse[4];
    Math::Vector4 halfVectors[4];
    Math::Vector4 specular[4];
    Math::Vector4 ambient;
    Math::Matrix4 invModelT;
    Math::Matrix4 model;
    Math::Vector4 cameraPosition;
    Math::Vector4 cameraDirection;
  };
  static_assert(sizeof(Constants) == 16 * kConstantQwords);

  // The group that lights a mesh: its owner's, else the render state's
  // override, else its default; null when there is none.
  static LightGroup* chooseGroup(LightGroup* ownersGroup, const Lumo::RenderState& rs);
  // The lit program entry: near with point lights 0, near without 8; far 18
  // while the owner fades, else 23.
  static int programEntry(bool nearEntry, int pointLights, bool faded);

  // The inverse model matrix and its transpose, worked out again only when
  // the render pass or the model record changed: true when they were.
  bool updateModel(Lumo::RenderState& rs);
  // The light counts, directions, half vectors, colour rows and ambient of the
  // group (zero without one).
  void setLights(LightGroup* group, const Material& material, Lumo::RenderState& rs);
  // The model matrix (the model stack's top) and the camera qwords.
  void setMatrices(const Lumo::RenderState& rs);
  // The first two point lights of a family's list (null: none); x, y and z of
  // their colours are multiplied by colourScale. Returns the count sent.
  int setPointLights(const Array<PointLight*>* list, const Material& material, float colourScale = 1.0f);
  void setHeader(int shininessPower, int alphaWord);

  // Uploads to the render state's current packet.
  void uploadHeader(Lumo::RenderState& rs) const;
  void uploadLighting(Lumo::RenderState& rs) const;
  void uploadMatrices(Lumo::RenderState& rs) const;
  // 10 to 37 in one piece.
  void uploadConstants(Lumo::RenderState& rs) const;
  // Both point-light blocks, when there are point lights.
  void uploadPointLights(Lumo::RenderState& rs) const;

  const Constants& constants() const { return constants_; }
  int pointLightCount() const { return constants_.header[1]; }

  Math::Matrix4 invModel = Math::Matrix4::identity;
  Math::Matrix4 invModelT = Math::Matrix4::identity;
  // How often updateModel worked them out.
  uint32_t inversions = 0;

 private:
  static constexpr int32_t kStale = -1;

  Constants constants_{};
  Math::Vector4 pointPositions_[kMaxPointLights];
  Math::Vector4 pointColours_[kMaxPointLights];
  int32_t modelStamp_ = kStale;
  ModelRecord* modelRecord_ = nullptr;
};
