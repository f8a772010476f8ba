// Shared by the drawing tests: a clean object model and draw keys, a render
// state with transparent lists, meshes and painters made in code, and a
// painter that records what it was asked to draw.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "console/ee/GuestMemory.h"
#include "lib/Lumo/DrawList.h"
#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/QzIn.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/Lumo/TransparentDrawList.h"
#include "lib/Lumo/tests/QzTestSupport.h"
#include "lib/platform/Packet.h"
#include "tools/testsupport/RenderStateSupport.h"

namespace drawtest {

// What a recording painter was asked.
struct PainterCall {
  std::string what;  // "draw", "combined", "solidColor", "decal"
  DrawTriMesh* mesh;
  std::vector<int> parts;
  std::vector<SolidItem*> items;  // of a combined draw, in chain order
  int32_t depthWrite;             // the render state's, context 0, at the call
  int32_t colorScaling;
  int32_t fog;
};

// Answers `transparent` and records every draw call in `calls`.
class RecordingPainter : public Painter {
 public:
  explicit RecordingPainter(std::vector<PainterCall>* log, bool isTransparentPainter = false, Texture* t = nullptr)
      : calls(log), transparent(isTransparentPainter), texture(t) {}
  int32_t isTransparent() const override {
    ++transparencyAsked;
    return transparent;
  }
  Texture* getTexture(int pass) override { return pass == 0 ? texture : nullptr; }
  void draw(DrawTriMesh* mesh, const Array<int>& parts, Lumo::RenderState& rs) override {
    calls->push_back({"draw", mesh, std::vector<int>(parts.begin(), parts.end()), {}, rs.depthWrite[0],
                      rs.colorScalingEnabled, rs.fogEnabled});
  }
  void drawCombined(SolidItemKeyData* list, Lumo::RenderState& rs) override {
    PainterCall call{"combined", nullptr, {}, {}, rs.depthWrite[0], rs.colorScalingEnabled, rs.fogEnabled};
    for (SolidItemKeyData* n = list; n; n = n->next) call.items.push_back(n->item);
    calls->push_back(call);
  }
  void drawSolidColor(DrawTriMesh* mesh, const float*, Lumo::RenderState& rs) override {
    calls->push_back({"solidColor", mesh, {}, {}, rs.depthWrite[0], rs.colorScalingEnabled, rs.fogEnabled});
  }

  std::vector<PainterCall>* calls;
  bool transparent;
  Texture* texture;
  mutable int transparencyAsked = 0;
};

// A batch of qwc qwords whose words count up from `first`, in guest memory.
inline DrawDataEntry makeBatch(int qwc, int triangles, int vertices, uint32_t first = 0) {
  auto* block = new (std::align_val_t(16)) uint8_t[qwc * 16];
  for (int i = 0; i < qwc * 4; ++i) {
    uint32_t w = first + uint32_t(i);
    std::memcpy(block + 4 * i, &w, 4);
  }
  return {ee::toGuest(block), uint16_t(qwc), uint16_t(triangles), uint16_t(vertices)};
}

class DrawTest : public QzTest {
 protected:
  void SetUp() override {
    QzTest::SetUp();
    SolidItemKey::resetAll();
    ee::ConsoleCapture quiet;
    // Class ids, as after a load.
    QzIn::initAll();
    rs = lumotest::freshRenderState(kDrawLayers, 64);
  }
  void TearDown() override {
    for (DrawTriMesh* m : meshes_) delete m;
    for (Geometry* g : geometries_) delete g;
    for (Painter* p : painters_) delete p;
    rs.reset();
    SolidItemKey::resetAll();
    DrawTriMesh::hideSolids = 0;
    DrawTriMesh::hideTransparents = 0;
    DrawTriMesh::useMeshLodK = 1;
    QzTest::TearDown();
  }

  // A mesh of `batches` batches of 4 qwords, deleted by the fixture.
  template <class Mesh = DrawTriMesh>
  Mesh* mesh(Painter* painter, int batches = 1, uint8_t flags = 0, const char* name = "mesh") {
    auto* m = new Mesh();
    m->setName(name);
    m->painter = painter;
    m->flags = flags;
    for (int i = 0; i < batches; ++i) m->drawDataList.append(makeBatch(4, 2 + i, 4 + i, uint32_t(100 * i)));
    meshes_.push_back(m);
    return m;
  }
  RecordingPainter* recorder(bool transparent = false, Texture* texture = nullptr) {
    auto* p = new RecordingPainter(&calls, transparent, texture);
    painters_.push_back(p);
    return p;
  }
  template <class P>
  P* keep(P* painter) {
    painters_.push_back(painter);
    return painter;
  }
  Geometry* geometry() {
    auto* g = new Geometry();
    geometries_.push_back(g);
    return g;
  }
  // The matrices of a model placed at `x` on the x axis, as the current ones.
  void placeAt(float x) {
    Math::Matrix4 m = Math::Matrix4::identity;
    m.m[12] = x;
    rs->transformStack->model->load(m);
    rs->transformStack->model->markChanged();
  }

  std::unique_ptr<Lumo::RenderState> rs;
  std::vector<PainterCall> calls;

 private:
  std::vector<DrawTriMesh*> meshes_;
  std::vector<Geometry*> geometries_;
  std::vector<Painter*> painters_;
};

}  // namespace drawtest
