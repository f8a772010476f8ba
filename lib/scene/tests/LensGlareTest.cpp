// The lens glare: its cones, the depth read of each view and frame parity
// answered at the next frame's swap, the intensity from the coverage, the
// colour scaling, the set-up's rejections, and the flares along the line
// from the centre of the screen toward the sun.
#include "lib/scene/LensGlare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/gs/Gs.h"
#include "console/gs/LocalMemory.h"
#include "console/gs/Screen.h"
#include "lib/Lumo/Camera.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Im.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/Window.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/scene/Flare.h"
#include "tools/testsupport/FrameRunner.h"

namespace {

using Sceno::Flare;
using Sceno::LensGlare;

// Names of the flare images in the order they were bound. SetUp clears the list, and the drawing
// test clears it again before each intensity it tries.
std::vector<std::string> binds;

// An image with a name and a size but no pixels. Binding it records the name and leaves the render
// state alone, so the binds show which flares were drawn and in what order.
class FlareImage : public ImageTexture {
 public:
  // The size matters to the placing of flares: a 32 x 16 image at scale 1 has its top left corner
  // 16 to the left of the flare's centre and 8 above it.
  FlareImage(const char* name, int w, int h) {
    setName(name);
    image[0].width = w;
    image[0].height = h;
  }
  void bind(Lumo::RenderState&) override { binds.push_back(getName()); }
};

constexpr float kPi = 3.14159265f;

// A sun `degrees` to the right of the default camera's view (down -z), 1000 away.
std::string sunAt(float degrees) {
  // Zero degrees gives {0, 0, -1000} and 10 degrees about {173.6, 0, -984.8}. std::to_string
  // writes plain decimals without an exponent, so the text can go straight into the script.
  const float a = degrees * kPi / 180.0f;
  return "{" + std::to_string(1000.0f * std::sin(a)) + ", 0, " + std::to_string(-1000.0f * std::cos(a)) + ", 0}";
}

// Runs a glare inside whole frames with a window, since its depth read is queued in one frame and
// answered by the swap of the next. A test registers its images, calls make, then calls frame once
// for each step in time.
class LensGlareTest : public ConfigFileTest {
 protected:
  // The frame counter, the frame directory and the window setting are global, so they are put back
  // before the runner is built. The capture keeps the runner's console output out of the test's
  // own.
  void SetUp() override {
    ConfigFileTest::SetUp();
    frameGlobals = FrameGlobals();
    gs::setFrameDirectory("");
    gs::setWindowEnabled(false);
    binds.clear();
    lumotest::Display d;
    d.attachWindow = true;
    d.swapFirst = true;
    ee::ConsoleCapture quiet;
    runner = std::make_unique<lumotest::FrameRunner>(d);
    Im::init(Im::kDefaultBufferSize, false);
  }
  // The glare goes first, while the runner's window still exists, because its destruction takes a
  // pending read off that window's list. The instance list holds plain pointers into images, so it
  // is emptied before the images are freed.
  void TearDown() override {
    glare.reset();
    Base<ImageTexture>::instances.clear();
    images.clear();
    runner.reset();
    destroyGlobalScope();
    frameGlobals = FrameGlobals();
    ConfigFileTest::TearDown();
  }
  // The script, then a glare of that many views made and initialised, enabled.
  void make(const std::string& text, int views = 1) {
    // Dropping the old glare and scope lets a test call this repeatedly: keys set by one script
    // would otherwise still be there for the next.
    glare.reset();
    destroyGlobalScope();
    std::vector<std::string> reports = runScript(text);
    // A failed assertion leaves this helper, not the test that called it.
    ASSERT_TRUE(reports.empty()) << reports[0];
    glare = std::make_unique<LensGlare>(views);
    ee::ConsoleCapture capture;
    glare->init();
    // What init prints is kept for the tests that look for its messages.
    logged = capture.out() + capture.err();
    glare->enabled = true;
  }
  // Call this before make, because init looks the textures up by name. The images are held by
  // unique_ptr, so the pointers in the instance list stay valid when the vector grows.
  void image(const char* name, int w, int h) {
    images.push_back(std::make_unique<FlareImage>(name, w, h));
    Base<ImageTexture>::instances.append(images.back().get());
  }
  Lumo::Window& window() { return *runner->window(); }
  // Depth words over the rectangle of the view's query of this parity.
  void fillDepth(const Lumo::PixelQuery& q, uint32_t covered, int coveredColumns) {
    gs::Gs& g = gs::consoleGs();
    // In each row the first coveredColumns pixels get the covered value and the rest get 0, which
    // counts as clear. With a width of 10 and 5 covered columns, half of the rectangle is covered.
    for (int y = q.y; y < q.y + q.height; ++y)
      for (int x = q.x; x < q.x + q.width; ++x)
        g.memory().writePixel(gs::PSMZ32, window().depthPage * 32, 10, x, y, x - q.x < coveredColumns ? covered : 0u);
  }
  // One frame: the depth cleared, the camera applied, then `more`.
  void frame(const std::function<void(Lumo::RenderState&)>& more = nullptr) {
    // The swap at the start of the frame answers the reads of the last frame before the depth is
    // cleared here. Depth written between two calls of frame is therefore seen by the read and
    // then wiped.
    ASSERT_TRUE(runner->frame([&](Lumo::RenderState& rs) {
      Painter::loadMicroProgram(*rs.currentPacket);
      Im::beginFrame();
      viewport.apply(rs, 0, 1, 0);
      camera.apply(rs);
      if (more) more(rs);
    }));
  }
  Lumo::RenderState& rs() { return runner->renderState(); }

  std::unique_ptr<lumotest::FrameRunner> runner;
  Lumo::Viewport viewport;
  // Left at its defaults, at the origin and looking down -z, so a sun at {0, 0, -1000} is straight
  // ahead.
  Camera camera;
  std::unique_ptr<LensGlare> glare;
  std::vector<std::unique_ptr<FlareImage>> images;
  std::string logged;
};

TEST_F(LensGlareTest, TheConesAndTheLastFramesCoverageGiveTheIntensityAndTheColourScaling) {
  // Defaults: range 0.1, the inner cone's cosine 0.9 (25.8 degrees), the
  // outer one's 0.8 (36.9 degrees).
  const struct {
    float degrees;
    // Clear columns count toward the intensity: 5 of 10 covered gives 0.5 with the sun dead ahead,
    // and 10 gives 0.
    int coveredColumns;  // of the 10 read
    uint32_t coveredDepth;
    // A read is queued inside the outer cone, which is wider than the one that gives a glare. At
    // 28 degrees the cosine is 0.883, between 0.8 and 0.9, so a read is queued but the intensity
    // is 0. At 40 degrees it is 0.766, so nothing is queued.
    bool queued;
    // Between the inner cone's edge and the centre the intensity rises with the cosine: at 20
    // degrees (0.9397 - 0.9) / 0.1 is about 0.397.
    float intensity;
    int scaling;
  } cases[] = {
      {0.0f, 0, 0, true, 1.0f, 1},
      {0.0f, 5, 0x00ABCDEFu, true, 0.5f, 1},
      // Only the low 24 bits are depth: a top byte alone is clear.
      {0.0f, 10, 0xFF000000u, true, 1.0f, 1},
      {0.0f, 10, 0x00000001u, true, 0.0f, 0},
      {20.0f, 0, 0, true, (std::cos(20.0f * kPi / 180.0f) - 0.9f) / 0.1f, 1},
      {28.0f, 0, 0, true, 0.0f, 0},
      {40.0f, 0, 0, false, 0.0f, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.degrees << " degrees, " << c.coveredColumns << " columns covered");
    // A new glare for each case, so no answer from the case before can count.
    make("LensGlare LensGlare; LensGlare.position = " + sunAt(c.degrees) + ";");
    frame([&](Lumo::RenderState& r) { glare->update(r, 0); });
    // The record is picked after the frame has run, by that frame's own counter. The next frame
    // has the other parity and leaves this record's rectangle in place while it is answered.
    const Lumo::PixelQuery& q = glare->queryPair(0).records[frameGlobals.frameCounter & 1];
    EXPECT_EQ(q.kind, c.queued ? 2 : 0);
    // Depth goes in after the frame that queued the read and before the one that answers it.
    // Without a queued read there is no rectangle to fill.
    if (c.queued) fillDepth(q, c.coveredDepth, c.coveredColumns);
    frame([&](Lumo::RenderState& r) { glare->update(r, 0); });
    EXPECT_NEAR(glare->intensity, c.intensity, 1e-5f);
    EXPECT_EQ(rs().colorScalingEnabled, c.scaling);
    // Full intensity: the first two components are scaled by 1.99 and the third is left at 1, so
    // the glare tints the picture as well as brightening it.
    if (c.degrees == 0.0f && c.coveredColumns == 0) {
      EXPECT_FLOAT_EQ(rs().colorScale.x, 1.99f);
      EXPECT_FLOAT_EQ(rs().colorScale.y, 1.99f);
      EXPECT_FLOAT_EQ(rs().colorScale.z, 1.0f);
      EXPECT_EQ(rs().colorOffset.x, 32.0f);
      EXPECT_EQ(rs().colorOffset.z, 32.0f);
    }
  }
}

TEST_F(LensGlareTest, EachViewKeepsTwoRecordsUsedByTheParityOfTheFrameCounter) {
  make("LensGlare LensGlare; LensGlare.position = {0, 0, -1000, 0}; LensGlare.width = 9;", 2);
  ASSERT_EQ(glare->views(), 2);
  // Rows are wider than the width asked for: 9 gives a stride of 12, and so does the default of
  // 10. The read uses the stride, so with the default height of 5 it fills 12 * 5 = 60 words.
  EXPECT_EQ(glare->rowStride, 12);
  std::vector<Lumo::PixelQuery*> queued;
  // Three frames use both records and come back to the first one.
  for (int f = 0; f < 3; ++f) {
    frame([&](Lumo::RenderState& r) {
      glare->update(r, 1);
      // Copied inside the frame, while the read is still pending.
      queued.assign(window().pixelQueries.begin(), window().pixelQueries.end());
    });
    const int n = frameGlobals.frameCounter;
    LensGlare::QueryPair& one = glare->queryPair(1);
    ASSERT_EQ(queued.size(), 1u);
    // The window queues a pointer to the glare's own record, not a copy, so the record must stay
    // where it is until the swap has answered it.
    EXPECT_EQ(queued[0], &one.records[n & 1]) << "frame " << n;
    EXPECT_EQ(one.records[n & 1].width, 12);
    EXPECT_EQ(one.records[n & 1].height, 5);
    EXPECT_EQ(one.records[n & 1].destination, one.pixels[n & 1].data());
    EXPECT_EQ(one.pixels[n & 1].size(), 60u);
    // The last frame's record was answered by this frame's swap.
    if (f > 0) {
      // An answered record carries the number of the frame whose swap answered it, which is one
      // more than the frame that queued it.
      EXPECT_EQ(one.records[(n & 1) ^ 1].result, n);
    }
    EXPECT_EQ(glare->queryPair(0).records[0].kind, 0) << "view 0 is not updated";
    EXPECT_EQ(glare->queryPair(0).records[1].kind, 0);
  }
  // Views the glare was not made for read nothing and have no glare.
  frame([&](Lumo::RenderState& r) {
    // With two views the valid numbers are 0 and 1, so these are the first number past each end.
    for (int view : {2, -1}) {
      glare->update(r, view);
      EXPECT_TRUE(window().pixelQueries.empty()) << view;
      EXPECT_EQ(glare->intensity, 0.0f);
    }
  });
}

TEST_F(LensGlareTest, AReadIsUsedOnlyInTheFrameAfterItWasQueued) {
  make("LensGlare LensGlare; LensGlare.position = {0, 0, -1000, 0};");
  // A cut straight at the sun: nothing was read in the last frame.
  frame([&](Lumo::RenderState& r) { glare->update(r, 0); });
  EXPECT_EQ(glare->intensity, 0.0f);
  frame([&](Lumo::RenderState& r) { glare->update(r, 0); });
  EXPECT_EQ(glare->intensity, 1.0f);
  // A frame without update: the read two frames old no longer counts.
  frame();
  // Counting the frames from 1: frame 3 has no update, so in frame 4 the record of odd parity
  // still holds the read queued in frame 1 and answered in frame 2. That answer is out of date,
  // and the intensity falls to 0.
  frame([&](Lumo::RenderState& r) { glare->update(r, 0); });
  EXPECT_EQ(glare->intensity, 0.0f);
  // A sun whose rectangle reaches the screen's edge is not read.
  camera.setPosition(Math::Vector3(0, 0, 0));
  // A rectangle 700 wide cannot fit on a screen of 640, wherever its centre lies.
  make("LensGlare LensGlare; LensGlare.position = {0, 0, -1000, 0}; LensGlare.width = 700;");
  frame([&](Lumo::RenderState& r) { glare->update(r, 0); });
  frame([&](Lumo::RenderState& r) { glare->update(r, 0); });
  EXPECT_EQ(glare->intensity, 0.0f);
  // The read was queued but refused at the swap, which leaves -1 in place of a frame number.
  EXPECT_EQ(glare->queryPair(0).records[(frameGlobals.frameCounter & 1) ^ 1].result, -1);
  // A read still pending leaves the window with the glare.
  ASSERT_EQ(window().pixelQueries.size(), 1);
  // The window holds a pointer into the glare, so a read left on its list would point at freed
  // memory at the next swap.
  glare.reset();
  EXPECT_TRUE(window().pixelQueries.empty());
}

TEST_F(LensGlareTest, TheReadSeesWhatTheLastFrameDrewInFrontOfTheSun) {
  make("LensGlare LensGlare; LensGlare.position = {0, 0, -1000, 0};");
  // A wall 10 m ahead whose edge runs through the sun's column; no wall.
  for (float right : {0.0f, -5.0f}) {
    SCOPED_TRACE(right);
    auto drawWall = [&](Lumo::RenderState& r) {
      viewport.apply(r, 1, 1, 1);
      camera.apply(r);
      r.setTexturing(0);
      Im::begin(r, Im::TRIANGLE_STRIP);
      Im::color4f(r, 0.2f, 0.2f, 0.2f, 1.0f);
      for (Math::Vector4 v : {Math::Vector4(-20, -5, -10, 1), Math::Vector4(-20, 5, -10, 1),
                              Math::Vector4(right, -5, -10, 1), Math::Vector4(right, 5, -10, 1)})
        Im::vertex(r, v);
      Im::end(r);
      // The wall is flushed within this frame, so its depth is in memory when the next swap reads
      // it.
      Im::flush(r);
      glare->update(r, 0);
    };
    frame(drawWall);
    // The first frame of each pass still reads what the pass before left behind, so the intensity
    // is checked after the second.
    frame(drawWall);
    // One of the ten columns is worth 0.1, so the tolerance allows the wall's edge to fall one
    // column off the middle.
    EXPECT_NEAR(glare->intensity, right == 0.0f ? 0.5f : 1.0f, 0.1f);
  }
}

TEST_F(LensGlareTest, TheUpdateOnlyScalesAboveATenthAndOnlyWhileEnabled) {
  // Straight at the sun, intensity = factor.
  const struct {
    // Exactly a tenth does not scale here, while draw already shows the flares at a tenth.
    float factor;
    bool enabled;
    int scaling;
  } cases[] = {{0.1f, true, 0}, {0.11f, true, 1}, {1.0f, false, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.factor);
    make("LensGlare LensGlare; LensGlare.position = {0, 0, -1000, 0}; LensGlare.intensityFactor = " +
         std::to_string(c.factor) + ";");
    glare->enabled = c.enabled;
    rs().setColorScaling(1);
    frame([&](Lumo::RenderState& r) { glare->update(r, 0); });
    frame([&](Lumo::RenderState& r) {
      // Scaling is switched on just before the update, so a 0 afterwards was set by the update
      // itself, and a 1 with the glare disabled means it was left alone.
      r.setColorScaling(1);
      glare->update(r, 0);
    });
    EXPECT_EQ(rs().colorScalingEnabled, c.scaling);
    if (c.enabled) {
      EXPECT_NEAR(glare->intensity, c.factor, 1e-6f);
    }
  }
}

TEST_F(LensGlareTest, ACameraAtTheSunOrASunBehindTheCameraGivesNoGlareAndNoRead) {
  // The first sun is at the camera, so there is no direction to it. The second is just behind the
  // camera's plane: the cosine to the view is -100 / 1005, about -0.1.
  for (const char* position : {"{0, 0, 0, 0}", "{1000, 0, 100, 0}"}) {
    SCOPED_TRACE(position);
    make(std::string("LensGlare LensGlare; LensGlare.range = 0.9; LensGlare.position = ") + position + ";");
    // A second frame, because a read queued by the first would raise the intensity only then.
    for (int f = 0; f < 2; ++f)
      frame([&](Lumo::RenderState& r) {
        glare->update(r, 0);
        EXPECT_TRUE(window().pixelQueries.empty());
      });
    EXPECT_EQ(glare->intensity, 0.0f);
  }
}

TEST_F(LensGlareTest, InitRejectsBadSizesAndTextureTypesAndSkipsMissingTextures) {
  image("halo", 32, 32);
  image("disk", 16, 8);
  make("LensGlare LensGlare; LensGlare.width = 0; LensGlare.height = -3;\n"
       "LensGlare.direction = {0, 0, 2}; LensGlare.position = {1, 2, 3, 7};\n"
       "LensGlare.flareTextureNames = {\"halo\", \"nothing\", \"disk\"};\n"
       "Flare a; a.textureType = Flare::TEXTURE_DISK;\n"
       "Flare b; b.textureType = 5;\n"
       "Flare c; c.textureType = -1;\n");
  // Sizes that are not positive fall back to the defaults of 10 and 5.
  EXPECT_EQ(glare->width, 10);
  EXPECT_EQ(glare->height, 5);
  EXPECT_EQ(glare->rowStride, 12);
  // Init forces the position's w to 1, whatever the script gave (7 here), and brings the direction
  // {0, 0, 2} to unit length.
  EXPECT_EQ(glare->position.w, 1.0f);
  EXPECT_EQ(glare->direction.z, 1.0f);
  EXPECT_NE(logged.find("width 0 is not within"), std::string::npos) << logged;
  EXPECT_NE(logged.find("height -3 is not within"), std::string::npos) << logged;
  EXPECT_NE(logged.find("Cannot find flare texture 'nothing'"), std::string::npos) << logged;
  EXPECT_NE(logged.find("Flare 'c': textureType -1 is negative"), std::string::npos) << logged;
  // The missing name leaves no gap: halo is texture 0 and disk is texture 1, although disk was
  // third in the script's list.
  ASSERT_EQ(glare->flareTextures.size(), 2);
  ASSERT_EQ(glare->flares.size(), 3);
  EXPECT_EQ(glare->flares[0]->getName(), "a");
  // The types are held to the textures found, 0 to 1 here: 5 becomes 1 and -1 becomes 0, so each
  // can index the list.
  EXPECT_EQ(glare->flares[0]->textureType, 1);
  EXPECT_EQ(glare->flares[1]->textureType, 1) << "beyond the list: the last texture";
  EXPECT_EQ(glare->flares[2]->textureType, 0);

  // Without a texture found there are no flares.
  make("LensGlare LensGlare; LensGlare.flareTextureNames = {\"nothing\"}; Flare a;");
  // The script does define a flare, and both images are still registered; the list is empty
  // because none of the names asked for was found.
  EXPECT_TRUE(glare->flares.empty());
}

TEST_F(LensGlareTest, FlaresLieOnTheLineFromTheScreenCentreToTheSun) {
  image("halo", 32, 16);
  // The sun 10 degrees right and 5 up; the camera's near distance 0.75.
  make("LensGlare LensGlare; LensGlare.position = {176, 87, -985, 0}; LensGlare.flareTextureNames = {\"halo\"};\n"
       "Flare centre; Flare one; one.lineDist = 1; Flare far; far.lineDist = 50; far.xScale = 2; far.yScale = 0.5;\n"
       "Flare behind; behind.lineDist = -1;");
  const float d = camera.getNearClipping();
  struct Place {
    bool drawn;
    int x, y;
    float w;
  };
  std::vector<Place> places;
  int sunX = 0, sunY = 0;
  frame([&](Lumo::RenderState& r) {
    // Projected inside the frame, after the camera has been applied, so that the sun and the
    // flares are placed by the same view.
    window().worldToScreen(r, glare->position, sunX, sunY, 0, 0);
    for (Flare* f : glare->flares) {
      Place p{};
      p.drawn = glare->flarePlace(r, *f, d, p.x, p.y, p.w);
      places.push_back(p);
    }
  });
  ASSERT_EQ(places.size(), 4u);
  // The centre of the 640 x 448 screen, less half the sprite.
  EXPECT_TRUE(places[0].drawn);
  EXPECT_EQ(places[0].x, 320 - 16);
  EXPECT_EQ(places[0].y, 224 - 8);
  EXPECT_GT(places[0].w, 0.97f);
  EXPECT_LT(places[0].w, 0.99f);
  // Further along the line toward the sun, each centre on the line through
  // the screen centre and the sun.
  const float toSunX = float(sunX - 320), toSunY = float(sunY - 224);
  // Starts at the screen's centre, so the first flare checked must already lie on the sun's side
  // of it.
  float lastAlong = 0.0f;
  for (int i : {1, 2}) {
    // The place is a top left corner, so half the scaled size is added to get the centre. The far
    // flare is scaled by 2 and 0.5: 32 x 16 becomes 64 x 8, with halves of 32 and 4.
    const float cx = float(places[i].x + (i == 2 ? 32 : 16)), cy = float(places[i].y + (i == 2 ? 4 : 8));
    // The share of the way from the screen's centre to the sun, 0 at the centre and 1 at the sun.
    const float along = ((cx - 320) * toSunX + (cy - 224) * toSunY) / (toSunX * toSunX + toSunY * toSunY);
    // The distance from the line in pixels, from the cross product. The limit of 1.5 leaves room
    // for the rounding of places to whole pixels.
    const float off = std::fabs((cx - 320) * toSunY - (cy - 224) * toSunX) / std::hypot(toSunX, toSunY);
    EXPECT_GT(along, lastAlong) << i;
    EXPECT_LT(along, 1.0f) << i;
    EXPECT_LT(off, 1.5f) << i;
    lastAlong = along;
  }
  EXPECT_GT(lastAlong, 0.9f) << "50 near distances along is close to the sun";
  EXPECT_FALSE(places[3].drawn) << "on the camera's plane";
}

TEST_F(LensGlareTest, TheFlaresAreDrawnFromATenthOfIntensityInTheirOrder) {
  image("halo", 32, 32);
  image("disk", 16, 16);
  make("LensGlare LensGlare; LensGlare.position = {0, 0, -1000, 0}; LensGlare.flareTextureNames = {\"halo\", "
       "\"disk\"};\nFlare a; a.textureType = 1; Flare b; Flare c; c.textureType = 1;");
  for (float intensity : {0.09f, 0.1f, 1.0f}) {
    SCOPED_TRACE(intensity);
    binds.clear();
    // Set by hand, since draw goes by the stored intensity and no update runs in this test.
    glare->intensity = intensity;
    frame([&](Lumo::RenderState& r) { glare->draw(r, camera.getNearClipping()); });
    // The flares keep the script's order, even though a and c share a texture and b comes between
    // them.
    const std::vector<std::string> drawn = {"disk", "halo", "disk"};
    EXPECT_EQ(binds, intensity < 0.1f ? std::vector<std::string>() : drawn);
  }
}

TEST_F(LensGlareTest, ATurnTowardTheSunPastAScriptedDepthRectangleLogsAsTheGoldenFile) {
  make("LensGlare LensGlare; LensGlare.amplitude = {0.8, 0.6, 0.2};");
  // Per frame: the sun's angle off the view, then the columns of the depth
  // rectangle (of 10) covered before the next frame reads it.
  const struct {
    float degrees;
    int covered;
  } script[] = {{40, 0}, {34, 0}, {27, 0}, {24, 0}, {18, 0}, {12, 2}, {6, 5}, {0, 10}, {0, 10}, {0, 7},
                {0, 3},  {0, 0}, {5, 0},  {10, 0}, {26, 0}, {38, 0}, {0, 0}, {0, 0}, {3, 9},  {3, 0}};
  std::string log;
  for (std::size_t f = 0; f < std::size(script); ++f) {
    const float a = script[f].degrees * kPi / 180.0f;
    // The sun moves by direct assignment, without init, so w is given as 1 here. One glare lives
    // through the whole script, and its reads carry over from frame to frame.
    glare->position = Math::Vector4(1000.0f * std::sin(a), 0.0f, -1000.0f * std::cos(a), 1.0f);
    frame([&](Lumo::RenderState& r) { glare->update(r, 0); });
    // A sun outside the outer cone, as at 40 degrees in the first frame, queues nothing. The
    // window's list is therefore tested before the rectangle is used.
    const Lumo::PixelQuery& q = glare->queryPair(0).records[frameGlobals.frameCounter & 1];
    // This frame's read waits for the next frame's swap.
    if (!window().pixelQueries.empty() && q.x >= 0 && q.x + q.width < 640)
      fillDepth(q, 0x00400000u, script[f].covered);
    char line[200];
    // The coverage printed belongs to the next frame's intensity: the line for {0, 7} prints 7,
    // but its intensity comes from the 10 columns covered after the frame before.
    std::snprintf(line, sizeof line,
                  "frame %2d: %4.1f degrees, %2d/10 covered next: intensity %.4f, scaling %s (%.4f, %.4f, %.4f) "
                  "offset (%.0f, %.0f, %.0f)\n",
                  frameGlobals.frameCounter, double(script[f].degrees), script[f].covered, double(glare->intensity),
                  rs().colorScalingEnabled ? "on " : "off", double(rs().colorScale.x), double(rs().colorScale.y),
                  double(rs().colorScale.z), double(rs().colorOffset.x), double(rs().colorOffset.y),
                  double(rs().colorOffset.z));
    log += line;
  }
  const std::string golden = std::string(SCENE_TEST_DATA) + "/lensglare.golden";
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // read back. With the variable set the comparison below checks the log against itself, so look
  // over the changed golden file.
  if (std::getenv("DRAV_UPDATE_GOLDEN")) std::ofstream(golden) << log;
  std::ifstream in(golden);
  std::stringstream expected;
  // A missing golden file leaves the expected text empty, and the comparison then fails.
  expected << in.rdbuf();
  EXPECT_EQ(log, expected.str());
}

}  // namespace
