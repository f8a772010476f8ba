// Shadows and headlights: the decal list, the blob shadow's matrix, the
// receivers chosen by flags in the cells a box overlaps, the switches, the
// headlight's projector and field of view, and the projected shadow's decal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "lib/Lumo/Decal.h"
#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/Camera.h"
#include "lib/Lumo/Light.h"
#include "lib/Lumo/LightGroup.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/Window.h"
#include "lib/scene/Billboard.h"
#include "lib/scene/Headlight.h"
#include "lib/scene/Movable.h"
#include "lib/scene/tests/SceneTestSupport.h"
#include "tools/testsupport/FrameRunner.h"
#include "tools/testsupport/GsTrace.h"
#include "tools/testsupport/RenderStateSupport.h"

namespace {

using Math::Vector3;
using Math::Vector4;

// As a float this is the same value as the 3.1415927f case of the field-of-view test, so that case
// sits exactly on the bound.
constexpr float kPi = 3.14159265f;

// A painter whose pass 0 has the given texture.
struct TexturedPainter : Painter {
  // The texture is borrowed: the painter neither copies nor deletes it, so it must outlive the
  // draws that use it.
  explicit TexturedPainter(Texture* t) : texture(t) {}
  Texture* getTexture(int pass) override { return pass == 0 ? texture : nullptr; }
  Texture* texture;
};

// A movable standing at p, turned by `heading` about y, with a tree box.
Math::Matrix4 placement(Vector3 p, float heading) {
  // The heading is in radians, so kPi / 2 is a quarter turn.
  Math::Matrix4 m;
  m.setRotationY(Math::Angle(heading));
  m.setPosition(p);
  return m;
}

// The result keeps its raw z and w. Blob and headlight matrices give z = 1 and can be read
// directly, while the projected shadow's centre has to be divided by z first.
Vector4 mapped(const Math::Matrix4& m, Vector3 p) {
  Vector4 v(p.x, p.y, p.z, 1.0f);
  m.transform(v);
  return v;
}

// Ownership is split. Movables are raw pointers deleted in TearDown, while meshes, geometries and
// painters go with the fixture object, after the movables that refer to them. Tests either call
// updateDecals on a movable directly, which needs no list, or go through the decal list and
// updateCellChainsAll.
class MovableShadowsTest : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // The list head is static and outlives a test, so it is emptied before a test adds its own
    // movables.
    Sceno::Movable::decalHead = nullptr;
    Sceno::shadowsEnabled = Sceno::headlightsEnabled = 1;
    rs_ = lumotest::freshRenderState();
    // 4 x 4 cells of 10 m.
    grid(4, 4, 10.0f);
    // The returned cells are dropped here; the calls are made so that all sixteen are there before
    // a test looks for receivers.
    for (int x = 0; x < 4; ++x)
      for (int z = 0; z < 4; ++z) cell(x, z);
    // world_ is a member of the fixture and the instance list is static, so TearDown has to clear
    // the list before the fixture goes.
    Base<Sceno::World>::instances.append(&world_);
    blob_.format = ImageTexture::RGBA_8888;
    // Starts a pass with no decals, so that Decal::count() in a test counts that test's own. Tests
    // that loop over cases call it again for each case.
    Decal::beginPass();
  }
  void TearDown() override {
    for (Sceno::Movable* m : movables_) delete m;
    Base<Sceno::World>::instances.clear();
    lumotest::dropRenderState(rs_);
    SceneTest::TearDown();
  }
  // The tree box is in the movable's own frame, and p and heading place it in the world. The
  // fixture keeps the pointer and deletes it, so callers must not.
  Sceno::Movable* movable(Math::Box tree, Vector3 p, float heading = 0.0f) {
    auto* m = new Sceno::Movable();
    movables_.push_back(m);
    // The field-of-view test searches the console output for this name.
    m->setName("car");
    m->setBBox(tree);
    m->setWorldTransform(placement(p, heading), false);
    return m;
  }
  // The footprint is 4 by 2 and centred on the origin, so a local point has u = (x + 2) / 4 and v
  // = (z + 1) / 2.
  Sceno::Movable* car(Vector3 p, float heading = 0.0f) {
    return movable(Math::Box(Vector3(-2, 0, -1), Vector3(2, 1.5f, 1)), p, heading);
  }
  // The meshes are held by pointer, so the addresses handed out stay valid when the vector grows.
  // holders() searches this same vector, so a mesh made elsewhere would not be seen by it.
  DrawTriMesh* mesh(const std::string& name) {
    meshes_.push_back(std::make_unique<DrawTriMesh>());
    meshes_.back()->setName(name.c_str());
    return meshes_.back().get();
  }
  // A geometry whose first mesh is painted with the texture.
  Geometry* shadowGeometry(Texture* texture) {
    geometries_.push_back(std::make_unique<Geometry>());
    painters_.push_back(std::make_unique<TexturedPainter>(texture));
    DrawTriMesh* m = mesh("shadow");
    m->setPainter(painters_.back().get());
    geometries_.back()->lod[0].triMeshes.append(m);
    return geometries_.back().get();
  }
  // A receiver static in the cell: its level 0 has `meshes` meshes named
  // "<name>.<i>".
  Sceno::StaticGeo* receiver(Sceno::GridCell* in, const std::string& name, uint32_t flags, Math::Box box,
                             int meshes = 1) {
    // The box is taken as given and is not tied to the cell, which lets a test list one static in
    // two cells or hang it far above or below. With meshes = 0 the static can overlap a shadow and
    // still have nothing to hold a decal.
    auto* s = new Sceno::StaticGeo();
    statics_.push_back(s);
    s->setName(name.c_str());
    s->setFlags(flags);
    s->bbox = box;
    for (int i = 0; i < meshes; ++i) s->lod[0].triMeshes.append(mesh(name + "." + std::to_string(i)));
    in->staticGeometryList.append(s);
    return s;
  }
  // Road pieces flat on the ground over a whole cell.
  Sceno::StaticGeo* road(int x, int z, const std::string& name, uint32_t flags, int meshes = 1) {
    // The slab is 0.1 thick and fills its cell: road(1, 1) covers 10 to 20 in both x and z.
    return receiver(cell(x, z), name, flags,
                    Math::Box(Vector3(10.0f * x, 0, 10.0f * z), Vector3(10.0f * x + 10, 0.1f, 10.0f * z + 10)), meshes);
  }
  // Names of the meshes holding the decal in this pass, with repeats.
  std::multiset<std::string> holders(const Decal* decal) const {
    // A multiset keeps repeats, so a mesh that was given the same decal twice shows up twice and
    // fails the comparison.
    std::multiset<std::string> out;
    for (const auto& m : meshes_) {
      // A mesh's decal list counts only while its stamp is the current one. Without this test,
      // nodes left from an earlier pass would be read as if they were new.
      if (m->decalFrame != Decal::frameStamp()) continue;
      for (DrawTriMesh::DecalNode* n = m->decals; n; n = n->next)
        if (n->decal == decal) out.insert(m->getName());
    }
    return out;
  }
  // The pass's decals, in creation order.
  static std::vector<Decal*> decals() {
    // Creation order matters to the switches test, which expects the shadow's decal before the
    // headlight's.
    std::vector<Decal*> out;
    for (Decal::ListNode* n = Decal::first(); n; n = n->next) out.push_back(n->decal);
    return out;
  }

  std::unique_ptr<Lumo::RenderState> rs_;
  std::vector<Sceno::Movable*> movables_;
  std::vector<std::unique_ptr<DrawTriMesh>> meshes_;
  std::vector<std::unique_ptr<Geometry>> geometries_;
  std::vector<std::unique_ptr<Painter>> painters_;
  ImageTexture blob_;
  // A plain Texture with no image texture behind it: good enough for a headlight, but refused as
  // the source of a blob shadow.
  Texture light_;
};

TEST_F(MovableShadowsTest, AMovableJoinsTheDecalListOnceWhateverTheOrderOfItsFeatures) {
  Sceno::Headlight headlight;
  const char* orders[] = {"SPH", "HSP", "PHS", "SS", "HH"};
  // Each letter is one setter call: S a shadow geometry, P a projected shadow, H a headlight. "SS"
  // and "HH" repeat a feature, which must not link the movable in twice.
  for (const char* order : orders) {
    SCOPED_TRACE(order);
    // The movables of earlier orders live until TearDown, so the list is cut here to hold just
    // this round's two.
    Sceno::Movable::decalHead = nullptr;
    // This one joins an empty list and so ends up as its tail, where decalNext is null. It must
    // still be reported as a member.
    Sceno::Movable* other = car(Vector3(5, 0, 5));
    other->setHeadlight(&headlight);
    Sceno::Movable* m = car(Vector3(15, 0, 15));
    for (const char* c = order; *c; ++c) {
      if (*c == 'S') m->setShadowGeometry(shadowGeometry(&blob_));
      if (*c == 'P') m->setProjectShadowGeometry(true, Vector4(0.1f, 0.2f, 0.3f, 0.4f));
      if (*c == 'H') m->setHeadlight(&headlight);
    }
    int seen = 0;
    for (Sceno::Movable* n = Sceno::Movable::decalHead; n; n = n->decalNext) seen += n == m;
    EXPECT_EQ(seen, 1);
    // New members go in at the head, so m, added second, comes before other.
    EXPECT_EQ(Sceno::Movable::decalHead, m);
    EXPECT_TRUE(other->isInDecalList());
  }
}

TEST_F(MovableShadowsTest, ShadowFeaturesSetTheTextureAndTheColour) {
  // A shadow geometry is hidden and gives its first mesh's image texture.
  Sceno::Movable* m = car(Vector3(5, 0, 5));
  Geometry* shadow = shadowGeometry(&blob_);
  m->setShadowGeometry(shadow);
  EXPECT_TRUE(shadow->isHidden());
  EXPECT_EQ(m->shadowTexture, &blob_);
  // One without an image texture leaves the movable out.
  Sceno::Movable* bare = car(Vector3(15, 0, 5));
  bare->setShadowGeometry(shadowGeometry(&light_));
  EXPECT_EQ(bare->shadowTexture, nullptr);
  EXPECT_FALSE(bare->isInDecalList());
  // A projected shadow: its own render target; the colour is replaced even when off.
  m->setProjectShadowGeometry(false, Vector4(1, 2, 3, 4));
  EXPECT_EQ(Sceno::shadowColor.w, 4.0f);
  EXPECT_FALSE(m->projectShadow);
  m->setProjectShadowGeometry(true, Vector4(0, 0, 0, 0.5f));
  ImageTexture* target = m->shadowTexture->getImageTexture();
  // m already had blob_ from its shadow geometry. Switching the projection on must replace it with
  // a texture of its own and not render over the shared one.
  ASSERT_NE(target, &blob_);
  EXPECT_STREQ(target->getName(), "ProjectShadow");
  EXPECT_EQ(target->getWidth(0), 256);
  EXPECT_EQ(target->getHeight(0), 256);
  EXPECT_FALSE(target->repeatS || target->repeatT);
  // The render target was made by the call above and is freed here by hand; the pointer is cleared
  // so that the movable does not keep a dead address.
  delete target;
  m->shadowTexture = nullptr;
}

TEST_F(MovableShadowsTest, TheBlobMatrixMapsTheTreeBoxFootprintToTheUnitSquare) {
  struct Case {
    const char* what;
    Vector3 at;
    float heading;
    // Corners of the footprint in the movable's frame and their (u, v).
    std::vector<std::pair<Vector3, std::pair<float, float>>> points;
  } cases[] = {
      {"facing +x at the origin", {0, 0, 0}, 0.0f, {{{2, 0, 1}, {1, 1}}, {{-2, 0, -1}, {0, 0}}, {{0, 0, 0}, {0.5f, 0.5f}}}},
      {"turned a quarter, raised", {15, 3, 25}, kPi / 2, {{{2, 0, 1}, {1, 1}}, {{-2, 0, 1}, {0, 1}}, {{2, 0, -1}, {1, 0}}}},
      {"turned 200 degrees", {31, -1, 8}, 200.0f * kPi / 180.0f, {{{-2, 0, -1}, {0, 0}}, {{1, 0, 0.5f}, {0.75f, 0.75f}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Movables of earlier cases still exist, but their decals are dropped here, so the count below
    // is this case's alone.
    Decal::beginPass();
    Sceno::Movable* m = car(c.at, c.heading);
    // Setting the field directly is enough because updateDecals is called on the movable itself.
    // It does not put the movable in the decal list.
    m->shadowTexture = &blob_;
    m->updateDecals(*rs_);
    ASSERT_EQ(Decal::count(), 1);
    Decal* d = decals()[0];
    EXPECT_EQ(d->texture, &blob_);
    EXPECT_EQ(d->projector, nullptr);
    EXPECT_EQ(d->pass, 1);
    EXPECT_EQ(d->twoPass, 0);
    // For example (1, 0, 0.5) gives u = (1 + 2) / 4 = 0.75 and v = (0.5 + 1) / 2 = 0.75, whatever
    // the heading.
    for (const auto& [local, uv] : c.points) {
      Vector3 world;
      Math::Matrix4::transformPoint(world, m->worldMatrix, local);
      // Lifting the point must leave u and v alone and appear in w. The height is measured from
      // the movable, so the case raised to y = 3 also gives 0.7, not 3.7.
      world.y += 0.7f;
      const Vector4 t = mapped(d->matrix, world);
      EXPECT_NEAR(t.x, uv.first, 1e-5f);
      EXPECT_NEAR(t.y, uv.second, 1e-5f);
      EXPECT_FLOAT_EQ(t.z, 1.0f);
      // The height above the movable.
      EXPECT_NEAR(t.w, 0.7f, 1e-5f);
    }
  }
}

TEST_F(MovableShadowsTest, AFlatOrEmptyFootprintDrawsNoDecal) {
  // The first box has no extent in z, the second none in x, and the last is a default box. Mapping
  // a footprint to the unit square divides by its extents, so a zero extent has no usable matrix.
  // Both flat boxes are 1 high, which shows that height does not rescue them.
  const Math::Box boxes[] = {Math::Box(Vector3(-2, 0, 0), Vector3(2, 1, 0)), Math::Box(Vector3(1, 0, -1), Vector3(1, 1, 1)),
                             Math::Box()};
  for (const Math::Box& b : boxes) {
    Decal::beginPass();
    Sceno::Movable* m = movable(b, Vector3(5, 0, 5));
    m->shadowTexture = &blob_;
    m->updateDecals(*rs_);
    EXPECT_EQ(Decal::count(), 0);
  }
}

TEST_F(MovableShadowsTest, ReceiversAreTheFlaggedStaticsOverlappingTheBoxInItsCells) {
  const uint32_t shadowBit = Geometry::kShadowDecals, lightBit = Geometry::kGroundDecals;
  road(1, 1, "road", shadowBit, 2);
  road(2, 1, "next", shadowBit | lightBit);
  road(1, 1, "unflagged", 0);
  road(1, 1, "lit only", lightBit);
  road(3, 3, "far", shadowBit);
  receiver(cell(1, 1), "roof", shadowBit, Math::Box(Vector3(10, 30, 10), Vector3(20, 31, 20)));
  receiver(cell(1, 1), "empty", shadowBit, Math::Box(Vector3(10, 0, 10), Vector3(20, 1, 20)), 0);
  // A long kerb listed by two cells.
  Sceno::StaticGeo* kerb = receiver(cell(1, 1), "kerb", shadowBit, Math::Box(Vector3(10, 0, 15.5f), Vector3(30, 0.2f, 16.5f)));
  // A car over both cells meets the kerb twice in the cell lists, yet its mesh must take the decal
  // once.
  cell(2, 1)->staticGeometryList.append(kerb);
  // Hanging 10 below the movable still reaches.
  receiver(cell(1, 1), "underpass", shadowBit, Math::Box(Vector3(10, -9, 10), Vector3(20, -8, 20)));

  // At x = 15 the car covers 13 to 17 and stays in cell 1. At 19.5 it covers 17.5 to 21.5 and adds
  // cell 2. At 39.5 it runs to 41.5, past the grid's end at 40, and the cells are limited to those
  // that exist.
  struct Case {
    const char* what;
    Vector3 at;
    std::multiset<std::string> reached;
  } cases[] = {
      {"inside one cell", {15, 0, 15}, {"road.0", "road.1", "kerb.0", "underpass.0"}},
      {"over the edge of two cells", {19.5f, 0, 15}, {"road.0", "road.1", "kerb.0", "underpass.0", "next.0"}},
      {"off the grid's far edge", {39.5f, 0, 39.5f}, {"far.0"}},
      {"wholly off the grid", {60, 0, 60}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Decal::beginPass();
    Sceno::Movable* m = car(c.at);
    m->shadowTexture = &blob_;
    m->updateDecals(*rs_);
    // The decal is made even when nothing receives it: wholly off the grid the count is still 1
    // and the holders are empty.
    ASSERT_EQ(Decal::count(), 1);
    EXPECT_EQ(holders(decals()[0]), c.reached);
  }
}

TEST_F(MovableShadowsTest, TheSwitchesAndTheInCarViewChooseTheDecals) {
  road(1, 1, "road", Geometry::kShadowDecals | Geometry::kGroundDecals);
  Sceno::Headlight headlight;
  headlight.texture = &light_;
  struct Case {
    int shadows, headlights, noShadow;
    // Pass 1 is the shadow and pass 0 the headlight. noShadow drops the shadow and leaves the
    // headlight.
    std::vector<int> passes;  // of the decals made, in order
  } cases[] = {
      {1, 1, 0, {1, 0}}, {0, 1, 0, {0}}, {1, 0, 0, {1}}, {0, 0, 0, {}}, {1, 1, 1, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.shadows << c.headlights << c.noShadow);
    Decal::beginPass();
    // Cars of earlier cases are still alive. Emptying the list keeps updateCellChainsAll from
    // making decals for them too.
    Sceno::Movable::decalHead = nullptr;
    Sceno::shadowsEnabled = c.shadows;
    Sceno::headlightsEnabled = c.headlights;
    Sceno::Movable* m = car(Vector3(12, 0, 15));
    m->shadowTexture = &blob_;
    // This is the call that puts the movable in the decal list; the shadow texture set above does
    // not.
    m->setHeadlight(&headlight);
    m->noShadow = uint8_t(c.noShadow);
    m->drawAlways = 1;
    m->drawnThisFrame = 0;
    Sceno::Movable::updateCellChainsAll(*rs_);
    // Expected in all cases, including the one with both switches off: being drawn does not depend
    // on having decals.
    EXPECT_EQ(m->drawnThisFrame, 1);
    std::vector<int> passes;
    for (Decal* d : decals()) {
      passes.push_back(d->pass);
      // Headlights draw in the alpha-then-colour form.
      EXPECT_EQ(d->twoPass, d->pass == 0 ? 1 : 0);
      EXPECT_EQ(holders(d), std::multiset<std::string>{"road.0"});
    }
    EXPECT_EQ(passes, c.passes);
  }
}

TEST_F(MovableShadowsTest, TheHeadlightProjectsAlongTheMovablesXAxis) {
  Sceno::Headlight headlight;
  headlight.texture = &light_;
  headlight.offset = Vector3(2, 0.5f, 0);
  // Half the beam's width and height. With the projector at (2, 0.5, 0), s = 0.5 + z / (2t) and tt
  // = 0.5 + (y - 0.5) / (2t) in the movable's frame.
  const float t = std::tan(headlight.fov * 0.5f);
  struct Case {
    Vector3 at;
    float heading;
  } cases[] = {{{12, 0, 15}, 0.0f}, {{25, 1, 22}, kPi / 2}, {{18, 0, 14}, 3.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading);
    Decal::beginPass();
    Sceno::Movable* m = car(c.at, c.heading);
    m->setHeadlight(&headlight);
    m->updateDecals(*rs_);
    ASSERT_EQ(Decal::count(), 1);
    const Decal* d = decals()[0];
    EXPECT_EQ(d->texture, &light_);
    EXPECT_EQ(d->projector, nullptr);
    // In the movable's frame: the beam's centre 10 ahead of the projector, its
    // edges t to either side and above, and the depth growing ahead.
    struct Point {
      Vector3 local;
      // The edges lie t from the axis at x = 12 and at x = 30 alike, so the beam does not widen
      // with distance.
      float s, tt;
    } points[] = {{{12, 0.5f, 0}, 0.5f, 0.5f}, {{12, 0.5f, t}, 1.0f, 0.5f}, {{30, 0.5f, -t}, 0.0f, 0.5f},
                  {{12, 0.5f + t, 0}, 0.5f, 1.0f}};
    float previousDepth = -1e9f;
    for (const Point& p : points) {
      Vector3 world;
      Math::Matrix4::transformPoint(world, m->worldMatrix, p.local);
      const Vector4 v = mapped(d->matrix, world);
      EXPECT_NEAR(v.x, p.s, 1e-4f) << p.local.x << " " << p.local.z;
      EXPECT_NEAR(v.y, p.tt, 1e-4f) << p.local.x << " " << p.local.z;
      EXPECT_FLOAT_EQ(v.z, 1.0f);
      // The points at x = 12 share one depth, so just the point at 30 is compared, with the one
      // before it at 12. The check asks for a different depth, not for a direction.
      if (p.local.x > 12) {
        EXPECT_NE(v.w, previousDepth);
      }
      previousDepth = v.w;
    }
  }
}

TEST_F(MovableShadowsTest, TheHeadlightReachesFortyAheadAndFlaggedStaticsOnly) {
  const uint32_t lightBit = Geometry::kGroundDecals;
  road(1, 1, "here", lightBit);
  road(2, 1, "ahead", lightBit);
  road(3, 1, "far ahead", lightBit);
  road(0, 1, "behind", lightBit);
  road(1, 2, "shadow only", Geometry::kShadowDecals);
  Sceno::Headlight headlight;
  headlight.texture = &light_;
  // A reach of forty from x = 15 passes the grid's edge at 40, so "far ahead", covering 30 to 40,
  // is the last cell there is. "behind" ends at 10 and stays out.
  Sceno::Movable* m = car(Vector3(15, 0, 15));
  m->setHeadlight(&headlight);
  m->updateDecals(*rs_);
  ASSERT_EQ(Decal::count(), 1);
  EXPECT_EQ(holders(decals()[0]), (std::multiset<std::string>{"here.0", "ahead.0", "far ahead.0"}));
  // No texture, no decal.
  Decal::beginPass();
  // The movable keeps a pointer to the headlight, so a change made after setHeadlight takes effect
  // at the next updateDecals.
  headlight.texture = nullptr;
  m->updateDecals(*rs_);
  EXPECT_EQ(Decal::count(), 0);
}

TEST_F(MovableShadowsTest, AFieldOfViewOfPiOrMoreIsReportedAndClamped) {
  // The beam's half-width is tan(fov / 2), which has no usable value at pi. Too wide an angle is
  // limited to the maximum, while zero and NaN fall back to the default. NaN needs its own care
  // because it compares false with any bound.
  struct Case {
    float fov, after;
    bool reported;
  } cases[] = {{1.2f, 1.2f, false},
               {3.1415927f, Sceno::Headlight::kMaxFov, true},
               {4.0f, Sceno::Headlight::kMaxFov, true},
               {0.0f, Sceno::Headlight::kDefaultFov, true},
               {std::nanf(""), Sceno::Headlight::kDefaultFov, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fov);
    // A new capture for each case keeps an earlier report from being taken for this one's.
    ee::ConsoleCapture console;
    Sceno::Headlight headlight;
    headlight.fov = c.fov;
    // setHeadlight corrects the fov in the headlight object itself, so other movables sharing that
    // headlight see the corrected value.
    car(Vector3(5, 0, 5))->setHeadlight(&headlight);
    EXPECT_FLOAT_EQ(headlight.fov, c.after);
    EXPECT_LT(headlight.fov, kPi);
    const std::string out = console.out();
    EXPECT_EQ(out.find("Headlight of 'car'") != std::string::npos, c.reported) << out;
  }
}

TEST_F(MovableShadowsTest, AProjectedShadowNeedsALightAndReachesAlongIt) {
  DirectionalLight sun;
  sun.setCastsShadows(1);
  sun.setDirection(Vector3(1, 1, 0).normalize());
  DirectionalLight dim;
  LightGroup withSun, withoutShadows;
  // The light that casts no shadow goes in first, so taking the group's first light would fail.
  withSun.addLight(&dim);
  withSun.addLight(&sun);
  withoutShadows.addLight(&dim);
  // The road of the cell the light pushes the box into.
  road(1, 1, "under", Geometry::kShadowDecals);
  road(0, 1, "away from the sun", Geometry::kShadowDecals);
  struct Case {
    const char* what;
    LightGroup *current, *override_;
    bool made;
  } cases[] = {
      {"the current group's light", &withSun, nullptr, true},
      {"the override group first", &withoutShadows, &withSun, true},
      {"an override group without one", &withSun, &withoutShadows, false},
      {"no group", nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Decal::beginPass();
    rs_->defaultLightGroup = c.current;
    rs_->overrideLightGroup = c.override_;
    // The car covers x from 10.5 to 14.5, all in cell 1. Moving 5 against (0.707, 0.707, 0) shifts
    // x by about 3.5, so the stretched box starts near 7 and reaches cell 0.
    Sceno::Movable* m = car(Vector3(12.5f, 0, 15));
    m->projectShadow = 1;
    m->shadowTexture = &blob_;
    m->updateDecals(*rs_);
    ASSERT_EQ(Decal::count(), c.made ? 1 : 0);
    if (!c.made) continue;
    const Decal* d = decals()[0];
    // The decal leaves updateDecals naming its movable as projector and with an identity matrix;
    // projectIntoTexture fills in the real matrix later.
    EXPECT_EQ(d->projector, m);
    EXPECT_EQ(d->pass, 1);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(d->matrix.m[i], Math::Matrix4::identity.m[i]);
    // The box stretched 5 along -d reaches the cell behind.
    EXPECT_EQ(holders(d), (std::multiset<std::string>{"under.0", "away from the sun.0"}));
  }
  // Both groups are locals of this test, while the render state lives on until TearDown.
  rs_->defaultLightGroup = rs_->overrideLightGroup = nullptr;
}

// The projected shadow drawn: a movable whose one mesh records the state it
// is drawn in, a sun, and a frame on the program's window.
class ProjectedShadowTest : public MovableShadowsTest {
 protected:
  // What the silhouette's draw saw.
  struct Seen {
    int depthTest, depthWrite, texturing, blending, globalTexturing;
    float alpha;
  };
  struct SilhouettePainter : Painter {
    // Reads the state at the moment of the draw, for the context then current, because it is put
    // back before the frame ends. One entry is added per draw, so the size of the list is the
    // number of draws.
    void drawSolidColor(DrawTriMesh*, const float colour[4], Lumo::RenderState& rs) override {
      const int c = rs.currentContext;
      seen->push_back({rs.depthTest[c], rs.depthWrite[c], rs.texturing[c], rs.blending[c], Texture::texturingEnabled,
                       colour[3]});
    }
    std::vector<Seen>* seen;
  };

  void SetUp() override {
    MovableShadowsTest::SetUp();
    // The shadow's light and camera are static and kept once chosen. They are reset before and
    // after each test so that no test inherits another's choice.
    Sceno::Movable::resetShadowCamera();
    sun_.setCastsShadows(1);
    sun_.setDirection(Vector3(0.3f, 1, 0.2f).normalize());
    group_.addLight(&sun_);
    painter_.seen = &seen_;
  }
  void TearDown() override {
    Sceno::Movable::resetShadowCamera();
    for (ImageTexture* t : targets_) delete t;
    MovableShadowsTest::TearDown();
  }
  Sceno::Movable* caster(Vector3 at) {
    Sceno::Movable* m = car(at, 0.4f);
    DrawTriMesh* body = mesh("body");
    body->setPainter(&painter_);
    m->lod[0].triMeshes.append(body);
    m->setEnabled(true);
    m->setProjectShadowGeometry(true, Vector4(0, 0, 0, 0.5f));
    // The movable's render target is remembered here because TearDown has to delete it.
    targets_.push_back(m->shadowTexture->getImageTexture());
    return m;
  }
  // One frame: the view's viewport and camera, the movable's decal made and
  // its shadow rendered as the decal drawing does; the decal's matrix.
  Math::Matrix4 shadowFrame(Sceno::Movable* m, float viewWidth = 1.0f) {
    Math::Matrix4 matrix;
    // Drops the register writes of earlier frames, so that the trace describes this frame alone.
    trace_.clear();
    runner_.frame([&](Lumo::RenderState& rs) {
      rs.defaultLightGroup = &group_;
      viewport_.set(0, 0, viewWidth, 1);
      viewport_.apply(rs, 1, 1, 1);
      // The view is applied before the shadow is rendered, so the checks below can tell whether
      // projectIntoTexture put the camera and viewport back.
      view_.apply(rs);
      Decal::beginPass();
      m->updateDecals(rs);
      // A failed assertion leaves the lambda and not the test, and shadowFrame then returns the
      // matrix as it was constructed.
      ASSERT_EQ(Decal::count(), 1);
      Decal* d = decals()[0];
      // Must follow updateDecals, which makes the decal. This call renders the silhouette and
      // writes the decal's matrix, which is why the matrix is copied afterwards.
      m->projectIntoTexture(rs, d->texture, d);
      EXPECT_EQ(rs.camera, &view_);
      EXPECT_EQ(rs.viewport, &viewport_);
      matrix = d->matrix;
      rs.defaultLightGroup = nullptr;
    });
    return matrix;
  }

  // attachWindow has to be set before the runner is constructed, hence a lambda that builds the
  // display in the initialiser.
  lumotest::FrameRunner runner_{[] {
    lumotest::Display d;
    d.attachWindow = true;
    return d;
  }()};
  lumotest::GsTrace trace_;
  DirectionalLight sun_;
  LightGroup group_;
  SilhouettePainter painter_;
  std::vector<Seen> seen_;
  std::vector<ImageTexture*> targets_;
  Lumo::Viewport viewport_;
  Camera view_;
};

TEST_F(ProjectedShadowTest, TheSilhouetteGoesInsideTheTargetsBorderAndTheStateComesBack) {
  Sceno::Movable* m = caster(Vector3(15, 0, 15));
  const Math::Matrix4 matrix = shadowFrame(m);
  // Drawn once, flat: no depth, no texturing, no blending, the shadow colour.
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].depthTest, 0);
  EXPECT_EQ(seen_[0].depthWrite, 0);
  EXPECT_EQ(seen_[0].texturing, 0);
  EXPECT_EQ(seen_[0].blending, 0);
  EXPECT_EQ(seen_[0].globalTexturing, 0);
  EXPECT_FLOAT_EQ(seen_[0].alpha, 0.5f);
  EXPECT_EQ(Texture::texturingEnabled, 1);
  // Into the target's page, both contexts' scissor one pixel in, then back.
  const uint64_t page = uint64_t(targets_.back()->renderTargetPage);
  // The four fields are first and last x, then first and last y, both ends included. For a
  // 256-wide target one pixel in from the border is 1 to 254.
  const uint64_t inside = 1 | uint64_t(254) << 16 | uint64_t(1) << 32 | uint64_t(254) << 48;
  // All ones cannot equal a nine-bit page number, so scissor writes before the first frame write
  // are ignored.
  uint64_t frame = ~uint64_t(0), lastScissor[2] = {0, 0};
  bool entered = false, left = false;
  for (const lumotest::GsRegisterWrite& w : trace_.writes()) {
    if (w.address == 0x4C) {
      if ((w.value & 0x1FF) == page) entered = true;
      // Once the drawing has moved on to another page, left stays set and later scissors no longer
      // count, so the values kept are the last ones in force for the target.
      if (entered && (w.value & 0x1FF) != page) left = true;
      frame = w.value & 0x1FF;
    }
    if ((w.address == 0x40 || w.address == 0x41) && frame == page && !left) lastScissor[w.address - 0x40] = w.value;
  }
  EXPECT_TRUE(entered);
  EXPECT_TRUE(left);
  EXPECT_EQ(lastScissor[0], inside);
  EXPECT_EQ(lastScissor[1], inside);
  // The world box projects into the middle of the texture, inside [0, 1].
  const Math::Box& box = *m->getBBox();
  // The projection scales by z, so the texture coordinates of the centre are x / z and y / z.
  const Vector4 centre = mapped(matrix, box.getCentre());
  EXPECT_NEAR(centre.x / centre.z, 0.5f, 1e-3f);
  EXPECT_NEAR(centre.y / centre.z, 0.5f, 1e-3f);
  for (int k = 0; k < 8; ++k) {
    // The bits of k pick min or max per axis: k = 5 takes min x, max y and min z.
    const Vector3 corner(k & 1 ? box.min.x : box.max.x, k & 2 ? box.min.y : box.max.y, k & 4 ? box.min.z : box.max.z);
    const Vector4 t = mapped(matrix, corner);
    EXPECT_GE(t.x, -1e-4f);
    EXPECT_LE(t.x, 1.0f + 1e-4f);
    EXPECT_GE(t.y, -1e-4f);
    EXPECT_LE(t.y, 1.0f + 1e-4f);
  }
}

TEST_F(ProjectedShadowTest, TheShadowLightAndCameraAreChosenOncePerRun) {
  Sceno::Movable* m = caster(Vector3(15, 0, 15));
  const Math::Matrix4 first = shadowFrame(m);
  // Another sun and a narrower view leave the shadow's projection as it was.
  sun_.setDirection(Vector3(-0.5f, 1, 0.4f).normalize());
  const Math::Matrix4 again = shadowFrame(m, 0.5f);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(again.m[i], first.m[i]) << i;
  // A new run chooses them again.
  Sceno::Movable::resetShadowCamera();
  const Math::Matrix4 next = shadowFrame(m, 0.5f);
  bool differs = false;
  // One element that moves by more than rounding could explain is enough.
  for (int i = 0; i < 16; ++i) differs |= std::fabs(next.m[i] - first.m[i]) > 1e-4f;
  EXPECT_TRUE(differs);
}

}  // namespace

namespace {

// The pre-render: the cells within 100 of the movable, x-major, drawn with
// the movables and billboards switched off; the switches come back after.
class PreRenderTest : public scenetest::SceneTest {
 protected:
  struct Logged : scenetest::FakeStatic {
    Logged(int c, std::vector<std::string>* l) : FakeStatic(Math::Box(), Vector3(), 1e9f), column(c), log(l) {}
    void buildDrawingLists(Lumo::RenderState&) override {
      // The suffixes appear while movables or billboards are still switched on. A bare number
      // therefore means both were off during that draw, and comparing with bare numbers checks the
      // switches as well as the order.
      log->push_back(std::to_string(column) + (Sceno::Movable::movableDrawingSuppressed ? "" : " movables") +
                     (Sceno::Billboard::billboardsHidden ? "" : " billboards"));
    }
    int column;
    std::vector<std::string>* log;
  };
};

TEST_F(PreRenderTest, TheCellsAroundTheMovableDrawWithoutMovablesIntoTheTarget) {
  // 30 x 2 cells of 10 m, a logging static in each.
  grid(30, 2, 10.0f);
  std::vector<std::string> log;
  for (int x = 0; x < 30; ++x)
    for (int z = 0; z < 2; ++z) {
      // The logged number is x * 10 + z, so cell (4, 1) logs 41.
      statics_.push_back(new Logged(x * 10 + z, &log));
      cell(x, z)->staticGeometryList.append(statics_.back());
    }
  Base<Sceno::World>::instances.append(&world_);
  lumotest::Display display;
  display.attachWindow = true;
  lumotest::FrameRunner runner(display);
  auto* m = new Sceno::Movable();
  m->setBBox(Math::Box(Vector3(-2, 0, -1), Vector3(2, 1.5f, 1)));
  m->setWorldTransform(placement(Vector3(150, 0, 5), 0.3f), false);
  auto* target = new ImageTexture();
  target->format = ImageTexture::RGBA_8888;
  // No pixels are supplied; the call gives the target its size.
  target->setImage(0, 64, 64, nullptr, 0);
  // A known starting value, so that the check after the frame shows the switch being put back.
  Sceno::Billboard::billboardsHidden = 0;
  Camera* camera = nullptr;
  runner.frame([&](Lumo::RenderState& rs) {
    m->preRender(rs, target);
    camera = rs.camera;
  });
  std::vector<std::string> expected;
  // Turned by 0.3, the box reaches about 2.2 to either side of x = 150. With 100 added that is
  // 47.8 to 252.2, hence cells 4 to 25; measured from the centre alone it would start at cell 5.
  // In z the range covers both rows.
  for (int x = 4; x <= 25; ++x)
    for (int z = 0; z < 2; ++z) expected.push_back(std::to_string(x * 10 + z));
  EXPECT_EQ(log, expected);
  EXPECT_FALSE(Sceno::Movable::movableDrawingSuppressed);
  EXPECT_EQ(Sceno::Billboard::billboardsHidden, 0);
  // Looking up from above the box's centre with a very wide view.
  ASSERT_NE(camera, nullptr);
  // 2.96706 radians is 170 degrees.
  EXPECT_NEAR(camera->fov.radians, 2.96706f, 1e-5f);
  const Vector3 p = camera->getPosition(), centre = m->getBBox()->getCentre();
  EXPECT_NEAR(p.x, centre.x, 1e-4f);
  EXPECT_NEAR(p.y, centre.y + 1.0f, 1e-4f);
  EXPECT_NEAR(p.z, centre.z, 1e-4f);
  EXPECT_GE(target->renderTargetPage, 0);
  delete target;
  delete m;
  // This fixture has no TearDown of its own, so the test removes its world from the static list
  // itself.
  Base<Sceno::World>::instances.clear();
}

}  // namespace
