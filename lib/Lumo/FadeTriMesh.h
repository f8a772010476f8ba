// A draw tri-mesh that fades out with its distance from the camera, and
// optionally with the angle its owner is seen under.
//
// Each replay of its transparent parts computes a fade value c; below 1 the
// render state's fade program goes on with the fade alpha c x 128 around the
// mesh's draw. A post-drawn mesh is not drawn when the transparent lists reach
// it: it collects its parts in the fade list, which `drawAll` draws after the
// view's five layers with the depth test and depth writes off.
//
// Fading acts only through painters that dispatch through entry 95 (the
// simple painters): the fade program is the entry word that the dispatcher
// reads, and lit painters ignore the entry word.
//
// The mesh draws only as transparent parts: with a painter that makes it
// opaque it lands in the solid lists and draws nothing (reported once).
#pragma once

#include <cstdint>

#include "lib/Lumo/Array.h"
#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/Registered.h"

class FadeTriMesh : public Registered<FadeTriMesh, DrawTriMesh> {
 public:
  static constexpr const char* qzName = "FadeTriMesh";
  static constexpr int kFadeListReserve = 32;

  FadeTriMesh() = default;
  // Leaves the fade list and releases the index list.
  ~FadeTriMesh() override;

  // DrawTriMesh::finalize, then room in the fade list.
  void init();

  // A new FadeTriMesh with every field copied.
  DrawTriMesh* clone() override;
  void setFadeScale(float scale) override { fadeScale = scale; }

  // Nothing: the mesh has no solid draw.
  void drawSolid(Lumo::RenderState& rs) override;
  // Drawn faded at once, or deferred to the fade list when post-drawn.
  void drawTransparent(Lumo::RenderState& rs, const Array<int>& parts) override;

  // The ramp from minFade at minDist to maxFade at maxDist (a step when the
  // two distances are equal), times the angle term and fadeScale, held to
  // [0, 1].
  float computeFade(Lumo::RenderState& rs, float distance) const;
  // The fade around DrawTriMesh::drawTransparent, at the owner's distance.
  void drawFaded(Lumo::RenderState& rs, const Array<int>& parts);

  // The fade list in order of appending, depth test and writes off.
  static void drawAll(Lumo::RenderState& rs);
  // Empties the fade list (its storage and the meshes' index lists kept).
  static void resetAll();
  static Array<FadeTriMesh*>& fadeList() { return fadeList_; }

  void setMinDist(float d) { minDist = d; }
  void setMaxDist(float d) { maxDist = d; }
  void setMinFade(float f) { minFade = f; }
  void setMaxFade(float f) { maxFade = f; }
  void setDotRange(float r) { dotRange = r; }
  void setPostDraw(int32_t on) { postDraw = on; }

  float minDist = 1.0f;
  float maxDist = 30.0f;
  float minFade = 1.0f;
  float maxFade = 0.0f;
  // Negative: no angle term; else the width of the angle window.
  float dotRange = -1.0f;
  float fadeScale = 1.0f;
  int32_t postDraw = 0;
  // Current at the latest deferred draw of the pass.
  ModelRecord* modelRecord = nullptr;
  Array<int> indexList;
  int32_t inFadeList = 0;

 private:
  bool solidReported_ = false;
  static inline Array<FadeTriMesh*> fadeList_;
};
