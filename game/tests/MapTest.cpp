// The mini-map: its set-up from the script object "map", the projection of
// its plan in both modes and at each zoom, what it draws over an image or
// without one, the markers' places and colours, and its menu labels.
#include "game/Map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "lib/Lumo/Im.h"
#include "lib/Lumo/Line.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/Lumo/Window.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/platform/Packet.h"
#include "tools/testsupport/PacketReader.h"
#include "tools/testsupport/RenderStateSupport.h"

namespace {

using Math::Vector3;
using Math::Vector4;

// Row vector times the row-form matrix.
Vector4 times(const Vector4& p, const Math::Matrix4& m) {
  Vector4 r;
  float* out = &r.x;
  for (int c = 0; c < 4; ++c) out[c] = p.x * m.m[c] + p.y * m.m[4 + c] + p.z * m.m[8 + c] + p.w * m.m[12 + c];
  return r;
}

// A line that records the matrices and colour it is drawn with.
class ProbeLine : public Line {
 public:
  void draw(Lumo::RenderState& rs, const Vector4& colour) override {
    mvp.push_back(rs.transformStack->getModelViewProjection());
    colours.push_back(colour);
  }
  std::vector<Math::Matrix4> mvp;
  std::vector<Vector4> colours;
};

class MapTest : public ConfigFileTest {
 protected:
  void SetUp() override {
    ConfigFileTest::SetUp();
    rs = lumotest::freshRenderState();
    Im::init(Im::kDefaultBufferSize, false);
    Lumo::Window::instance().attachRenderState(*rs);
  }
  void TearDown() override {
    Base<Line>::instances.clear();
    Base<ImageTexture>::instances.clear();
    map.reset();
    lumotest::dropRenderState(rs);
    ConfigFileTest::TearDown();
  }
  ProbeLine& line(const char* name, std::vector<Vector3> vertices) {
    lines_.push_back(std::make_unique<ProbeLine>());
    ProbeLine& l = *lines_.back();
    l.setName(name);
    for (const Vector3& v : vertices) l.addVertex(v);
    ee::ConsoleCapture quiet;
    l.init();
    Base<Line>::instances.append(&l);
    return l;
  }
  ImageTexture* image(const char* name) {
    images_.push_back(std::make_unique<ImageTexture>());
    images_.back()->setName(name);
    Base<ImageTexture>::instances.append(images_.back().get());
    return images_.back().get();
  }
  Map& make(const std::string& text, int lowerHalf = 0) {
    std::vector<std::string> reports = runScript(text, "map.drv");
    EXPECT_TRUE(reports.empty()) << reports[0];
    map = std::make_unique<Map>();
    map->init(lowerHalf);
    return *map;
  }
  // Clip x and y of a world point under the matrices a line was drawn with.
  static Vector4 clip(const Math::Matrix4& mvp, float x, float y, float z) {
    return times(Vector4(x, y, z, 1.0f), mvp);
  }

  std::unique_ptr<Lumo::RenderState> rs;
  std::unique_ptr<Map> map;
  std::vector<std::unique_ptr<ProbeLine>> lines_;
  std::vector<std::unique_ptr<ImageTexture>> images_;
};

// Bounds x 0 to 1000 and z -500 to 500 span x -40 to 1040 and v -540 to 540:
// the corners of that area are the corners of clip space, north (-z) up.
// Scrolling shows 2 x scale round the first dot, and the zoom's steps scale
// it; a frame without a dot falls back to the whole track.
TEST_F(MapTest, TheProjectionFramesTheTrackOrTheAreaRoundTheFirstDotWithItsMargins) {
  ProbeLine& l = line("MapLine0", {{0, 0, -500}, {1000, 5, 500}});
  Map& m = make("Map map; map.linesName = \"MapLine*\";\n");
  ASSERT_TRUE(m.bounds.isValid());
  struct Case {
    const char* name;
    bool scroll;
    int zoom;  // label-function argument, 0 for none
    bool withDot;
    float u, v, halfU, halfV;  // the plan's centre and half sizes, u = x, v = -z
  };
  const Case cases[] = {
      {"static", false, 0, true, 500, 0, 500, 500},
      {"scroll", true, 0, true, 300, 100, 200, 200},
      {"scroll, zoomed out", true, 1, true, 300, 100, 240, 240},
      {"scroll, zoomed in", true, 2, true, 300, 100, 160, 160},
      {"scroll without a dot", true, 0, false, 500, 0, 500, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m.scale = 200.0f;
    m.scrollMap = c.scroll;
    if (c.zoom) m.zoom(c.zoom);
    // The map rectangle is the first drawing's; free it for each case.
    m.mapMinX = m.mapMaxX = m.mapMinZ = m.mapMaxZ = 0.0f;
    if (c.withDot) m.addCarDot(Vector3(300, 0, -100), Vector3(1, 0, 0), 1);
    l.mvp.clear();
    m.draw(*rs);
    ASSERT_EQ(l.mvp.size(), 1u);
    // 4 % margins on each side; (u, v) = (x, -z) at the corners of clip space.
    const float du = 1.08f * c.halfU, dv = 1.08f * c.halfV;
    const Vector4 lowLeft = clip(l.mvp[0], c.u - du, 0.0f, -(c.v - dv));
    const Vector4 highRight = clip(l.mvp[0], c.u + du, 0.0f, -(c.v + dv));
    EXPECT_NEAR(lowLeft.x, -1.0f, 1e-4f);
    EXPECT_NEAR(lowLeft.y, -1.0f, 1e-4f);
    EXPECT_NEAR(highRight.x, 1.0f, 1e-4f);
    EXPECT_NEAR(highRight.y, 1.0f, 1e-4f);
    EXPECT_NEAR(clip(l.mvp[0], 0, 100, 0).z - clip(l.mvp[0], 0, 0, 0).z, -0.1f, 1e-4f) << "y is depth over 2000";
    EXPECT_TRUE(m.dots.empty()) << "emptied by the drawing";
  }
  EXPECT_EQ(m.zoom(-1), std::string("Zoom Out"));
  EXPECT_EQ(m.zoom(0), std::string("Zoom In"));
}

// The set-up: the script's keys over the first values, the viewport from
// the top-left corner (the lower half's half a screen down), the first
// matching images, the lines of every matching name and their bounds.
TEST_F(MapTest, TheSetUpPlacesTheViewportAndFindsTheImagesAndLines) {
  line("MapLine0", {{-10, 0, 0}, {10, 0, 20}});
  line("MapLine1", {{0, 0, -30}, {5, 0, 0}});
  line("RacingLine0", {{1000, 0, 1000}, {1001, 0, 1001}});
  image("other");
  ImageTexture* plan = image("mapImage");
  image("mapImage2");
  ImageTexture* dot = image("mapDot");
  const char* script = R"(
Map map;
map.linesName = "MapLine*";
map.mapName = "mapIm*";
map.dotName = "mapDot";
map.offsetX = 0.65; map.offsetY = 0.05; map.sizeX = 0.3; map.sizeY = 0.25;
map.playerColor = {0, 255, 0, 255};
)";
  for (int lower : {0, 1}) {
    SCOPED_TRACE(lower);
    Map& m = make(script, lower);
    EXPECT_EQ(m.mapTexture, plan);
    EXPECT_EQ(m.dotTexture, dot);
    EXPECT_EQ(m.lines.size(), 2);
    EXPECT_EQ(m.bounds.min.x, -10.0f);
    EXPECT_EQ(m.bounds.max.x, 10.0f);
    EXPECT_EQ(m.bounds.min.z, -30.0f);
    EXPECT_EQ(m.bounds.max.z, 20.0f);
    EXPECT_EQ(m.playerColor.g, 255);
    EXPECT_EQ(m.aiColor.r, 255) << "the first value stays";
    EXPECT_FLOAT_EQ(m.offsetY, lower ? 0.55f : 0.05f);
    // The viewport's y counts from the bottom: its top edge is offsetY down.
    EXPECT_FLOAT_EQ(m.viewport->y + m.viewport->height, 1.0f - (lower ? 0.55f : 0.05f));
    EXPECT_FLOAT_EQ(m.viewport->x, 0.65f);
    EXPECT_FLOAT_EQ(m.viewport->width, 0.3f);
  }
  // No match: no image, no lines, no bounds.
  Map& none = make("Map map; map.linesName = \"Pit*\"; map.mapName = \"nothing\";\n");
  EXPECT_EQ(none.mapTexture, nullptr);
  EXPECT_EQ(none.dotTexture, nullptr);
  EXPECT_TRUE(none.lines.empty());
  EXPECT_FALSE(none.bounds.isValid());
}

// The map draws inside its own rectangle: its scissor is its viewport's
// (a scrolling plan's image reaches far past it), and the view's viewport
// comes back after it.
TEST_F(MapTest, TheMapIsScissoredToItsViewportAndTheViewsViewportComesBack) {
  line("MapLine0", {{0, 0, 0}, {100, 0, 100}});
  Map& m = make("Map map; map.offsetX = 0.5; map.offsetY = 0.25; map.sizeX = 0.25; map.sizeY = 0.5;\n");
  m.scrollMap = true;
  m.addCarDot(Vector3(50, 0, 50), Vector3(1, 0, 0), 1);
  Lumo::Viewport view;
  view.apply(*rs, 0, 0, 1);
  rs->swapPackets();
  m.draw(*rs);
  EXPECT_EQ(rs->viewport, &view);
  lumotest::PacketReader sent(*rs->currentPacket);
  ASSERT_EQ(sent.fault(), "");
  const std::vector<uint64_t> scissors = sent.writesTo(0x40);
  ASSERT_EQ(scissors.size(), 2u);
  const Lumo::Window& w = Lumo::Window::instance();
  const uint64_t x0 = uint64_t(w.targetWidth / 2), x1 = uint64_t(w.targetWidth * 3 / 4 - 1);
  const uint64_t y0 = uint64_t(w.targetHeight / 4), y1 = uint64_t(w.targetHeight * 3 / 4 - 1);
  EXPECT_EQ(scissors[0], x0 | x1 << 16 | y0 << 32 | y1 << 48) << "the map's rectangle, from the top";
  EXPECT_EQ(scissors[1], uint64_t(w.targetWidth - 1) << 16 | uint64_t(w.targetHeight - 1) << 48) << "the view's";
}

// With no viewport current the map leaves none: its own dies with it, and the
// next map drawn must not go back to it.
TEST_F(MapTest, AMapDrawnWithoutAViewportLeavesNoneCurrent) {
  line("MapLine0", {{0, 0, 0}, {100, 0, 100}});
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(rs->viewport, nullptr);
    make("Map map; map.sizeX = 0.25;\n").draw(*rs);
    EXPECT_EQ(rs->viewport, nullptr);
  }
}

// The lines are drawn white without an image, blue over one only when asked,
// and not at all over one otherwise. With nothing to frame, nothing is drawn
// and the queue still empties.
TEST_F(MapTest, TheLinesShowWithoutAnImageOrWhenAskedAndAnEmptyPlanDrawsNothing) {
  ProbeLine& l = line("MapLine0", {{0, 0, 0}, {100, 0, 100}});
  image("mapImage");
  struct Case {
    const char* script;
    int drawn;
    Vector4 colour;
  } cases[] = {
      {"Map map;\n", 1, Vector4(1, 1, 1, 1)},
      {"Map map; map.mapName = \"mapImage\";\n", 0, Vector4()},
      {"Map map; map.mapName = \"mapImage\"; map.showLinesAlways = 1;\n", 1, Vector4(0, 0, 1, 1)},
      {"Map map; map.showLinesAlways = 1;\n", 1, Vector4(0, 0, 1, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Map& m = make(c.script);
    l.colours.clear();
    m.draw(*rs);
    ASSERT_EQ(int(l.colours.size()), c.drawn);
    if (c.drawn) {
      EXPECT_EQ(l.colours[0].x, c.colour.x);
      EXPECT_EQ(l.colours[0].z, c.colour.z);
    }
  }
  Map& empty = make("Map map; map.linesName = \"nothing\";\n");
  empty.addDot(Vector3(1, 0, 1), 0);
  const uint32_t before = rs->currentPacket->totalBytes();
  empty.draw(*rs);
  EXPECT_EQ(rs->currentPacket->totalBytes(), before);
  EXPECT_TRUE(empty.dots.empty());
  EXPECT_EQ(empty.mapMinX, empty.mapMaxX) << "no rectangle is latched";
}

// The map rectangle is latched by the first drawing unless the script gives
// it; the dots queue grows as the library's arrays do and keeps its storage.
TEST_F(MapTest, TheFirstDrawingLatchesTheRectangleAndTheQueueKeepsItsStorage) {
  line("MapLine0", {{0, 0, -500}, {1000, 0, 500}});
  Map& m = make("Map map; map.mapMinZ = -600; map.mapMaxZ = 600;\n");
  m.draw(*rs);
  EXPECT_EQ(m.mapMinX, 0.0f);
  EXPECT_EQ(m.mapMaxX, 1000.0f);
  EXPECT_EQ(m.mapMinZ, -600.0f) << "the script's";
  m.scrollMap = true;
  m.addCarDot(Vector3(50, 0, 50), Vector3(0, 0, 1), 1);
  m.draw(*rs);
  EXPECT_EQ(m.mapMaxX, 1000.0f) << "kept";
  for (int i = 0; i < 20; ++i) m.addCarDot(Vector3(float(i), 0, 0), Vector3(1, 0, 0), 0);
  const int capacity = m.dots.capacity();
  EXPECT_GE(capacity, 20);
  m.draw(*rs);
  EXPECT_TRUE(m.dots.empty());
  EXPECT_EQ(m.dots.capacity(), capacity);
}

// A marker's colour by its kind and its place clamped into the dot range:
// the last one drawn leaves its colour and matrices in the immediate mode's
// state (on its direct path). An arrow turns to its heading.
TEST_F(MapTest, AMarkerTakesItsKindsColourAndIsClampedIntoTheDotRange) {
  Im::state().vu1Enabled = false;
  ProbeLine& l = line("MapLine0", {{0, 0, 0}, {1000, 0, 1000}});
  Map& m = make(R"(
Map map;
map.dotMaxX = 600; map.dotMinZ = 100;
map.playerColor = {0, 0, 255, 255};
map.aiColor = {255, 0, 0, 255};
map.ghostColor = {100, 100, 100, 255};
)");
  struct Case {
    Vector3 position, direction;
    int kind;
    int32_t colour[4];
    Vector3 drawnAt;
  } cases[] = {
      {{500, 3, 500}, {1, 0, 0}, 1, {0, 0, 255, 128}, {500, 3, 500}},
      {{900, 0, 500}, {1, 0, 0}, 2, {100, 100, 100, 128}, {600, 0, 500}},
      {{200, 0, 50}, {1, 0, 0}, 0, {255, 0, 0, 128}, {200, 0, 100}},
      {{200, 0, 50}, {1, 0, 0}, 7, {255, 0, 0, 128}, {200, 0, 100}},
  };
  MapDots& queue = m;  // as the physics manager queues them
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    queue.addCarDot(c.position, c.direction, c.kind);
    m.draw(*rs);
    const Im::State& im = Im::state();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(im.color[i], c.colour[i]) << i;
    const Math::Matrix4& lineMvp = l.mvp.back();
    const Vector4 centre = times(Vector4(0, 0, 0, 1), im.mvpMatrix);
    const Vector4 expected = clip(lineMvp, c.drawnAt.x, c.drawnAt.y, c.drawnAt.z);
    EXPECT_NEAR(centre.x, expected.x, 1e-4f);
    EXPECT_NEAR(centre.y, expected.y, 1e-4f);
  }
  // Heading +z (south, down the plan): the arrow's tip (2, 0, 0) lies 2 units
  // towards +z of the dot.
  m.addCarDot(Vector3(500, 0, 500), Vector3(0, 0, 1), 1);
  m.draw(*rs);
  const Vector4 tip = times(Vector4(2, 0, 0, 1), Im::state().mvpMatrix);
  const Vector4 expected = clip(l.mvp.back(), 500, 0, 502);
  EXPECT_NEAR(tip.x, expected.x, 1e-4f);
  EXPECT_NEAR(tip.y, expected.y, 1e-4f);
  Im::state().vu1Enabled = true;
}

// The label functions: a positive argument acts, then the label names what
// the next press does.
TEST_F(MapTest, TheMenuLabelsActOnAPositiveArgument) {
  line("MapLine0", {{0, 0, 0}, {1, 0, 1}});
  Map& m = make("Map map;\n");
  const struct {
    const char* (Map::*function)(int);
    int arg;
    const char* label;
  } steps[] = {
      {&Map::toggleScroll, 0, "Scroll Map"},
      {&Map::toggleScroll, 1, "Static Map"},
      {&Map::toggleScroll, 0, "Static Map"},
      {&Map::toggleScroll, 1, "Scroll Map"},
      {&Map::toggleLines, 0, "Show algorithmic line"},
      {&Map::toggleLines, 1, "Don't show algorithmic line"},
      {&Map::toggleLines, 1, "Show algorithmic line"},
      {&Map::zoom, 1, "Zoom Out"},
      {&Map::zoom, 2, "Zoom In"},
  };
  for (const auto& s : steps) EXPECT_EQ(std::string((m.*s.function)(s.arg)), s.label);
  EXPECT_FLOAT_EQ(m.scale, 200.0f * 1.2f * 0.8f);
}

}  // namespace
