// The unlit multi-pass painters in the packet: which batch of each group runs
// with which program after which bind, the statistics, the decal draw, the
// texture matrix and what animates it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "console/ee/Console.h"
#include "lib/Lumo/Decal.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/QzFiles.h"
#include "lib/Lumo/QzIn.h"
#include "lib/Lumo/SimpleMultitexturePainter.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/Lumo/XformMultitexturePainter.h"
#include "lib/Lumo/tests/PainterPacketFixture.h"
#include "lib/scene/Interpolator.h"
#include "tools/scenebuild/MultitexturePainterWriters.h"
#include "tools/scenebuild/TextureImages.h"

namespace {

using paintertest::Call;
using paintertest::kNone;
using paintertest::setSlots;

// A texture that notes each bind with the context mode it found.
struct NotedTexture : Texture {
  // Keeps a reference to the list, not a copy, so the list has to outlive the texture. Several
  // textures can share one list, and its order is then the order of their binds.
  NotedTexture(char n, std::vector<std::pair<char, int>>& l, bool transparent = false)
      : name(n), log(l), transparent_(transparent) {}
  // The mode is read at the moment of the call, so the logged number is what the painter set
  // before binding; setting it afterwards would log the old value. No packet data is written here.
  void bind(Lumo::RenderState& rs) override { log.emplace_back(name, rs.textureContextMode); }
  bool isTransparent() const override { return transparent_; }
  char name;
  std::vector<std::pair<char, int>>& log;
  bool transparent_;
};

using Binds = std::vector<std::pair<char, int>>;

// Gives the tests three textures that log into one list. c differs from a and b in being
// transparent, which the decal and transparency tests make use of.
class MultitexturePainters : public paintertest::PainterPackets {
 protected:
  void SetUp() override {
    PainterPackets::SetUp();
    // The counters are static and survive from test to test, so they start at zero here.
    PainterStats::counters = PainterStats();
  }
  // Declared ahead of the textures because they hold references to it: members are constructed in
  // this order and destroyed in reverse.
  Binds binds;
  NotedTexture a{'a', binds}, b{'b', binds}, c{'c', binds, true};
};


// With n passes, batch i belongs to group i / n and pass i % n. Six batches and two passes give 0,
// 2, 4 for the first pass, then 1, 3, 5 for the second. The first pass binds in mode 2 and later
// ones in mode 3; with white, the later ones also change from program 95 to 43. A null slot makes
// no pass, so with b alone every batch belongs to the first pass.
TEST_F(MultitexturePainters, SimpleDrawsEveryGroupPassByPass) {
  struct Case {
    const char* what;
    std::vector<Texture*> slots;
    bool white;
    // The number of batches, which need not fill the last group. Four batches with three passes
    // leave a second group holding just batch 3: pass 0 draws 0 and 3, pass 1 draws 1, pass 2
    // draws 2, and batches 4 and 5 are never asked for.
    int entries;
    bool subset;
    std::vector<Call> calls;
    Binds binds;
  } cases[] = {
      {"two passes, white", {&a, &b}, true, 6, false,
       {{0, 95}, {2, 95}, {4, 95}, {1, 43}, {3, 43}, {5, 43}}, {{'a', 2}, {'b', 3}}},
      {"two passes, own colours", {&a, &b}, false, 6, false,
       {{0, 95}, {2, 95}, {4, 95}, {1, 95}, {3, 95}, {5, 95}}, {{'a', 2}, {'b', 3}}},
      {"first slot null", {nullptr, &b}, true, 3, false, {{0, 95}, {1, 95}, {2, 95}}, {{'b', 2}}},
      {"three passes, a partial group", {&a, &b, &c}, true, 4, false, {{0, 95}, {3, 95}, {1, 43}, {2, 43}},
       {{'a', 2}, {'b', 3}, {'c', 3}}},
      {"a subset draw", {&a, &b}, true, 6, true, {}, {}},
      {"no passes", {nullptr}, true, 2, false, {}, {}},
      {"no batches", {&a, &b}, true, 0, false, {}, {}},
  };
  SimpleMultitexturePainter p;
  Array<int> subset;
  // One valid batch index is enough: it shows that the painter declines the subset itself, not an
  // empty or out-of-range list.
  subset.append(0);
  mesh.numTriangles = 5;
  for (const Case& k : cases) {
    setSlots(p, k.slots);
    p.useWhiteColor = k.white;
    setBatches(k.entries);
    binds.clear();
    // The draws add to the counters, so without this reset the second case would already count two
    // items.
    PainterStats::counters = PainterStats();
    // Starts at 1 so that the 0 expected below proves the draw cleared it, even in the cases that
    // draw nothing.
    rs->litFlag = 1;
    fresh();
    p.draw(&mesh, k.subset ? subset : all, *rs);
    EXPECT_EQ(calls(), k.calls) << k.what;
    EXPECT_EQ(binds, k.binds) << k.what;
    EXPECT_TRUE(uploads(0, 1024).empty()) << k.what << ": nothing uploaded";
    EXPECT_EQ(rs->litFlag, 0) << k.what;
    EXPECT_EQ(rs->lastPainter, &p) << k.what;
    // Counted however far the draw got.
    EXPECT_EQ(PainterStats::counters.multiItems, 1) << k.what;
    EXPECT_EQ(PainterStats::counters.multiTris, 5) << k.what;
    // Triangles times passes: 5 triangles give 10 with two passes, 15 with three and 0 with none.
    EXPECT_EQ(PainterStats::counters.multiPassTris, 5 * p.passCount()) << k.what;
  }
  EXPECT_EQ(p.hasTexture(), 1);
  EXPECT_EQ(p.isTransparent(), 0);
  subset.release();
  p.textures.release();
  p.passes.release();
}

TEST_F(MultitexturePainters, SimpleDecalProjectsOntoTheFirstBatchOfEachGroup) {
  SimpleMultitexturePainter p;
  setSlots(p, {&a, &b});
  Decal decal;
  decal.texture = &c;
  decal.twoPass = 1;
  // Three different factors, so that a mix-up of axes shows in the diagonal. The order of the
  // product shows as well: translating and then scaling gives 10 * 2 = 20 in m[12], while the
  // reverse order would leave 10.
  decal.matrix.setScale(Math::Vector3(2.0f, 3.0f, 4.0f));
  Math::Matrix4 model;
  model.setTranslation(Math::Vector3(10.0f, 0.0f, 0.0f));
  ts().model->load(model);

  setBatches(4);
  fresh();
  p.drawDecal(&mesh, &decal, *rs);
  EXPECT_EQ(calls(), (std::vector<Call>{{0, 71}, {2, 71}})) << "whatever the two-pass flag";
  // Four quadwords at address 10, which is one matrix of sixteen words.
  EXPECT_EQ(uploads(), (paintertest::Uploads{{10, 4}}));
  EXPECT_TRUE(binds.empty()) << "the decal draw binds the decal's texture itself";
  EXPECT_EQ(rs->lastPainter, &p);
  // A vertex moves through the model matrix, then the decal's: x 10 → 20.
  std::vector<uint32_t> words = uploaded(10);
  ASSERT_EQ(words.size(), 16u);
  float m[16];
  // Copies the bits unchanged; converting the words by value would turn float patterns into huge
  // numbers.
  std::memcpy(m, words.data(), sizeof m);
  EXPECT_FLOAT_EQ(m[12], 20.0f);
  EXPECT_FLOAT_EQ(m[0], 2.0f);
  EXPECT_FLOAT_EQ(m[5], 3.0f);

  struct Nothing {
    const char* what;
    Texture* texture;
    // Five batches do not divide by two passes, and the decal draw then does nothing at all,
    // unlike draw(), which still draws a partial group.
    int entries;
  } nothing[] = {{"no decal texture", nullptr, 4}, {"not whole groups", &c, 5}, {"no batches", &c, 0}};
  for (const Nothing& n : nothing) {
    decal.texture = n.texture;
    setBatches(n.entries);
    fresh();
    p.drawDecal(&mesh, &decal, *rs);
    EXPECT_TRUE(calls().empty()) << n.what;
    EXPECT_TRUE(uploads().empty()) << n.what;
  }
  p.textures.release();
  p.passes.release();
}

class Xform : public MultitexturePainters {
 protected:
  void TearDown() override {
    for (Array<float>* v : params()) v->release();
    p.textures.release();
    p.channels.release();
    p.passes.release();
    // Static like the counters: a time set by one test would otherwise reach the next.
    XformMultitexturePainter::interpolatorTime = 0.0f;
    MultitexturePainters::TearDown();
  }
  // The order is part of the contract, since setParams pairs these arrays with its arguments by
  // position.
  std::vector<QzArray<float>*> params() {
    return {&p.uOffset, &p.vOffset, &p.uScale, &p.vScale, &p.uAngle, &p.vAngle, &p.wAngle};
  }
  // One channel of neutral parameters, then the given ones.
  void setParams(float uOff, float vOff, float uSc, float vSc, float uAn, float vAn, float wAn) {
    const float v[7] = {uOff, vOff, uSc, vSc, uAn, vAn, wAn};
    int i = 0;
    for (QzArray<float>* a : params()) {
      // Emptied first, so each array ends up with just the given value at element 0, however often
      // a test calls this.
      a->release();
      a->append(v[i++]);
    }
  }
  // (s, t, 0, 1) × M.
  static std::pair<float, float> apply(const Math::Matrix4& m, float s, float t) {
    return {s * m.m[0] + t * m.m[4] + m.m[12], s * m.m[1] + t * m.m[5] + m.m[13]};
  }
  XformMultitexturePainter p;
};

// Groups are taken two at a time, and both finish all their passes before the next pair starts, so
// the textures are bound again for each pair. Six batches with two passes run 0, 2, 1, 3 for the
// first pair. The third group is alone and runs 4 and 5, with a call of program 1091 without a
// batch between its passes.
TEST_F(Xform, GroupsInPairsPassByPass) {
  Array<int> picked;
  // Deliberately out of order: the one-pass case expects 3 before 1, so the draw follows the list
  // and does not sort it.
  picked.append(3);
  picked.append(1);
  struct Case {
    const char* what;
    std::vector<Texture*> slots;
    // A partial group is dropped here: of five batches with two passes, batch 4 is not drawn.
    int entries;
    bool subset;
    std::vector<Call> calls;
    Binds binds;
  } cases[] = {
      {"two passes, three groups", {&a, &b}, 6, false,
       {{0, 95}, {2, 95}, {1, 83}, {3, 83}, {4, 95}, {kNone, 1091}, {5, 83}},
       {{'a', 2}, {'b', 3}, {'a', 2}, {'b', 3}}},
      {"two passes, two groups", {&a, &b}, 4, false, {{0, 95}, {2, 95}, {1, 83}, {3, 83}}, {{'a', 2}, {'b', 3}}},
      {"three passes, one group", {&a, &b, &c}, 3, false, {{0, 95}, {kNone, 1091}, {1, 83}, {kNone, 1091}, {2, 83}},
       {{'a', 2}, {'b', 3}, {'c', 3}}},
      {"two passes, a partial group", {&a, &b}, 5, false, {{0, 95}, {2, 95}, {1, 83}, {3, 83}},
       {{'a', 2}, {'b', 3}}},
      {"two passes, a subset", {&a, &b}, 4, true, {}, {}},
      {"one pass", {nullptr, &b}, 3, false, {{0, 79}, {1, 79}, {2, 79}}, {{'b', 1}}},
      {"one pass, a subset", {&b}, 4, true, {{3, 79}, {1, 79}}, {{'b', 1}}},
      {"no passes", {}, 2, false, {}, {}},
  };
  for (const Case& k : cases) {
    setSlots(p, k.slots);
    setBatches(k.entries);
    binds.clear();
    rs->litFlag = 1;
    fresh();
    p.draw(&mesh, k.subset ? picked : all, *rs);
    EXPECT_EQ(calls(), k.calls) << k.what;
    EXPECT_EQ(binds, k.binds) << k.what;
    // The matrix goes out whether or not anything is drawn.
    EXPECT_EQ(uploads(), (paintertest::Uploads{{10, 5}})) << k.what;
    EXPECT_EQ(rs->litFlag, 0) << k.what;
  }
  setBatches(0);
  fresh();
  p.draw(&mesh, all, *rs);
  EXPECT_TRUE(uploads().empty()) << "no batches: nothing at all";
  EXPECT_TRUE(calls().empty());
  picked.release();
}

// Without a turn, s becomes (s - uOffset - 0.5) * uScale + 0.5, and t likewise. For offset 0.25,
// scale 2 and s = 1 that is 0.25 * 2 + 0.5 = 1. The quarter turn about z takes (1, 0.5), which is
// (0.5, 0) from the centre, to (0, 0.5) from it, hence (0.5, 1).
TEST_F(Xform, TheTextureMatrixScalesAndTurnsAboutTheTextureCentre) {
  constexpr float kQuarter = 1.5707963f;
  struct Case {
    const char* what;
    float params[7];  // uOffset, vOffset, uScale, vScale, uAngle, vAngle, wAngle
    float s, t;
    float expectS, expectT;
  } cases[] = {
      {"neutral", {0, 0, 1, 1, 0, 0, 0}, 0.3f, 0.8f, 0.3f, 0.8f},
      {"uScale 2", {0, 0, 2, 1, 0, 0, 0}, 0.75f, 0.25f, 1.0f, 0.25f},
      {"uScale 2 keeps the centre", {0, 0, 2, 1, 0, 0, 0}, 0.5f, 0.5f, 0.5f, 0.5f},
      {"offsets", {0.25f, -0.5f, 1, 1, 0, 0, 0}, 0.5f, 0.5f, 0.25f, 1.0f},
      {"offset then scale", {0.25f, 0, 2, 1, 0, 0, 0}, 1.0f, 0.0f, 1.0f, 0.0f},
      {"a quarter turn about z", {0, 0, 1, 1, 0, 0, kQuarter}, 1.0f, 0.5f, 0.5f, 1.0f},
      {"half a turn about x flips t", {0, 0, 1, 1, 2 * kQuarter, 0, 0}, 0.2f, 0.9f, 0.2f, 0.1f},
      {"half a turn about y flips s", {0, 0, 1, 1, 0, 2 * kQuarter, 0}, 0.2f, 0.9f, 0.8f, 0.9f},
  };
  for (const Case& k : cases) {
    const float* v = k.params;
    setParams(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
    auto [s, t] = apply(p.textureMatrix(), k.s, k.t);
    EXPECT_NEAR(s, k.expectS, 1e-5f) << k.what;
    EXPECT_NEAR(t, k.expectT, 1e-5f) << k.what;
  }

  // The upload: {0, 0, 0, 128}, then the rows the transform programs read.
  setParams(0, 0, 2, 1, 0, 0, 0);
  setSlots(p, {&a});
  setBatches(1);
  fresh();
  p.draw(&mesh, all, *rs);
  std::vector<uint32_t> words = uploaded(10);
  ASSERT_EQ(words.size(), 20u);
  EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.begin() + 4), (std::vector<uint32_t>{0, 0, 0, 128}));
  float m[16];
  std::memcpy(m, words.data() + 4, sizeof m);
  EXPECT_FLOAT_EQ(m[0], 2.0f);
  // Scaling by 2 about the centre shifts the origin by 0.5 - 2 * 0.5 = -0.5.
  EXPECT_FLOAT_EQ(m[12], -0.5f);
  EXPECT_FLOAT_EQ(m[5], 1.0f);
}

TEST_F(Xform, AChannelOutsideTheParametersIsReportedAndDrawsNeutral) {
  // Far from neutral on purpose: if the painter fell back on element 0 for the missing channel 1,
  // the scale of 3 and the offsets would spoil the result below.
  setParams(0.25f, 0.25f, 3, 3, 1, 1, 1);
  p.wAngle.append(0.0f);
  // The list was empty, so this becomes its first entry and selects channel 1, which only wAngle
  // is long enough to hold.
  p.channels.append(1);
  p.lightReflect = true;
  p.uOffset.release();
  ee::ConsoleCapture capture;
  p.init();
  EXPECT_NE(capture.out().find("XformMultitexturePainter '': channel 1 lies outside uOffset, vOffset, uScale, vScale, uAngle, vAngle;"),
            std::string::npos)
      << capture.out();
  EXPECT_NE(capture.out().find("lightReflect needs element 0 of uOffset and vOffset"), std::string::npos);
  // Every missing value neutral, wAngle's element 1 used.
  p.wAngle[1] = 1.5707963f;
  auto [s, t] = apply(p.textureMatrix(), 1.0f, 0.5f);
  EXPECT_NEAR(s, 0.5f, 1e-5f);
  EXPECT_NEAR(t, 1.0f, 1e-5f);
  // The draw leaves the arrays alone.
  setSlots(p, {&a, &b});
  setBatches(2);
  rs->cameraDirection = Math::Vector4(0, 0, 1, 0);
  // Off to the side of the view, where lightReflect would give a non-zero offset; with uOffset
  // empty there is no element to write it to.
  owner.setCenter(10, 0, 10);
  p.draw(&mesh, all, *rs);
  EXPECT_TRUE(p.uOffset.empty());

  // Drops the earlier messages, so that the next search can match only what the second painter
  // reports.
  capture.clear();
  XformMultitexturePainter fine;
  fine.init();
  EXPECT_NE(capture.out().find("channel 0 lies outside uOffset"), std::string::npos) << "no arrays at all";
}

// A painter interpolator that notes the times it is evaluated at.
struct TimedInterpolator : Sceno::PainterInterpolator {
  explicit TimedInterpolator(std::vector<float>& l) : log(l) {}
  void write(float t) override { log.push_back(t); }
  std::vector<float>& log;
};

TEST_F(Xform, TheInterpolatorsRunOncePerRenderPass) {
  setParams(0, 0, 1, 1, 0, 0, 0);
  setSlots(p, {&a, &b});
  setBatches(2);
  std::vector<float> times;
  TimedInterpolator first(times), second(times);
  first.setTarget(&p);
  second.setTarget(&p);
  XformMultitexturePainter::interpolatorTime = 2.5f;
  // A second mesh of the same owner, drawn in the same pass: the painter's stamp already equals
  // the pass counter, so the chain is not evaluated again.
  DrawTriMesh other;
  other.owner = &owner;

  p.draw(&mesh, all, *rs);
  p.draw(&other, all, *rs);
  EXPECT_EQ(times, (std::vector<float>{2.5f, 2.5f})) << "the whole chain, once for both meshes";
  EXPECT_EQ(p.frameStamp, frameGlobals.passCounter);
  // Stands for the start of another render pass; the stamp no longer matches, and the next draw
  // evaluates the chain at the new time.
  ++frameGlobals.passCounter;
  XformMultitexturePainter::interpolatorTime = 3.0f;
  p.draw(&mesh, all, *rs);
  EXPECT_EQ(times, (std::vector<float>{2.5f, 2.5f, 3.0f, 3.0f}));

  // With uvSpeed, a tenth of the horizontal distance of the centre in the world.
  times.clear();
  p.uvSpeed = true;
  // The model matrix moves the centre to (3, 7, 4). The height is ignored, so the distance is
  // sqrt(9 + 16) = 5 and the time 0.5, in place of the interpolatorTime of 3.
  owner.setCenter(1, 7, 2);
  Math::Matrix4 model;
  model.setTranslation(Math::Vector3(2, 0, 2));
  ts().model->load(model);
  ++frameGlobals.passCounter;
  p.draw(&mesh, all, *rs);
  ASSERT_EQ(times.size(), 2u);
  EXPECT_FLOAT_EQ(times[0], 0.5f);
  // The interpolators are locals and die with this function, while the painter belongs to the
  // fixture and lives on, so it must not keep pointing at them.
  p.interpolators = nullptr;
}

TEST_F(Xform, LightReflectOffsetsFollowTheCamera) {
  struct Case {
    const char* what;
    float x, y, z;  // the object's centre; the camera at the origin looks along +z
    int passes;
    float offset;   // uOffset[0]; vOffset[0] is its negation
  } cases[] = {
      {"straight ahead", 0, 0, 10, 2, 0.0f},
      {"ahead and to the side", 10, 0, 10, 2, -0.70710678f},
      {"to the other side", -10, 0, 10, 2, 0.70710678f},
      {"one pass: left alone", 10, 0, 10, 1, 0.3f},
  };
  p.lightReflect = true;
  rs->cameraPosition = Math::Vector4(0, 0, 0, 1);
  rs->cameraDirection = Math::Vector4(0, 0, 1, 0);
  setBatches(2);
  for (const Case& k : cases) {
    // Set again for each case because the draw overwrites element 0 of both offsets. In the
    // one-pass case these values must survive. The side case gives 10 / sqrt(200) = 0.7071,
    // negative in uOffset and positive in vOffset.
    setParams(0.3f, -0.3f, 1, 1, 0, 0, 0);
    if (k.passes == 2)
      setSlots(p, {&a, &b});
    else
      setSlots(p, {&a});
    owner.setCenter(k.x, k.y, k.z);
    p.draw(&mesh, all, *rs);
    EXPECT_NEAR(p.uOffset[0], k.offset, 1e-5f) << k.what;
    EXPECT_NEAR(p.vOffset[0], -k.offset, 1e-5f) << k.what;
  }
}

TEST_F(Xform, FourSlotsAndTheFirstTexturesTransparency) {
  setSlots(p, {&a, &b, &a, &b, &a, &b});
  EXPECT_EQ(p.passCount(), 6);
  EXPECT_EQ(p.passes[5].textureIndex, 5);
  EXPECT_EQ(p.passes[5].slot, 5);
  // Setting a texture brings both arrays to four elements, yet the six passes built before stay as
  // they are.
  p.setTexture(1, &c, 3);
  ASSERT_EQ(p.textures.size(), 4);
  ASSERT_EQ(p.channels.size(), 4);
  EXPECT_EQ(p.textures[1], &c);
  EXPECT_EQ(p.channels[1], 3);
  EXPECT_EQ(p.channels[0], 0);
  EXPECT_EQ(p.passCount(), 6) << "the passes are built once";
  p.setTexture(4, &a, 1);
  EXPECT_EQ(p.textures[1], &c) << "pass 4 changes nothing";
  EXPECT_EQ(p.isTransparent(), 0);
  // Transparency comes from slot 0: c in slot 1 left the answer at 0, and it turns to 1 once c is
  // in the first slot.
  p.setTexture(0, &c, 0);
  EXPECT_EQ(p.isTransparent(), 1);
  EXPECT_EQ(p.hasTexture(), 1);
}

using MultitexturePainterFile = paintertest::PainterFile;

TEST_F(MultitexturePainterFile, BuilderRecordsLoadWithTheirFields) {
  scenebuild::SceneFile file;
  const int32_t checkerAt = scenebuild::addImageTexture(file, scenebuild::checkerImage());
  const scenebuild::Ref checker{file.classIndex("ImageTexture"), checkerAt};
  scenebuild::SimpleMultitexturePainterDesc sign;
  sign.name = "sign";
  sign.useWhiteColor = false;
  // The empty reference loads as a null slot, so two passes remain and the first one has texture
  // index 1, while channels keeps all three entries.
  sign.textures = {{}, checker, checker};
  sign.channels = {0, 1, 2};
  scenebuild::addSimpleMultitexturePainter(file, sign);
  scenebuild::XformMultitexturePainterDesc water;
  water.name = "water";
  water.textures = {checker, checker};
  // The first entry is the painter's channel, so element 1 of each parameter array is the one in
  // use and each array needs two elements.
  water.channels = {1, 0};
  water.uOffset = {0, 0.25f};
  water.vOffset = {0, 0.5f};
  water.uScale = {1, 2};
  water.vScale = {1, 3};
  water.uAngle = {0, 0};
  water.vAngle = {0, 0};
  water.wAngle = {0, 0.5f};
  water.uvSpeed = true;
  scenebuild::addXformMultitexturePainter(file, water);
  EXPECT_EQ(load(file).find("WARNING"), std::string::npos) << "the channel lies in every array";

  SimpleMultitexturePainter* s = Base<SimpleMultitexturePainter>::find("sign");
  XformMultitexturePainter* x = Base<XformMultitexturePainter>::find("water");
  ASSERT_TRUE(s && x);
  EXPECT_FALSE(s->useWhiteColor);
  ASSERT_EQ(s->passCount(), 2);
  EXPECT_EQ(s->passes[0].textureIndex, 1);
  ASSERT_EQ(s->channels.size(), 3);
  EXPECT_EQ(s->channels[2], 2);
  ASSERT_EQ(x->passCount(), 2);
  EXPECT_EQ(x->channel(), 1);
  EXPECT_FALSE(x->lightReflect);
  EXPECT_TRUE(x->uvSpeed);
  ASSERT_EQ(x->wAngle.size(), 2);
  EXPECT_FLOAT_EQ(x->wAngle[1], 0.5f);
  EXPECT_FLOAT_EQ(x->vScale[1], 3.0f);
  // Loading does not stamp the painter; a draw does.
  EXPECT_EQ(x->frameStamp, -1);
}

}  // namespace
