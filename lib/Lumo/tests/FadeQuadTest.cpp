// Fade quads from scripts: which are valid, their activation and alpha on
// the virtual clock, and the drawing order.
#include "lib/Lumo/FadeQuad.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/Lumo/Im.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/tests/DrawTestSupport.h"
#include "lib/config/Scope.h"
#include "lib/config/tests/ConfigFileFixture.h"

namespace {

using drawtest::DrawTest;

// Runs small config scripts that declare fade quads, creates the quads and draws them frame by
// frame with a fixed frame time. Images registered under a name append that name to this list when
// bound, which shows the drawing order. A test registers its images first, then calls create(),
// sets the camera and calls drawLayer(), which stands for one frame. The list is global, so
// SetUp() empties it.
std::vector<std::string> binds;

class LoggingImage : public ImageTexture {
 public:
  void bind(Lumo::RenderState&) override { binds.push_back(getName()); }
};

class FadeQuadTest : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    Psx2::IO::resetAll();
    Psx2::IO::setHostMode(1);
    Psx2::IO::setCurrentDirectory("\\");
    Im::init(Im::kDefaultBufferSize, false);
    Im::beginFrame();
    binds.clear();
    // An eighth is exact in binary, so the summed timers carry no rounding error.
    frameGlobals.frameTime = 0.125f;
  }
  void TearDown() override {
    FadeQuad::deleteAll();
    // The registry is emptied before the images are deleted, so it holds no pointer to a deleted
    // one.
    Base<ImageTexture>::instances.clear();
    for (LoggingImage* i : images_) delete i;
    destroyGlobalScope();
    Psx2::IO::resetAll();
    DrawTest::TearDown();
  }
  // Runs the script and makes the quads of its instances.
  void create(const std::string& script) {
    tree.write("data/quads.cfg", script);
    CapturingConfigFile file;
    ASSERT_EQ(file.open("quads.cfg"), 1);
    file.run();
    file.close();
    // A failed ASSERT leaves create() only; the calling test goes on.
    ASSERT_TRUE(file.reports.empty()) << file.reports[0];
    ee::ConsoleCapture quiet;
    FadeQuad::createAll();
  }
  void image(const char* name) {
    images_.push_back(new LoggingImage());
    images_.back()->setName(name);
    Base<ImageTexture>::instances.append(images_.back());
  }
  // Returns null for an unknown name, after adding a failure that does not stop the test.
  FadeQuad* quad(const char* name) {
    for (FadeQuad* q : FadeQuad::all())
      if (q->getName() == name) return q;
    ADD_FAILURE() << "no quad " << name;
    return nullptr;
  }
  // One frame's fade quads of a layer: whether anything was appended.
  bool drawLayer(int layer) {
    // Starting from an empty packet, a moved cursor means that this frame drew something. The
    // flush comes before the comparison so that what Im still buffers counts too.
    rs->currentPacket->reset();
    FadeQuad::drawAll(*rs, layer);
    Im::flush(*rs);
    return rs->currentPacket->cursor() != rs->currentPacket->start();
  }

  TempTree tree;

 private:
  std::vector<LoggingImage*> images_;
};

// A square in the plane y = 0 with its centre at (2, 0, 2); in this corner order its normal points
// up.
constexpr const char* kSquare = "{{0, 0, 0}, {4, 0, 0}, {4, 0, 4}, {0, 0, 4}}";
constexpr const char* kUvs = "{{0, 0}, {1, 0}, {1, 1}, {0, 1}}";

// Invalid quads stay in the list with valid 0 and no texture. fewUvs fails although its image is
// loaded, having 3 coordinates for 4 corners, while tri needs no coordinates because it names no
// texture.
TEST_F(FadeQuadTest, AQuadIsValidWithThreeCornersAndMatchingCoordinatesOfALoadedTexture) {
  image("ground");
  create(std::string("FadeQuad two; two.verts = {{0, 0, 0}, {1, 0, 0}};\n") +
         "FadeQuad tri; tri.verts = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}};\n" +
         "FadeQuad fewUvs; fewUvs.verts = " + kSquare + "; fewUvs.uvs = {{0, 0}, {1, 0}, {1, 1}};" +
         " fewUvs.textureName = \"ground\";\n" +
         "FadeQuad unknown; unknown.verts = " + kSquare + "; unknown.uvs = " + kUvs +
         "; unknown.textureName = \"grass\";\n" +
         "FadeQuad ground; ground.verts = " + kSquare + "; ground.uvs = " + kUvs +
         "; ground.textureName = \"ground\"; ground.layer = 3; ground.dotFactor = 2;\n");
  ASSERT_EQ(FadeQuad::all().size(), 5u);
  struct Case {
    const char* name;
    int valid;
    bool textured;
  } cases[] = {{"two", 0, false}, {"tri", 1, false}, {"fewUvs", 0, false}, {"unknown", 0, false},
               {"ground", 1, true}};
  for (const Case& c : cases) {
    FadeQuad* q = quad(c.name);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->valid, c.valid) << c.name;
    EXPECT_EQ(q->texture != nullptr, c.textured) << c.name;
  }
  FadeQuad* tri = quad("tri");
  EXPECT_NEAR(tri->center.x, 2.0f / 3, 1e-6);
  EXPECT_NEAR(tri->center.z, 1.0f / 3, 1e-6);
  EXPECT_NEAR(tri->normal.y, 1, 1e-6);
  // Unset keys keep the constructor's values.
  EXPECT_EQ(tri->layer, 2);
  EXPECT_FLOAT_EQ(tri->dotFactor, 3.14f);
  // The distance is kept squared: 50 * 50.
  EXPECT_FLOAT_EQ(tri->activateMinDistSquared, 2500);
  EXPECT_EQ(quad("ground")->layer, 3);
  EXPECT_FLOAT_EQ(quad("ground")->dotFactor, 2);
}

// At x = 50 the camera is 48 from the centre, beyond the 10 allowed. Near frames add 0.125 to the
// timer and far ones leave it as it is. At exactly 0.5 nothing is drawn yet; at 0.625 the quad
// appears with one step of alpha, about 0.617. A later far frame draws nothing but keeps timer and
// alpha, and the next near one reaches 1.233, held at 1.
TEST_F(FadeQuadTest, AQuadAppearsOnlyAfterTheCameraLingeredNearItThenStays) {
  create(std::string("FadeQuad gate; gate.verts = ") + kSquare +
         "; gate.minTriggerTime = 0.5; gate.activateMinDist = 10;\n");
  FadeQuad* gate = quad("gate");
  ASSERT_TRUE(gate && gate->valid);
  // Looking level, across the upward normal: pi/2 x 3.14 x 0.125 a frame.
  rs->cameraDirection = {1, 0, 0, 0};
  const float step = 1.5707964f * 3.14f * 0.125f;
  struct Frame {
    float cameraX;
    bool drawn;
    float timer, alpha;
  } frames[] = {
      {50, false, 0, 0},       {2, false, 0.125f, 0}, {2, false, 0.25f, 0},   {50, false, 0.25f, 0},
      {2, false, 0.375f, 0},   {2, false, 0.5f, 0},   {2, true, 0.625f, step}, {50, false, 0.625f, step},
      {2, true, 0.75f, 1},     {2, true, 0.875f, 1},
  };
  int n = 0;
  for (const Frame& f : frames) {
    SCOPED_TRACE("frame " + std::to_string(++n));
    rs->cameraPosition = {f.cameraX, 0, 2, 1};
    EXPECT_EQ(drawLayer(2), f.drawn);
    EXPECT_FLOAT_EQ(gate->timer, f.timer);
    EXPECT_NEAR(gate->alpha, f.alpha, 1e-5);
  }
  EXPECT_EQ(gate->triggered, 1);
}

TEST_F(FadeQuadTest, LookingAlongTheNormalAddsNothing) {
  create(std::string("FadeQuad q; q.verts = ") + kSquare + ";\n");
  rs->cameraPosition = {2, 0, 2, 1};
  rs->cameraDirection = {0, 1, 0, 0};
  // The angle to the normal is 0, so alpha gains nothing, and at alpha 0 nothing is drawn.
  for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(drawLayer(2));
  EXPECT_EQ(quad("q")->alpha, 0);
  // Looking against it: pi x 3.14 x 0.125, past 1, held at 1.
  rs->cameraDirection = {0, -1, 0, 0};
  EXPECT_TRUE(drawLayer(2));
  EXPECT_EQ(quad("q")->alpha, 1);
}

// Layer 0 binds b, then layer 2 binds c before a, the reverse of their creation. d, on layer 5, is
// not bound by this loop.
TEST_F(FadeQuadTest, EachLayerDrawsItsQuadsLastCreatedFirst) {
  for (const char* name : {"a", "b", "c", "d"}) image(name);
  std::string script;
  for (auto [name, layer] : {std::pair{"a", 2}, {"b", 0}, {"c", 2}, {"d", 5}})
    script += std::string("FadeQuad ") + name + "; " + name + ".verts = " + kSquare + "; " + name + ".uvs = " + kUvs +
              "; " + name + ".textureName = \"" + name + "\"; " + name + ".layer = " + std::to_string(layer) + ";\n";
  create(script);
  rs->cameraPosition = {2, 0, 2, 1};
  rs->cameraDirection = {1, 0, 0, 0};
  for (int layer = 0; layer < kDrawLayers; ++layer) drawLayer(layer);
  EXPECT_EQ(binds, (std::vector<std::string>{"b", "c", "a"}));
}

}  // namespace
