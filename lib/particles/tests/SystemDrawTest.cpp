// Queueing a system in its layer's list, the corners of triangles and quads,
// texture cells, corner colours, and the shared buffers running out.
#include <cmath>

#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/TransparentDrawList.h"
#include "lib/particles/tests/ParticleFixture.h"
#include "tools/testsupport/RenderStateSupport.h"

namespace {

// The immediate-mode calls as the drawing made them.
struct Capture : Particle::System::DrawSink {
  // Holds copies of the vertex data, so a test can check a call after the drawing has returned and
  // its buffers have moved on.
  struct Call {
    bool quads;
    std::vector<Math::Vector4> positions, coords;
    std::vector<uint32_t> colours;
  };
  void triangles(Lumo::RenderState&, int32_t n, const Math::Vector4* p, const Math::Vector4* t,
                 const uint32_t* c) override {
    record(false, n, p, t, c);
  }
  void quads(Lumo::RenderState&, int32_t n, const Math::Vector4* p, const Math::Vector4* t,
             const uint32_t* c) override {
    record(true, n, p, t, c);
  }
  // n counts vertices, so a triangle adds 3 and a quad 4. Untextured drawing passes a null t,
  // which is recorded as an empty coords list; the tests use that to tell the two cases apart.
  void record(bool q, int32_t n, const Math::Vector4* p, const Math::Vector4* t, const uint32_t* c) {
    Call call{q, {p, p + n}, {}, {c, c + n}};
    if (t) call.coords.assign(t, t + n);
    calls.push_back(call);
  }
  std::vector<Call> calls;
};

class SystemDrawTest : public ParticleTest {
 protected:
  // Valid layers are 0 to 4. Systems whose script names no layer are drawn in 4, the last one,
  // which is why drawLayer defaults to it; layer 7 in a later test lies outside on purpose.
  static constexpr int kLayers = 5;
  void SetUp() override {
    ParticleTest::SetUp();
    rs = lumotest::freshRenderState(kLayers, 8);
    Particle::System::drawSink = &capture;
    Texture::texturingEnabled = 0;
    allocate(1000);
  }
  // The sink and the texturing switch are static, so they are put back for the tests that follow;
  // the sink would otherwise point into a destroyed fixture. The base class is torn down last, in
  // the reverse order of SetUp.
  void TearDown() override {
    Particle::System::drawSink = nullptr;
    Texture::texturingEnabled = 1;
    lumotest::dropRenderState(rs);
    ParticleTest::TearDown();
  }
  // Buffers for this many particles in all, whatever the arrays made so far.
  static void allocate(int32_t total) {
    // allocateQuadBuffers takes its size from this static total, so it is replaced for the length
    // of the call and restored at once. A total of 10, for example, gives room for 28 vertices.
    const int32_t saved = Particle::totalParticles;
    Particle::totalParticles = total;
    Particle::System::allocateQuadBuffers(nullptr, -1);
    Particle::totalParticles = saved;
  }
  // A system with its particles placed by hand, not spawned.
  Particle::System* handMade(const char* name, int32_t type, const std::vector<Particle>& particles) {
    // The array is exactly as long as the list, so there are no unused slots. No spawn counts the
    // particles, so liveCount has to be set by hand, and type is set after makeSystem so that it
    // wins over the script's value.
    ParticleArray* a = makeArray(name, static_cast<int32_t>(particles.size()));
    for (std::size_t i = 0; i < particles.size(); ++i) (*a)[static_cast<int32_t>(i)] = particles[i];
    Particle::System* s = makeSystem(name, a);
    s->type = type;
    s->liveCount = static_cast<int32_t>(particles.size());
    return s;
  }
  void drawLayer(int layer = 4) {
    rs->transparentLists[layer]->draw(*rs);
    rs->transparentLists[layer]->reset();
  }
  // Drawing a system only queues it; the sink sees vertices once the list of its layer is drawn.
  // The list is then emptied, so the next call starts from nothing.
  void drawNow(Particle::System* s) {
    s->draw(*rs);
    drawLayer(s->layer);
  }
  // sizeP is the full extent along the first axis and sizeS along the second, both centred on the
  // position. Since the particle starts zeroed, it has subtexture 0 and no flags beyond the alive
  // mark and the axis set here.
  static Particle particle(float x, float y, float z, float sizeP, float sizeS, float rotation = 0.0f,
                           uint32_t axis = Particle::AXIS_XY) {
    Particle p{};
    p.lifetime = -1.0f;
    p.position[0] = x, p.position[1] = y, p.position[2] = z;
    p.sizeP = sizeP, p.sizeS = sizeS, p.rotation = rotation;
    p.colour = {255, 255, 255, 128};
    p.effectColour = {0, 0, 0, 0};
    p.setAlive(true);
    p.setAxis(axis);
    return p;
  }

  std::unique_ptr<Lumo::RenderState> rs;
  Capture capture;
};

// The size check returns from this helper only, before a short result could be indexed out of
// range; the calling test goes on. The tolerance is a thousandth of a millimetre.
void expectCorners(const std::vector<Math::Vector4>& got, const std::vector<std::array<float, 3>>& want,
                   const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR((&got[i].x)[k], want[i][k], 1e-3) << what << " vertex " << i << " " << k;
}

// Positions go in as metres and come out as millimetres. A particle at (1, 2, 3) sized 2 by 1
// spans x from 0 to 2 and y from 1.5 to 2.5, so the triangle's apex is (1000, 2500, 3000) and its
// base lies at y 1500.
TEST_F(SystemDrawTest, CornersOfBothPrimitives) {
  // For the parallel axes the corners fall on one line: half of {1, 0, 0} and half of {2, 0, 0}
  // with all sign pairs give x = -1.5, -0.5, 0.5 and 1.5.
  script("System corners; corners.defaultLifetime = -1;\n"
         "System freeCorners; freeCorners.freeAxisP = {1, 0, 0}; freeCorners.freeAxisS = {0, 2, 0};\n"
         "System parallel; parallel.freeAxisP = {1, 0, 0}; parallel.freeAxisS = {2, 0, 0};\n");
  // Rotation is in radians. A quarter turn in the xy plane takes (x, y) to (-y, x), so an apex at
  // (0, 0.5) moves to (-0.5, 0).
  const float quarter = 1.57079637f;
  struct Case {
    const char* system;
    int32_t type;
    Particle p;
    // A triangle lists its apex, then its lower left and lower right corners. A quad goes row by
    // row, lower left, lower right, upper left, upper right, and not around its edge.
    std::vector<std::array<float, 3>> corners;  // in millimetres
  } const cases[] = {
      {"corners", 0, particle(1, 2, 3, 2, 1), {{1000, 2500, 3000}, {0, 1500, 3000}, {2000, 1500, 3000}}},
      {"corners", 1, particle(1, 2, 3, 2, 1),
       {{0, 1500, 3000}, {2000, 1500, 3000}, {0, 2500, 3000}, {2000, 2500, 3000}}},
      // a quarter turn about z: the apex points along -x
      {"corners", 0, particle(0, 0, 0, 2, 1, quarter), {{-500, 0, 0}, {500, -1000, 0}, {500, 1000, 0}}},
      {"corners", 1, particle(0, 0, 0, 2, 1, quarter),
       {{500, -1000, 0}, {500, 1000, 0}, {-500, -1000, 0}, {-500, 1000, 0}}},
      // xz and yz pairs, a quarter turn about y and about x
      {"corners", 0, particle(0, 0, 0, 2, 1, 0, Particle::AXIS_XZ), {{0, 0, 500}, {-1000, 0, -500}, {1000, 0, -500}}},
      {"corners", 0, particle(0, 0, 0, 2, 1, quarter, Particle::AXIS_XZ),
       {{500, 0, 0}, {-500, 0, 1000}, {-500, 0, -1000}}},
      {"corners", 0, particle(0, 0, 0, 2, 1, quarter, Particle::AXIS_YZ),
       {{0, -500, 0}, {0, 500, -1000}, {0, 500, 1000}}},
      // free axes are not normalised: a secondary axis of length 2 doubles the height
      {"freeCorners", 1, particle(0, 0, 0, 2, 1, 0, Particle::AXIS_FREE),
       {{-1000, -1000, 0}, {1000, -1000, 0}, {-1000, 1000, 0}, {1000, 1000, 0}}},
      {"freeCorners", 0, particle(0, 0, 0, 2, 1, quarter, Particle::AXIS_FREE),
       {{-1000, 0, 0}, {1000, -1000, 0}, {1000, 1000, 0}}},
      // parallel free axes have no normal: no rotation at all
      {"parallel", 1, particle(0, 0, 0, 1, 1, quarter, Particle::AXIS_FREE),
       {{-1500, 0, 0}, {-500, 0, 0}, {500, 0, 0}, {1500, 0, 0}}},
  };
  for (const Case& c : cases) {
    capture.calls.clear();
    Particle::System* s = handMade(c.system, c.type, {c.p});
    drawNow(s);
    ASSERT_EQ(capture.calls.size(), 1u) << c.system;
    EXPECT_EQ(capture.calls[0].quads, c.type == 1);
    EXPECT_TRUE(capture.calls[0].coords.empty());
    expectCorners(capture.calls[0].positions, c.corners, c.system);
    Particle::System::swapQuadBuffers();
    ++frameGlobals.passCounter;
  }
}

TEST_F(SystemDrawTest, AParticleWithoutRotationIsNotTurnedAfterATurnedOne) {
  script("System turned; turned.defaultLifetime = -1;\n");
  for (int32_t type : {0, 1}) {
    capture.calls.clear();
    // quads run from the last particle down, triangles from the first up
    Particle turnedOne = particle(0, 0, 0, 2, 1, 1.57079637f), plain = particle(0, 0, 0, 2, 1);
    // The turned particle is placed so that it is drawn first for either type; only then could its
    // rotation carry over to the plain one.
    Particle::System* s = handMade("turned", type, type ? std::vector<Particle>{plain, turnedOne}
                                                          : std::vector<Particle>{turnedOne, plain});
    drawNow(s);
    ASSERT_EQ(capture.calls.size(), 1u);
    const auto& p = capture.calls[0].positions;
    // Index of the second primitive's first vertex: after 3 triangle vertices or 4 quad vertices.
    // Unturned, that is the apex (0, 500) or the lower left corner (-1000, -500); with the
    // rotation carried over it would be (-500, 0) or (500, -1000).
    const std::size_t second = type ? 4 : 3;
    EXPECT_NEAR(p[second].x, type ? -1000 : 0, 1e-3) << type;
    EXPECT_NEAR(p[second].y, type ? -500 : 500, 1e-3) << type;
    Particle::System::swapQuadBuffers();
    ++frameGlobals.passCounter;
  }
}

// Packs a colour with red in the lowest byte and alpha in the highest, as the vertices carry it:
// word(127, 127, 127, 128) is 0x807f7f7f.
uint32_t word(int r, int g, int b, int a) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24; }

TEST_F(SystemDrawTest, TextureCellsAndCornerColours) {
  auto* sheet = new ImageTexture;
  sheet->setName("cellSheet");
  // The system looks its texture up by name among these instances when it is made, so the sheet
  // has to be in the list before handMade runs.
  Base<ImageTexture>::instances.append(sheet);
  script("System celled; celled.textureName = \"cell*\"; celled.textureSubX = 4; celled.textureSubY = 2;\n"
         "System plainColours; plainColours.enableTexture = false;\n");
  // c is the particle's own colour, e its effect colour, and ch the colour expected on a textured
  // system: red, green and blue halved from 255 to 127, alpha unchanged.
  const uint32_t c = word(255, 255, 255, 128), e = word(0, 0, 0, 0), ch = word(127, 127, 127, 128);
  struct Case {
    const char* system;
    int32_t type;
    uint32_t effect;
    // A cell of the 4 x 2 sheet is 0.25 wide and 0.5 high, so column 1 covers 0.25 to 0.5 across.
    // The triangle's apex takes the middle of that, 0.375.
    std::vector<std::array<float, 2>> coords;
    std::vector<uint32_t> colours;
  } const cases[] = {
      // cell 5 of 4 x 2: column 1, row 1; triangles count rows from the top, quads from the bottom
      {"celled", 0, Particle::EFFECT_NONE, {{0.375f, 0.5f}, {0.25f, 1.0f}, {0.5f, 1.0f}}, {ch, ch, ch}},
      {"celled", 1, Particle::EFFECT_NONE, {{0.25f, 0.5f}, {0.5f, 0.5f}, {0.25f, 0.0f}, {0.5f, 0.0f}},
       {ch, ch, ch, ch}},
      // without a texture no coordinates and full colours
      {"plainColours", 0, Particle::EFFECT_NONE, {}, {c, c, c}},
      {"plainColours", 0, Particle::EFFECT_TOP_TO_BOTTOM, {}, {c, e, e}},
      {"plainColours", 0, Particle::EFFECT_LEFT_TO_RIGHT, {}, {c, e, c}},
      {"plainColours", 1, Particle::EFFECT_NONE, {}, {c, c, c, c}},
      {"plainColours", 1, Particle::EFFECT_TOP_TO_BOTTOM, {}, {c, c, e, e}},
      {"plainColours", 1, Particle::EFFECT_LEFT_TO_RIGHT, {}, {c, e, c, e}},
  };
  for (const Case& k : cases) {
    capture.calls.clear();
    Particle p = particle(0, 0, 0, 1, 1);
    p.setSubtexture(5);
    p.setEffect(k.effect);
    Particle::System* s = handMade(k.system, k.type, {p});
    drawNow(s);
    ASSERT_EQ(capture.calls.size(), 1u) << k.system;
    const Capture::Call& call = capture.calls[0];
    EXPECT_EQ(call.colours, k.colours) << k.system << " " << k.type << " " << k.effect;
    ASSERT_EQ(call.coords.size(), k.coords.size()) << k.system;
    for (std::size_t i = 0; i < k.coords.size(); ++i) {
      // Exact comparison works because these coordinates are multiples of an eighth, which a float
      // holds without rounding.
      EXPECT_EQ(call.coords[i].x, k.coords[i][0]) << k.system << " " << k.type << " vertex " << i;
      EXPECT_EQ(call.coords[i].y, k.coords[i][1]) << k.system << " " << k.type << " vertex " << i;
    }
    Particle::System::swapQuadBuffers();
    ++frameGlobals.passCounter;
  }
}

TEST_F(SystemDrawTest, TheTextureIsTheFirstMatchOfThePattern) {
  // The order matters: the sheet appended first is the one the pattern must pick.
  for (const char* n : {"smokeSheetA", "smokeSheetB"}) {
    auto* sheet = new ImageTexture;
    sheet->setName(n);
    Base<ImageTexture>::instances.append(sheet);
  }
  script("System twoSheets; twoSheets.textureName = \"smokeSheet*\";\n"
         "System noSheet; noSheet.textureName = \"fogSheet*\";\n");
  logged();
  Particle::System* two = makeSystem("twoSheets", makeArray("twoSheets", 1));
  ASSERT_NE(two->texture, nullptr);
  EXPECT_STREQ(two->texture->getName(), "smokeSheetA");
  // without a match the texture stays as it was
  Particle::System* none = makeSystem("noSheet", makeArray("noSheet", 1));
  EXPECT_EQ(none->texture, nullptr);
  // A null texture can't show whether a failed search keeps or clears the old value. So one is set
  // by hand and init is run again with the same unmatched pattern.
  none->texture = two->texture;
  none->init("noSheet", none->array);
  EXPECT_EQ(none->texture, two->texture);
  const std::string log = logged();
  EXPECT_NE(log.find("Found more then one texture: 'smokeSheet*' - using first 'smokeSheetA'"), std::string::npos)
      << log;
  EXPECT_NE(log.find("Could not find texture: 'fogSheet*'"), std::string::npos) << log;
}

TEST_F(SystemDrawTest, TheFramesVerticesRunOutAndTheSwapStartsTheOtherHalf) {
  script("System firstQuads; firstQuads.type = System::TYPE_QUADS; firstQuads.layer = 1;\n"
         "System secondQuads; secondQuads.type = System::TYPE_QUADS; secondQuads.layer = 2;\n"
         "System thirdTriangles; thirdTriangles.layer = 3;\n");
  // 10 particles in all: 7 quads' worth of vertices
  allocate(10);
  // 7 quads of 4 vertices. The first system takes 20, which leaves 8: room for two of the second
  // system's five quads, and then nothing for the triangle's 3 vertices.
  EXPECT_EQ(Particle::System::quadBuffers.capacity, 28);
  const std::vector<Particle> five(5, particle(0, 0, 0, 1, 1));
  Particle::System* a = handMade("firstQuads", 1, five);
  Particle::System* b = handMade("secondQuads", 1, five);
  Particle::System* t = handMade("thirdTriangles", 0, std::vector<Particle>(1, particle(0, 0, 0, 1, 1)));
  // Two rounds show that the limit holds for both halves of the buffer: index is 0 in the first
  // and 1 in the second, and the swap sets the count back to 0 each time.
  for (int frame = 0; frame < 2; ++frame) {
    capture.calls.clear();
    drawNow(a);
    drawNow(b);
    drawNow(t);
    // the second keeps what fitted, the third draws nothing
    ASSERT_EQ(capture.calls.size(), 2u);
    EXPECT_EQ(capture.calls[0].positions.size(), 20u);
    EXPECT_EQ(capture.calls[1].positions.size(), 8u);
    EXPECT_EQ(Particle::System::quadBuffers.count, 28);
    EXPECT_EQ(Particle::System::quadBuffers.index, frame);
    Particle::System::swapQuadBuffers();
    EXPECT_EQ(Particle::System::quadBuffers.count, 0);
    ++frameGlobals.passCounter;
  }
}

TEST_F(SystemDrawTest, QueuedOncePerPassAndUpdatedOncePerFrame) {
  script("System seen; seen.autoUpdate = System::VISIBLE; seen.spawnRate = 0; seen.initialSpawn = 3;\n"
         "System noLayer; noLayer.spawnRate = 0; noLayer.initialSpawn = 1; noLayer.layer = 7;\n");
  // With a spawn rate of 0, the three particles of the initial spawn are the only ones, so the
  // system has something to draw from its first update on.
  Particle::System* s = makeSystem("seen", makeArray("seen", 50));
  // The frame counter is set by hand and stays the same for both views, while the pass counter
  // moves on. That is how the system tells a second view from a new frame.
  frameGlobals.frameCounter = 1;
  frameGlobals.frameTime = 0.25f;
  TransparentDrawList& list = *rs->transparentLists[4];
  // two views in one frame: one update, one entry per pass
  for (int view = 0; view < 2; ++view) {
    ++frameGlobals.passCounter;
    s->draw(*rs);
    // The repeated draw in one pass must add no second entry.
    s->draw(*rs);
    EXPECT_EQ(list.count, 1) << view;
    EXPECT_EQ(s->age, 0.25f) << view;
    drawLayer();
  }
  EXPECT_EQ(capture.calls.size(), 2u);
  // the pause flag stops the update, not the drawing
  frameGlobals.frameCounter = 2;
  rs->paused = 1;
  ++frameGlobals.passCounter;
  s->draw(*rs);
  EXPECT_EQ(s->age, 0.25f);
  EXPECT_EQ(list.count, 1);
  // Emptied without being drawn, so the entry from the paused draw can't be counted in the hidden
  // case.
  list.reset();
  rs->paused = 0;
  // hidden: updated, not queued
  s->movable.setHidden(true);
  ++frameGlobals.passCounter;
  s->draw(*rs);
  // The frame counter is still 2 here: the paused draw did not use up the frame's update, so this
  // one still takes the age from 0.25 to 0.5.
  EXPECT_EQ(s->age, 0.5f);
  EXPECT_EQ(list.count, 0);
  s->movable.setHidden(false);

  // a layer without a list is reported once and never drawn
  Particle::System* lost = makeSystem("noLayer", makeArray("noLayer", 5));
  // Updated first so that it has a live particle; what stops the drawing is then the layer and not
  // an empty system.
  lost->update(0.1f);
  logged();
  for (int pass = 0; pass < 2; ++pass) {
    ++frameGlobals.passCounter;
    lost->draw(*rs);
  }
  const std::string log = logged();
  EXPECT_NE(log.find("'noLayer': layer 7 is not one of the 5 transparent lists"), std::string::npos) << log;
  // Searches again from one character past the first match, so a second report from the second
  // pass would be found.
  EXPECT_EQ(log.find("layer 7", log.find("layer 7") + 1), std::string::npos) << log;
}

TEST_F(SystemDrawTest, AFullListIsFatal) {
  script("System crowd; crowd.spawnRate = 0; crowd.initialSpawn = 1;\n");
  std::vector<Particle::System*> crowd;
  // One more system than the 8 entries the fixture gives a list. They all use the same layer and
  // the list is not drawn in between, so the ninth overflows it.
  for (int i = 0; i < 9; ++i) {
    crowd.push_back(makeSystem("crowd", makeArray("crowd", 2)));
    crowd.back()->update(0.1f);
  }
  // EXPECT_DEATH matches its pattern against the error output of a child process, so the log
  // capture is ended first.
  stopCapture();
  EXPECT_DEATH(
      {
        for (Particle::System* s : crowd) s->draw(*rs);
      },
      "the list of layer 4 holds 8 entries");
}

TEST_F(SystemDrawTest, APlacedSystemDrawsItsParticlesWhereItStands) {
  script("System placed; placed.defaultLifetime = -1;\n");
  // The camera at (10, 0, 0) turned a quarter about y: the view moves the
  // world by -10 in x, then turns +x onto +z.
  Math::Matrix4 view = Math::Matrix4::identity;
  // With translation in elements 12 to 14, this gives x' = -z and z' = x - 10. A point at x = 26
  // lands at x' = 0, z' = 16.
  view.m[0] = 0.0f, view.m[2] = 1.0f, view.m[8] = -1.0f, view.m[10] = 0.0f;
  view.m[14] = -10.0f;
  rs->transformStack->view->load(view);
  struct Case {
    bool billboard;
    float along;
  } const cases[] = {{true, 25.0f}, {false, 25.0f}};
  for (const Case& c : cases) {
    Particle::System* s = handMade(c.billboard ? "placed" : "placedFlat", 1, {particle(1, 0, 0, 2, 2)});
    s->enableBillboarding = c.billboard;
    s->movable.localMatrix = Math::Matrix4::identity;
    s->movable.localMatrix.m[12] = c.along;
    // The world transform is worked out from the local matrix, so it has to be refreshed after the
    // matrix is written by hand.
    s->movable.updateWorldTransform();
    capture.calls.clear();
    ++frameGlobals.passCounter;
    drawNow(s);
    ASSERT_EQ(capture.calls.size(), 1u);
    // the particle at 1 + 25 in the world, 16 in front of the camera once the view applies
    float x = 0.0f, z = 0.0f;
    // The mean of the four corners is the particle's centre, whichever way the quad faces, so one
    // check serves both cases.
    for (const Math::Vector4& v : capture.calls[0].positions) {
      x += v.x / 4.0f;
      z += v.z / 4.0f;
    }
    // A billboarded system hands out vertices in view space, a flat one in world space with the
    // view left out. The tolerance is wider than in the corner tests because neighbouring floats
    // near 26000 are already about 0.002 apart.
    EXPECT_NEAR(x, c.billboard ? 0.0f : 26000.0f, 1e-2) << c.billboard;
    EXPECT_NEAR(z, c.billboard ? 16000.0f : 0.0f, 1e-2) << c.billboard;
  }
}

}  // namespace
