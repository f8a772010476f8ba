// Movable billboard sets: the facing matrices of a pass, solids first and the
// rest far to near as one transparent item once per pass, the movable's scale
// kept on the sprites, the shared painter of the sorted sprites, and the sets
// read from QZ files.
#include "lib/scene/MovableBillboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/SimplePainter.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/platform/Packet.h"
#include "lib/scene/tests/BillboardFixture.h"
#include "lib/scene/tests/SceneLoad.h"
#include "tools/scenebuild/MovableBillboardWriter.h"
#include "tools/testsupport/PacketReader.h"

namespace {

using Math::Matrix4;
using Math::Vector3;
using Sceno::MovableBillboard;

// Logs its name, the shared mark of its painter and the matrix VU1 got last.
class SpriteMesh : public DrawTriMesh {
 public:
  void drawTransparent(Lumo::RenderState& rs, const Array<int>&) override {
    const Painter* p = getPainter();
    log->push_back(name + (p && p->skipStateSetup ? "*" : ""));
    lumotest::PacketReader reader(*rs.currentPacket);
    const std::vector<const lumotest::Unpack*> sent = reader.unpacksTo(4);
    if (!sent.empty() && sent.back()->data.size() == 16) std::memcpy(matrix.m, sent.back()->data.data(), 64);
  }
  std::string name;
  std::vector<std::string>* log = nullptr;
  Matrix4 matrix;
};

class CountedImage : public ImageTexture {
 public:
  void bind(Lumo::RenderState&) override { ++binds; }
  int binds = 0;
};

Vector3 carried(const Matrix4& m, Vector3 v, float w) {
  Vector3 out;
  Matrix4::transform(out, m, v, w);
  return out;
}

void expectNear(const Vector3& got, const Vector3& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

class MovableBillboardTest : public scenetest::BillboardFixture<MovableBillboard, SpriteMesh> {
 protected:
  void SetUp() override {
    MovableBillboard::resetOrientation();
    BillboardFixture::SetUp();
    look({0, 0, 0}, {0, 0, -1});
  }
  void TearDown() override {
    BillboardFixture::TearDown();
    Sceno::Movable::movableDrawingSuppressed = false;
    MovableBillboard::resetOrientation();
  }
  void look(Vector3 p, Vector3 d) { placeCamera(p, d); }
  // A top movable at the origin whose first `solids` sprites are s<i>, the
  // others t<i>, at the offsets.
  MovableBillboard* set(const std::vector<Vector3>& offsets, int solids, Painter* painter = nullptr) {
    MovableBillboard* b = newSet(offsets.size(), solids, painter);
    b->enabled = 1;
    for (const Vector3& o : offsets) {
      b->offsets.append(o);
      b->positions.append(Vector3());
    }
    return b;
  }
  // One pass of the set: drawn into the lists, then the transparent list.
  std::string pass(MovableBillboard* b) {
    ++frameGlobals.passCounter;
    rs_->transparentLists[2]->reset();
    b->draw(*rs_);
    if (rs_->transparentLists[2]->count == 1) b->drawTransparent(*rs_, Array<int>());
    return drawn();
  }
};

TEST_F(MovableBillboardTest, TheFacingMatricesTurnTowardsTheCameraOncePerPassForEverySet) {
  struct Case {
    const char* name;
    Vector3 direction;
    Vector3 cylindricalZ;  // where C carries +z: towards the camera, level
  } const cases[] = {
      {"looking along -z", {0, 0, -1}, {0, 0, 1}},
      {"looking along +x", {1, 0, 0}, {-1, 0, 0}},
      {"looking along -x and down", {-1, -0.5f, 0}, {1, 0, 0}},
      {"straight down: no turn", {0, -1, 0}, {0, 0, 1}},
  };
  MovableBillboard* b = set({{0, 0, -10}}, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    look({0, 0, 0}, c.direction);
    ++frameGlobals.passCounter;
    // A set outside the decal list updates them as it draws.
    b->draw(*rs_);
    expectNear(carried(MovableBillboard::cylindricalMatrix(), {0, 0, 1000}, 0), c.cylindricalZ, "C");
    EXPECT_NEAR(carried(MovableBillboard::cylindricalMatrix(), {0, 1000, 0}, 0).y, 1.0f, 1e-5f) << "C keeps up up";
    // P turns +z onto the view direction; up stays up while there is a
    // horizontal direction.
    expectNear(carried(MovableBillboard::sphericalMatrix(), {0, 0, 1000}, 0), Vector3(c.direction).normalize(), "P");
    if (c.direction.y > -0.9f) {
      EXPECT_GT(carried(MovableBillboard::sphericalMatrix(), {0, 1000, 0}, 0).y, 0.8f);
    }
  }
  const Matrix4 straightDown = MovableBillboard::cylindricalMatrix();
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(straightDown.m[i], (i % 5 == 0) ? (i == 15 ? 1.0f : 0.001f) : 0.0f) << i;

  // Within one pass the first update holds, whichever way the view turns and
  // whichever set asks; the next pass takes the new direction.
  MovableBillboard* other = set({{5, 0, 0}}, 1);
  look({0, 0, 0}, {1, 0, 0});
  ++frameGlobals.passCounter;
  b->updateDecals(*rs_);
  look({0, 0, 0}, {0, 0, -1});
  other->draw(*rs_);
  b->updateDecals(*rs_);
  expectNear(carried(MovableBillboard::cylindricalMatrix(), {0, 0, 1000}, 0), {-1, 0, 0}, "the pass's first");
  ++frameGlobals.passCounter;
  other->updateDecals(*rs_);
  expectNear(carried(MovableBillboard::cylindricalMatrix(), {0, 0, 1000}, 0), {0, 0, 1}, "the next pass's");
}

TEST_F(MovableBillboardTest, SolidsDrawInOrderThenTheRestFarToNearAsOneItemOncePerPass) {
  // Sorted sprites 5, 20 and 10 away.
  MovableBillboard* b = set({{0, 0, -30}, {0, 0, -1}, {0, 0, -5}, {0, 0, -20}, {0, 0, -10}}, 2);
  b->setCenter(0, 0, -12);
  EXPECT_EQ(pass(b), "s0 s1 t3 t4 t2");
  TransparentDrawList& list = *rs_->transparentLists[2];
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(list.entries[0].item, static_cast<TransparentItem*>(b));
  EXPECT_FLOAT_EQ(list.entries[0].key, -144.0f);
  EXPECT_FLOAT_EQ(b->lodDistance, 144.0f);
  // Reached again through another cell in the same pass: nothing more.
  b->draw(*rs_);
  EXPECT_EQ(list.count, 1);
  // The camera moved past: the order follows it.
  look({0, 0, -25}, {0, 0, 1});
  EXPECT_EQ(pass(b), "s0 s1 t2 t4 t3");

  struct Case {
    const char* name;
    bool hidden, enabled, suppressed;
    int32_t lodEnabled;
    float far;
    bool draws;
  } const cases[] = {
      {"a plain pass", false, true, false, 1, 1e20f, true},
      {"hidden", true, true, false, 1, 1e20f, false},
      {"a disabled top movable", false, false, false, 1, 1e20f, false},
      {"movables suppressed", false, true, true, 1, 1e20f, false},
      {"beyond its far distance", false, true, false, 1, 100.0f, false},
      {"beyond it with distance culling off", false, true, false, 0, 100.0f, true},
  };
  look({0, 0, 0}, {0, 0, -1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    b->setHidden(c.hidden);
    b->enabled = c.enabled ? 1 : 0;
    Sceno::Movable::movableDrawingSuppressed = c.suppressed;
    rs_->lodEnabled = c.lodEnabled;
    b->lod[0].lodFarSquare = c.far;
    EXPECT_EQ(pass(b), c.draws ? "s0 s1 t3 t4 t2" : "");
  }
  // More solids than meshes: all draw in order, none sorted.
  b->numSolids = 9;
  EXPECT_EQ(pass(b), "s0 s1 t2 t3 t4");
}

TEST_F(MovableBillboardTest, TheMovablesScaleStaysOnTheSpritesWhileTheOffsetsFollowItsTurnAndPlace) {
  MovableBillboard* b = set({{1, 0, 0}, {0, 2, 0}}, 2);
  // Scaled (2, 3, 4), turned a quarter about y, at (10, 0, 5).
  Matrix4 scale, turn, world;
  scale.setScale(Vector3(2, 3, 4));
  turn.setRotationY(Math::Angle::fromDegrees(90.0f));
  turn.setPosition(10, 0, 5);
  world.setProduct(turn, scale);
  b->setWorldTransform(world);
  look({0, 0, 40}, {0, 0, -1});
  EXPECT_EQ(pass(b), "s0 s1");
  expectNear(b->worldScale, {2, 3, 4}, "the scale");
  expectNear(b->positions[0], carried(turn, {1, 0, 0}, 1), "an offset along x, turned and placed, not scaled");
  expectNear(b->positions[1], {10, 2, 5}, "an offset up");
  // Looking along -z C is the identity: a sprite's metre in x is the scale's
  // 2 m, centred on its position; the view-projection follows.
  const Matrix4& vp = rs_->transformStack->getViewProjection();
  const Matrix4& sent = meshes_[1]->matrix;
  expectNear(carried(sent, {0, 0, 0}, 1), carried(vp, b->positions[1], 1), "the sprite's centre");
  expectNear(carried(sent, {1000, 1000, 0}, 1), carried(vp, b->positions[1] + Vector3(2, 3, 0), 1), "its corner");
}

TEST_F(MovableBillboardTest, ASinglePainterIsSharedOverTheSortedSpritesAndBindsItsTextureOnce) {
  CountedImage image;
  SimplePainter painter;
  painter.setTexture(&image);
  MovableBillboard* b = set({{0, 0, -1}, {0, 0, -9}, {0, 0, -3}}, 1, &painter);
  b->singlePainter = true;
  EXPECT_EQ(pass(b), "s0 t1* t2*");
  EXPECT_EQ(image.binds, 1);
  EXPECT_EQ(painter.skipStateSetup, 0) << "the mark ends with the run";
  b->singlePainter = false;
  EXPECT_EQ(pass(b), "s0 t1 t2");
  EXPECT_EQ(image.binds, 1);
}

TEST_F(MovableBillboardTest, SetsLoadFromQzFilesAndOffsetsOrPositionsOfAnotherCountAreRefused) {
  using namespace scenebuild;
  const auto file = [](int offsets, int positions) {
    SceneFile f;
    const int32_t mesh = addDrawTriMesh(f, {"glow", {}, {}, 2});
    MovableBillboardDesc lamp;
    lamp.movable.geometry.name = "lampGlows";
    lamp.movable.geometry.lods[0] = {{"DrawTriMesh", mesh}, {"DrawTriMesh", mesh}};
    lamp.offsets.assign(static_cast<std::size_t>(offsets), Vec3{0, 4, 1});
    lamp.positions.assign(static_cast<std::size_t>(positions), Vec3{});
    lamp.rotAxis = 0;
    lamp.numSolids = 1;
    lamp.singlePainter = true;
    addMovableBillboard(f, lamp);
    return f.bytes();
  };
  const std::vector<uint8_t> good = file(2, 2);
  EXPECT_EQ(scenetest::loadScene("lamps.qz", good), "");
  MovableBillboard* b = Base<MovableBillboard>::find("lampGlows");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->offsets.size(), 2);
  EXPECT_FLOAT_EQ(b->offsets[1].y, 4.0f);
  EXPECT_EQ(b->getRotAxis(), 0);
  EXPECT_EQ(b->numSolids, 1);
  EXPECT_TRUE(b->singlePainter);
  EXPECT_EQ(Base<Sceno::Movable>::findMatchingWithGroups("lampGlows").size(), 1) << "a movable among movables";

  struct Case {
    int offsets, positions;
  } const cases[] = {{1, 2}, {2, 3}, {0, 0}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = file(c.offsets, c.positions);
    const std::string errors = scenetest::loadScene("lamps.qz", bytes);
    EXPECT_NE(errors.find("'lamps.qz'"), std::string::npos) << errors;
    EXPECT_NE(errors.find("has " + std::to_string(c.offsets) + " offsets and " + std::to_string(c.positions) +
                          " positions for its 2 level-0 meshes"),
              std::string::npos)
        << errors;
  }
  BaseDescriptor::clearAll(true);
  Qz::removeAllMemoryFiles();
}

}  // namespace
