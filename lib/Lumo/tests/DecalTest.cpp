// Decals: their order by pass and creation, the texture state once per decal
// and layer, the matrix uploads, what meshes record, the frame stamp, and the
// fixed pools.
#include "lib/Lumo/Decal.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "lib/Lumo/Texture.h"
#include "lib/Lumo/tests/DrawTestSupport.h"
#include "lib/scene/Movable.h"
#include "tools/testsupport/PacketReader.h"

namespace {

using drawtest::DrawTest;

// What the decal draw reached: "bind <texture>", "project <decal>" and
// "<decal> <mesh>" for each painter decal draw.
std::vector<std::string> events;

// Runs decals through stub textures and painters that append to one shared event list, so that a
// test can compare the order of binds, projections and draws. A decal is created, attached to a
// mesh with addDecal, recorded when that mesh is drawn, and replayed by Decal::drawAll for the
// mesh's layer. Decal::beginPass starts a new pass and ends the life of the decals before it, so
// these steps must all happen within one pass.
struct NamedTexture : Texture {
  explicit NamedTexture(const char* n) : label(n) {}
  void bind(Lumo::RenderState&) override { events.push_back(std::string("bind ") + label); }
  const char* label;
};

// Leaves draw empty so that ordinary mesh draws add no events. drawDecal also samples blending and
// the depth function at the moment of the call, since a later step of the same drawAll can change
// them.
class DecalPainter : public Painter {
 public:
  void draw(DrawTriMesh*, const Array<int>&, Lumo::RenderState&) override {}
  void drawDecal(DrawTriMesh* mesh, Decal* decal, Lumo::RenderState& rs) override {
    events.push_back(std::string(names->at(decal)) + " " + mesh->getName());
    blendingAtDraw.push_back(rs.blending[rs.currentContext]);
    depthFuncAtDraw.push_back(rs.depthFunc[rs.currentContext]);
  }
  // Borrowed from the fixture and null until SetUp sets it. The lookup uses at(), which throws for
  // a decal that was not made through the fixture's decal().
  const std::map<Decal*, const char*>* names = nullptr;
  std::vector<int> blendingAtDraw, depthFuncAtDraw;
};

class DecalTest : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    // The event list is a file-level variable and outlives a test, so events of the test before
    // would otherwise show up in this one.
    events.clear();
    Decal::beginPass();
    painter = keep(new DecalPainter());
    painter->names = &names;
  }
  // With the texture "t" unless another is given.
  Decal* decal(const char* name, int pass, Texture* texture = nullptr, Geometry* projector = nullptr) {
    Decal* d = Decal::create(Math::Matrix4::identity, texture ? texture : &texture_, projector, pass, 0);
    // Assignment, not insertion: a decal made after a new pass may get the address of an earlier
    // one, and the new name must then replace the old.
    names[d] = name;
    return d;
  }
  DrawTriMesh* onLayer(const char* name, int layer) {
    DrawTriMesh* m = mesh(painter, 1, 0, name);
    m->setLayer(static_cast<uint8_t>(layer));
    return m;
  }
  // Every layer's decal draw, events prefixed by the layer.
  std::vector<std::string> drawLayers() {
    std::vector<std::string> out;
    for (int layer = 0; layer < kDrawLayers; ++layer) {
      // Cleared before each layer, so that the events copied below belong to this layer alone.
      events.clear();
      Decal::drawAll(*rs, layer);
      for (const std::string& e : events) out.push_back(std::to_string(layer) + ": " + e);
    }
    return out;
  }

  DecalPainter* painter = nullptr;
  std::map<Decal*, const char*> names;
  NamedTexture texture_{"t"};
};

TEST_F(DecalTest, EachLayerDrawsPassZeroDecalsThenPassOneInCreationOrder) {
  DrawTriMesh* m = onLayer("m", 2);
  // Created as A, B, C, D, E with passes 1, 0, 1, 2, -1. B comes first as the one decal of pass 0,
  // then A and C in creation order; D and E have passes that no layer draws. The texture is bound
  // again for each decal although all three share it.
  for (auto [name, pass] : {std::pair{"A", 1}, {"B", 0}, {"C", 1}, {"D", 2}, {"E", -1}}) m->addDecal(decal(name, pass));
  m->draw(*rs);
  EXPECT_EQ(drawLayers(), (std::vector<std::string>{"2: bind t", "2: B m", "2: bind t", "2: A m", "2: bind t",
                                                    "2: C m"}));
  // The draw leaves the default depth function; immediate drawing is on again.
  EXPECT_EQ(painter->depthFuncAtDraw, (std::vector<int>{Lumo::DEPTH_GEQUAL, Lumo::DEPTH_GEQUAL,
                                                        Lumo::DEPTH_GEQUAL}));
  EXPECT_EQ(rs->immediateDrawFlag, 1);
}

TEST_F(DecalTest, TheTextureStateIsSetOncePerDecalAndLayerBeforeItsFirstMesh) {
  NamedTexture other("u");
  auto* shadowCaster = new Sceno::Movable();
  // The hook runs in place of the texture bind, so "bind u" never appears in the expected events.
  // It turns blending off on purpose: the checks below then prove that blending is turned on after
  // the projection.
  shadowCaster->projectHook = [](Sceno::Movable&, Lumo::RenderState& rs, Texture*, Decal*) {
    events.push_back("project");
    rs.setBlending(0);
  };
  Decal* plain = decal("P", 0);
  Decal* projected = decal("Q", 1, &other, shadowCaster);
  DrawTriMesh* a = onLayer("a", 1);
  DrawTriMesh* b = onLayer("b", 3);
  DrawTriMesh* c = onLayer("c", 3);
  for (DrawTriMesh* m : {a, b, c}) {
    m->addDecal(plain);
    m->addDecal(projected);
    m->draw(*rs);
  }
  EXPECT_EQ(drawLayers(), (std::vector<std::string>{"1: bind t", "1: P a", "1: project", "1: Q a", "3: bind t",
                                                    "3: P b", "3: P c", "3: project", "3: Q b", "3: Q c"}));
  // Blending is on for the projected decal's draws.
  ASSERT_EQ(painter->blendingAtDraw.size(), 6u);
  // The six draws are P a, Q a, P b, P c, Q b, Q c, so the projected decal's are at 1, 4 and 5.
  EXPECT_EQ(painter->blendingAtDraw[1], 1);
  EXPECT_EQ(painter->blendingAtDraw[4], 1);
  EXPECT_EQ(painter->blendingAtDraw[5], 1);
  // Made here and not by the fixture's geometry(), so the test deletes it, after the last draw
  // that can call its hook.
  delete shadowCaster;
}

TEST_F(DecalTest, TheMatrixGoesUpOnlyWhenTheRecordChanges) {
  Decal* d = decal("D", 0);
  DrawTriMesh* a = onLayer("a", 2);
  DrawTriMesh* b = onLayer("b", 2);
  struct Case {
    const char* what;
    std::vector<std::pair<DrawTriMesh*, float>> draws;  // mesh, placement
    std::size_t uploads;
  } cases[] = {
      {"two meshes of one placement", {{a, 1}, {b, 1}}, 1},
      {"one mesh placed twice", {{a, 1}, {a, 2}}, 2},
      {"back to the first placement", {{a, 1}, {b, 2}, {a, 3}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Decal::beginPass();
    rs->transformStack->reset();
    // Made again for each case, because beginPass has emptied the decal pool.
    d = decal("D", 0);
    float placed = 0;
    for (auto [m, x] : c.draws) {
      // placeAt marks the matrices as changed on each call, so it is skipped while x stays the
      // same. The first case then places once and both meshes share a record; the second places
      // the same mesh twice and needs two uploads.
      if (x != placed) placeAt(x);
      placed = x;
      m->addDecal(d);
      m->draw(*rs);
    }
    // An unrelated record is current when the layer is drawn.
    placeAt(9);
    // Makes the record at x = 9 the current one, so the first decal draw can't rely on a matrix
    // that is already up. The first case therefore expects 1 upload, not 0.
    rs->transformStack->setModelRecord(rs->transformStack->getModelRecord());
    rs->currentPacket->reset();
    Decal::drawAll(*rs, 2);
    lumotest::PacketReader reader(*rs->currentPacket);
    EXPECT_EQ(reader.fault(), "");
    EXPECT_EQ(reader.unpacksTo(4).size(), c.uploads);
    // Draws are counted, not distinct meshes: the same mesh drawn at two placements counts 2.
    EXPECT_EQ(d->drawMeshCount, int(c.draws.size()));
  }
}

TEST_F(DecalTest, OnlyMeshesDrawnInThePassOfTheirAttachmentRecord) {
  Decal* d1 = decal("D1", 0);
  Decal* d2 = decal("D2", 0);
  DrawTriMesh* drawn = onLayer("drawn", 2);
  DrawTriMesh* culled = onLayer("culled", 2);
  drawn->addDecal(d1);
  drawn->addDecal(d2);
  culled->addDecal(d1);
  drawn->draw(*rs);
  // The newest attachment records first; each decal keeps its own list.
  ASSERT_EQ(d1->drawMeshCount, 1);
  ASSERT_EQ(d2->drawMeshCount, 1);
  // Compares addresses to learn the order of recording, which relies on the pool handing out its
  // nodes at rising addresses.
  EXPECT_LT(static_cast<void*>(d2->drawMeshesHead), static_cast<void*>(d1->drawMeshesHead));
  // Drawn again in the pass: its attachments were used up.
  drawn->draw(*rs);
  EXPECT_EQ(d1->drawMeshCount, 1);

  // The culled mesh, drawn in the next pass without a new attachment.
  Decal::beginPass();
  Decal* d3 = decal("D3", 0);
  // The mesh still carries its attachment to D1 from the pass before. It must not record now, not
  // even into D3, which may occupy the slot D1 had.
  culled->draw(*rs);
  EXPECT_EQ(d3->drawMeshCount, 0);
  EXPECT_EQ(drawLayers(), std::vector<std::string>{});
  // A stamp 65536 passes on is still another pass.
  culled->addDecal(d3);
  // 65536 is 2 to the 16th, so a stamp kept in 16 bits would have come round to the same value and
  // the old attachment would look current.
  for (int i = 0; i < 65536; ++i) Decal::beginPass();
  Decal* d4 = decal("D4", 0);
  culled->draw(*rs);
  EXPECT_EQ(d4->drawMeshCount, 0);
  EXPECT_EQ(drawLayers(), std::vector<std::string>{});
}

TEST_F(DecalTest, AfterAResetNothingIsDrawn) {
  DrawTriMesh* m = onLayer("m", 0);
  m->addDecal(decal("D", 0));
  m->draw(*rs);
  Decal::resetAll();
  EXPECT_EQ(Decal::count(), 0);
  EXPECT_EQ(drawLayers(), std::vector<std::string>{});
}

using DecalDeathTest = DecalTest;

// EXPECT_EXIT runs each fill in a child process, so the exhausted pool doesn't reach the parent.
// The loops use <= to ask for one more than the capacity, and the error must end the process with
// status 70.
TEST_F(DecalDeathTest, AFullPoolIsAFatalErrorNamingIt) {
  struct Case {
    const char* pool;
    void (*fill)(DrawTriMesh* m, Lumo::RenderState& rs);
  } cases[] = {
      {"Decal::allocator is full", [](DrawTriMesh*, Lumo::RenderState&) {
         for (int i = 0; i <= Decal::kMaxDecals; ++i) Decal::create(Math::Matrix4::identity, nullptr, nullptr, 0, 0);
       }},
      {"Decal::drawMeshAllocator is full", [](DrawTriMesh* m, Lumo::RenderState& rs) {
         Decal* d = Decal::create(Math::Matrix4::identity, nullptr, nullptr, 0, 0);
         for (int i = 0; i <= Decal::kMaxDrawMeshes; ++i) Decal::addDrawMesh(d, m, rs);
       }},
      {"DecalListNode::allocator is full", [](DrawTriMesh* m, Lumo::RenderState&) {
         Decal* d = Decal::create(Math::Matrix4::identity, nullptr, nullptr, 0, 0);
         for (int i = 0; i <= Decal::kMaxAttachments; ++i) m->addDecal(d);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pool);
    DrawTriMesh* m = onLayer("m", 2);
    // Exactly the capacity fits.
    Decal::beginPass();
    // Filling the pool here in each round also shows that beginPass gives all decals back: without
    // that, the second round would already fail in the parent.
    for (int i = 0; i < Decal::kMaxDecals; ++i) Decal::create(Math::Matrix4::identity, nullptr, nullptr, 0, 0);
    Decal::beginPass();
    EXPECT_EXIT(c.fill(m, *rs), ::testing::ExitedWithCode(70), std::string(c.pool) + ".*more were asked for");
  }
}

}  // namespace
