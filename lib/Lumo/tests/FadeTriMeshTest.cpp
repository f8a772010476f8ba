// Fade tri-meshes: the fade value over distance and angle, the fade program
// around the draw, the post-draw list and its order, and the opaque case.
#include "lib/Lumo/FadeTriMesh.h"

#include <gtest/gtest.h>

#include <cmath>

#include "lib/Lumo/tests/DrawTestSupport.h"
#include "lib/scene/Movable.h"
#include "tools/testsupport/PacketReader.h"

namespace {

using drawtest::DrawTest;

// Records each draw with the fade state at that moment.
class FadeProbePainter : public Painter {
 public:
  // The fade and depth values are copied during the draw, because the state is switched back
  // afterwards.
  struct Call {
    DrawTriMesh* mesh;
    std::vector<int> parts;
    int fade;
    int alpha;
    int depthTest, depthWrite;
  };
  int32_t isTransparent() const override { return transparent; }
  void draw(DrawTriMesh* mesh, const Array<int>& parts, Lumo::RenderState& rs) override {
    int ctx = rs.currentContext;
    calls.push_back({mesh, std::vector<int>(parts.begin(), parts.end()), rs.fadeEnabled, rs.fadeAlpha,
                     rs.depthTest[ctx], rs.depthWrite[ctx]});
  }
  // A test can clear this to get an opaque painter.
  bool transparent = true;
  std::vector<Call> calls;
};

class FadeTriMeshTest : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    probe = keep(new FadeProbePainter());
    // The fade list is static, so it is emptied before a test as well as after it.
    FadeTriMesh::resetAll();
  }
  void TearDown() override {
    FadeTriMesh::resetAll();
    DrawTest::TearDown();
  }
  FadeTriMesh* fader(const char* name = "fade") {
    auto* m = mesh<FadeTriMesh>(probe, 3, 0, name);
    // The owner is a plain Geometry, which leaves the angle term out and supplies the distance
    // through setLodDistance().
    m->setOwner(&owner);
    return m;
  }
  static Array<int> parts(std::initializer_list<int> list) {
    Array<int> a;
    for (int i : list) a.append(i);
    return a;
  }
  FadeProbePainter* probe = nullptr;
  Geometry owner;
};

TEST_F(FadeTriMeshTest, TheFadeFallsWithDistanceAndStaysWithinZeroAndOne) {
  struct Case {
    const char* what;
    float minDist, maxDist, minFade, maxFade, fadeScale;
    float d, fade;
  } cases[] = {
      {"halfway", 1, 30, 1, 0, 1, 15.5f, 0.5f},
      {"at the far end", 1, 30, 1, 0, 1, 30, 0},
      {"beyond it", 1, 30, 1, 0, 1, 45, 0},
      {"at the near end", 1, 30, 1, 0, 1, 1, 1},
      {"nearer", 1, 30, 1, 0, 1, 0.2f, 1},
      {"fading in", 1, 30, 0, 1, 1, 15.5f, 0.5f},
      {"fading in, far", 1, 30, 0, 1, 1, 40, 1},
      {"scale 0", 1, 30, 1, 0, 0, 0.2f, 0},
      {"scale 2 is held at 1", 1, 30, 1, 0, 2, 10, 1},
      {"a negative scale is held at 0", 1, 30, 1, 0, -1, 10, 0},
      {"a step: before", 10, 10, 1, 0, 1, 9.9f, 1},
      {"a step: at it", 10, 10, 1, 0, 1, 10, 1},
      {"a step: after", 10, 10, 1, 0, 1, 10.1f, 0},
  };
  FadeTriMesh* m = fader();
  for (const Case& c : cases) {
    m->setMinDist(c.minDist);
    m->setMaxDist(c.maxDist);
    m->setMinFade(c.minFade);
    m->setMaxFade(c.maxFade);
    m->setFadeScale(c.fadeScale);
    EXPECT_FLOAT_EQ(m->computeFade(*rs, c.d), c.fade) << c.what;
  }
}

// The distance 0.5 is nearer than the default near end, so the distance term is 1 and the angle
// alone decides. The cosine between the camera direction and the owner's -x is mapped from
// dotRange..1 to 0..1: (0.75 - 0.5) / (1 - 0.5) = 0.5. Cosines below dotRange give 0.
TEST_F(FadeTriMeshTest, TheAngleTermActsOnlyForAMovableOwner) {
  Sceno::Movable movable;
  FadeTriMesh* m = fader();
  m->setDotRange(0.5f);
  struct Case {
    const char* what;
    Geometry* owner;
    Math::Vector4 direction;
    float fade;
  } cases[] = {
      {"along the owner's -x", &movable, {-1, 0, 0, 0}, 1},
      {"perpendicular", &movable, {0, 0, 1, 0}, 0},
      {"cosine 0.75", &movable, {-0.75f, std::sqrt(1 - 0.5625f), 0, 0}, 0.5f},
      {"against it", &movable, {1, 0, 0, 0}, 0},
      {"a plain geometry", &owner, {0, 0, 1, 0}, 1},
  };
  for (const Case& c : cases) {
    m->setOwner(c.owner);
    rs->cameraDirection = c.direction;
    EXPECT_NEAR(m->computeFade(*rs, 0.5f), c.fade, 1e-6) << c.what;
  }
  // The owner's world matrix turns its -x: a quarter turn about y.
  Math::Matrix4 turn = Math::Matrix4::identity;
  turn.m[0] = 0, turn.m[2] = -1, turn.m[8] = 1, turn.m[10] = 0;
  movable.worldMatrix = turn;
  m->setOwner(&movable);
  rs->cameraDirection = {-1, 0, 0, 0};
  // Taken before the camera turns: the old -x is now perpendicular to the owner's, so this fade is
  // 0.
  float along = m->computeFade(*rs, 0.5f);
  Math::Vector3 v(-1, 0, 0);
  // Turning the vector with the same matrix gives the new direction without relying on the sense
  // of the rotation.
  v.transformVector(turn);
  rs->cameraDirection = {v.x, v.y, v.z, 0};
  EXPECT_NEAR(along, 0, 1e-6);
  EXPECT_NEAR(m->computeFade(*rs, 0.5f), 1, 1e-6);
}

// The alpha is the fade times 128: at 8.25 the fade is 1 - 7.25 / 29 = 0.75, giving 96. At fade 1
// the program stays off. At fade 0 it is on with alpha 0, and the painter is still called.
TEST_F(FadeTriMeshTest, TheFadeProgramIsOnAroundTheDrawOnlyBelowOne) {
  struct Case {
    float distance;
    int fade, alpha;
  } cases[] = {{15.5f, 1, 64}, {0.5f, 0, 128}, {30, 1, 0}, {40, 1, 0}, {8.25f, 1, 96}};
  FadeTriMesh* m = fader();
  Array<int> list = parts({1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    // The owner takes the squared distance.
    owner.setLodDistance(c.distance * c.distance);
    // Starting from 128 again shows that a lower alpha comes from this draw and not from the case
    // before.
    rs->setFadeAlpha(128);
    probe->calls.clear();
    m->drawTransparent(*rs, list);
    ASSERT_EQ(probe->calls.size(), 1u);
    EXPECT_EQ(probe->calls[0].fade, c.fade);
    EXPECT_EQ(probe->calls[0].alpha, c.alpha);
    EXPECT_EQ(probe->calls[0].parts, std::vector<int>{1});
    EXPECT_EQ(rs->fadeEnabled, 0);
  }
  list.release();
}

// With postDraw set, drawTransparent() queues the mesh and its parts instead of calling the
// painter. A mesh enters the list once, at its first draw; later draws append their parts, so a
// ends up with 2, 0, 1 and stays first.
TEST_F(FadeTriMeshTest, PostDrawnMeshesWaitForTheEndOfTheViewAndDrawInOrder) {
  FadeTriMesh* a = fader("a");
  FadeTriMesh* b = fader("b");
  FadeTriMesh* c = fader("c");
  for (FadeTriMesh* m : {a, b, c}) m->setPostDraw(1);
  owner.setLodDistance(15.5f * 15.5f);
  placeAt(1);
  Array<int> two = parts({2}), zero = parts({0}), one = parts({1});
  a->drawTransparent(*rs, two);
  b->drawTransparent(*rs, zero);
  a->drawTransparent(*rs, zero);
  placeAt(2);
  c->drawTransparent(*rs, one);
  a->drawTransparent(*rs, one);
  EXPECT_TRUE(probe->calls.empty());
  ASSERT_EQ(FadeTriMesh::fadeList().size(), 3);

  // Empties the packet so that the uploads counted below are those of drawAll() alone.
  rs->currentPacket->reset();
  FadeTriMesh::drawAll(*rs);
  ASSERT_EQ(probe->calls.size(), 3u);
  EXPECT_EQ(probe->calls[0].mesh, a);
  EXPECT_EQ(probe->calls[0].parts, (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(probe->calls[1].mesh, b);
  EXPECT_EQ(probe->calls[2].mesh, c);
  for (const FadeProbePainter::Call& call : probe->calls) {
    // Depth test and depth writes are off during the post-draw and back on after it.
    EXPECT_EQ(call.depthTest, 0);
    EXPECT_EQ(call.depthWrite, 0);
    EXPECT_EQ(call.alpha, 64);
  }
  EXPECT_EQ(rs->depthTest[rs->currentContext], 1);
  EXPECT_EQ(rs->depthWrite[rs->currentContext], 1);
  // a took the latest record (placement 2), b the first, c the second: a's
  // and b's differ, b's and c's too.
  lumotest::PacketReader reader(*rs->currentPacket);
  EXPECT_EQ(reader.fault(), "");
  EXPECT_EQ(reader.unpacksTo(4).size(), 3u);

  // a and c under one record: one upload for both.
  FadeTriMesh::resetAll();
  // The reset also clears the mark and the parts kept in the mesh itself, so the mesh can join the
  // list again with fresh parts.
  EXPECT_EQ(a->inFadeList, 0);
  EXPECT_EQ(a->indexList.size(), 0);
  a->drawTransparent(*rs, two);
  c->drawTransparent(*rs, one);
  rs->currentPacket->reset();
  FadeTriMesh::drawAll(*rs);
  lumotest::PacketReader again(*rs->currentPacket);
  // An upload happens when the record differs from that of the mesh drawn before, so neighbours in
  // the list with one record share it.
  EXPECT_EQ(again.unpacksTo(4).size(), 1u);
  two.release();
  zero.release();
  one.release();
}

TEST_F(FadeTriMeshTest, AFadeMeshWithAnOpaquePainterDrawsNothingAndIsReportedOnce) {
  probe->transparent = false;
  FadeTriMesh* m = fader("opaque");
  ee::ConsoleCapture capture;
  m->drawSolid(*rs);
  m->drawSolid(*rs);
  EXPECT_TRUE(probe->calls.empty());
  // Both streams are joined, so the test does not depend on which one carries the report.
  std::string err = capture.err() + capture.out();
  std::size_t first = err.find("FadeTriMesh does not support solids");
  ASSERT_NE(first, std::string::npos) << err;
  EXPECT_NE(err.find("'opaque'"), std::string::npos);
  // A second search, starting just past the first hit, finds no repeat from the second
  // drawSolid().
  EXPECT_EQ(err.find("FadeTriMesh does not support solids", first + 1), std::string::npos);
}

TEST_F(FadeTriMeshTest, AnEmptyFadeListStillSwitchesDepthOffAndOn) {
  rs->currentPacket->reset();
  FadeTriMesh::drawAll(*rs);
  lumotest::PacketReader reader(*rs->currentPacket);
  EXPECT_EQ(reader.fault(), "");
  // TEST and ZBUF of the current context, each written off and on again.
  EXPECT_GE(reader.writes().size(), 4u);
}

TEST_F(FadeTriMeshTest, ACloneIsAFadeMeshWithTheSameFadeValues) {
  FadeTriMesh* m = fader();
  m->setMinDist(3);
  m->setMaxDist(7);
  m->setDotRange(0.25f);
  m->setPostDraw(1);
  m->setFadeScale(0.5f);
  auto* copy = static_cast<FadeTriMesh*>(m->clone());
  // The exact class matters: a clone made as a plain DrawTriMesh would lose the fade.
  EXPECT_TRUE(copy->isExactly(Base<FadeTriMesh>::descriptor.classId));
  EXPECT_EQ(copy->minDist, 3);
  EXPECT_EQ(copy->maxDist, 7);
  EXPECT_EQ(copy->dotRange, 0.25f);
  EXPECT_EQ(copy->postDraw, 1);
  EXPECT_EQ(copy->fadeScale, 0.5f);
  EXPECT_EQ(copy->getDrawDataList().size(), 3);
  // The test deletes the clone itself.
  delete copy;
}

}  // namespace
