// The car's tyre marks of --skid: what a wheel does with its ribbons, the
// ribbons a whole scripted slide lays over flat ground, and the picture:
// marks darker than the road where the wheels went, the rest untouched.
#include "game/DRAV.h"
#include "tools/sceneview/SkidDemo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/ee/tests/TestDirectory.h"
#include "console/gs/Display.h"
#include "tools/scenebuild/SkidScene.h"
#include "tools/sceneview/SceneParticles.h"
#include "tools/testsupport/PictureCompare.h"

namespace {

using Math::Vector3;
using scenebuild::SkidSlide;
using sceneview::SkidMarks;
using sceneview::TyreMarks;

TEST(TyreMarksTest, AWheelFeedsTheRibbonOfItsSurfaceAndBreaksTheOther) {
  struct Row {
    const char* what;
    bool contact, wet, sliding, moving;
    bool water, skid, breakWater, breakSkid;
  };
  const Row rows[] = {
      {"lifted while sliding", false, false, true, true, false, false, true, true},
      {"lifted over the wet", false, true, true, true, false, false, true, true},
      {"rolling on the wet", true, true, false, true, true, false, false, true},
      {"sliding on the wet", true, true, true, true, true, false, false, true},
      {"standing on the wet", true, true, true, false, false, false, false, true},
      {"sliding on the dry", true, false, true, true, false, true, true, false},
      {"stopped sliding on the dry", true, false, true, false, false, false, true, false},
      {"rolling on the dry", true, false, false, true, false, false, true, true},
  };
  for (const Row& r : rows) {
    const TyreMarks m = sceneview::tyreMarks(r.contact, r.wet, r.sliding, r.moving);
    EXPECT_EQ(m.water, r.water) << r.what;
    EXPECT_EQ(m.skid, r.skid) << r.what;
    EXPECT_EQ(m.breakWater, r.breakWater) << r.what;
    EXPECT_EQ(m.breakSkid, r.breakSkid) << r.what;
  }
}

// A ribbon's strips, oldest first, each its points' centres; a split (a
// strip ending where the next begins) does not end a strip.
std::vector<std::vector<Vector3>> strips(const Sceno::DynamicGeometry& g) {
  std::vector<std::vector<Vector3>> out(1);
  if (g.count() == 0) return {};
  for (int32_t i = g.getTail(), n = 0; n < g.count(); ++n, i = (i + 1) % g.capacity()) {
    const Sceno::RibbonPoint& p = g.point(i);
    const Vector3 mid = (p.left + p.right) * 0.5f;
    if (out.back().empty() || (mid - out.back().back()).length() > 0.0f) out.back().push_back(mid);
    const int32_t next = (i + 1) % g.capacity();
    const bool split = n + 1 < g.count() && p.breakAfter && (g.point(next).left - p.left).length() == 0.0f;
    if (p.breakAfter && !split && n + 1 < g.count()) out.emplace_back();
  }
  return out;
}

bool wetAt(const Vector3& p) {
  const scenebuild::Vec3 o = SkidSlide::origin();
  return SkidSlide::wet(p.x - o.x, p.z - o.z);
}

TEST(SkidMarksTest, TheSlideLaysUnbrokenMarksOnTheDryAndFadingOnesThroughTheWet) {
  DRAV keys;
  SkidMarks marks(keys, nullptr, nullptr);
  // Flat ground half a metre up.
  auto flat = [](const Vector3& foot, Vector3& point, Vector3& normal) {
    point = Vector3(foot.x, 0.5f, foot.z);
    normal = Vector3(0, 1, 0);
    return true;
  };
  const int frames = static_cast<int>((SkidSlide::stopTime() + 0.5f) / SkidSlide::kStep);
  int splits = 0;
  for (int f = 0; f < frames; ++f) marks.step(static_cast<float>(f) * SkidSlide::kStep, SkidSlide::kStep, flat);

  // Strips per wheel: the front right one lifts and crosses the wet, the
  // others cross the wet.
  const std::size_t expected[SkidSlide::kWheels] = {3, 2, 2, 2};
  for (int w = 0; w < SkidSlide::kWheels; ++w) {
    Sceno::DynamicGeometry& skid = marks.skid(w);
    const std::vector<std::vector<Vector3>> s = strips(skid);
    EXPECT_EQ(s.size(), expected[w]) << "wheel " << w;
    // Each point a tyre's width across, 2 cm over the road, its texture
    // coordinate within a step of +-31.
    const float vLimit = 31.0f + (1.0f + SkidSlide::kSpeed * SkidSlide::kStep) / keys.skidHeight;
    for (int32_t n = 0, i = skid.getTail(); n < skid.count(); ++n, i = (i + 1) % skid.capacity()) {
      const Sceno::RibbonPoint& p = skid.point(i);
      EXPECT_NEAR((p.left - p.right).length(), SkidSlide::kTyreWidth, 1e-4f);
      EXPECT_NEAR(p.left.y, 0.52f, 1e-4f);
      EXPECT_LE(std::fabs(p.v), vLimit);
      splits += p.breakAfter && p.v > 0.0f;
    }
    // No spikes: the points of a strip follow the wheel a metre or a
    // frame's travel apart, all of them on the dry.
    for (const std::vector<Vector3>& strip : s) {
      EXPECT_GE(strip.size(), 2u) << "wheel " << w;
      for (std::size_t k = 0; k < strip.size(); ++k) {
        EXPECT_FALSE(wetAt(strip[k])) << "wheel " << w;
        if (k > 0) {
          EXPECT_LT((strip[k] - strip[k - 1]).length(), 1.0f + SkidSlide::kSpeed * SkidSlide::kStep);
        }
      }
    }
    // Only the rear wheels mark the wet: a full ring of points on it, every
    // one wet, from a wheel moving along the straight.
    Sceno::FadingDynamicGeometry* water = marks.water(w);
    ASSERT_EQ(water != nullptr, w >= 2) << "wheel " << w;
    if (!water) continue;
    EXPECT_EQ(water->count(), water->capacity());
    for (int32_t i = 0; i < water->count(); ++i) {
      const Sceno::RibbonPoint& p = water->point(i);
      EXPECT_TRUE(wetAt((p.left + p.right) * 0.5f)) << "wheel " << w << " point " << i;
    }
    EXPECT_EQ(water->getStripLengths().size(), 1u);
  }
  // Long marks pass the texture's range and split.
  EXPECT_GT(splits, 0);
}

// The picture after the slide against the scene's own picture, in which the
// car stands where the slide ends.
class SkidPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testdir::make("skid");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  gs::Picture picture(const std::string& args) {
    const std::string out = dir + "/out.png";
    const std::string command = std::string(SCENEVIEW) + " --host-data=" + EXAMPLES +
                                " --script skid.drv --scene skid --frames 300 --output " + out + " " + args + " > " +
                                dir + "/log.txt 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    gs::Picture p;
    std::string error;
    if (!gs::readPng(out, p, error)) ADD_FAILURE() << error;
    return p;
  }
  std::string dir;
};

// The inset over the wet patch (the scene's second view) and the car, in
// pixels from the top left.
constexpr int kInsetLeft = 371, kInsetRight = 628, kInsetTop = 9, kInsetBottom = 188;
constexpr int kCarLeft = 316, kCarRight = 364, kCarTop = 108, kCarBottom = 146;

bool inInset(int x, int y) { return x >= kInsetLeft && x < kInsetRight && y >= kInsetTop && y < kInsetBottom; }
bool onCar(int x, int y) { return x >= kCarLeft && x < kCarRight && y >= kCarTop && y < kCarBottom; }
bool kerb(const lumotest::Rgb& c) { return c.r > 150 && c.g < 60; }
bool puddle(const lumotest::Rgb& c) { return c.b > c.r + 20; }
int darker(const lumotest::Rgb& a, const lumotest::Rgb& b) { return std::min({a.r - b.r, a.g - b.g, a.b - b.b}); }

TEST_F(SkidPictureTest, MarksDarkenTheRoadWhereTheWheelsWentAndNothingElse) {
  const gs::Picture plain = picture("--view-pass");
  const gs::Picture marked = picture("--skid");
  ASSERT_EQ(plain.width, marked.width);
  ASSERT_EQ(plain.height, marked.height);
  // The main view's road between the kerbs: their inner edges in the rows
  // that cross red kerb stones, straight lines between them.
  std::vector<int> left(plain.height, -1), right(plain.height, -1);
  for (int y = 0; y < plain.height; ++y) {
    for (int x = 0; x < plain.width / 2; ++x)
      if (!onCar(x, y) && kerb(lumotest::pixelAt(plain, x, y))) left[y] = x;
    for (int x = plain.width - 1; x >= plain.width / 2; --x)
      if (!inInset(x, y) && !onCar(x, y) && kerb(lumotest::pixelAt(plain, x, y))) right[y] = x;
  }
  auto fill = [&](std::vector<int>& edge) {
    for (int y = 0, last = -1; y < plain.height; ++y) {
      if (edge[y] < 0) continue;
      if (last >= 0)
        for (int k = last + 1; k < y; ++k) edge[k] = edge[last] + (edge[y] - edge[last]) * (k - last) / (y - last);
      last = y;
    }
  };
  fill(left);
  fill(right);
  int main = 0, wetOld = 0, wetNew = 0, dryInset = 0, nearest = 0, farthest = plain.height;
  for (int y = 0; y < plain.height; ++y) {
    for (int x = 0; x < plain.width; ++x) {
      if (onCar(x, y)) continue;
      const lumotest::Rgb a = lumotest::pixelAt(plain, x, y), b = lumotest::pixelAt(marked, x, y);
      const int d = darker(a, b);
      if (a.r == b.r && a.g == b.g && a.b == b.b) continue;
      // Marks only darken.
      ASSERT_TRUE(b.r <= a.r && b.g <= a.g && b.b <= a.b) << x << "," << y;
      if (inInset(x, y)) {
        // Over the patch the water marks grow darker towards their newest end.
        if (d < 10) continue;
        if (!puddle(a))
          ++dryInset;
        else
          ++(x < (kInsetLeft + kInsetRight) / 2 ? wetOld : wetNew);
        continue;
      }
      // Only on the road.
      ASSERT_TRUE(left[y] >= 0 && x > left[y] && x < right[y]) << x << "," << y << " between " << left[y] << " and "
                                                               << right[y];
      if (d < 16) continue;
      ++main;
      nearest = std::max(nearest, y);
      farthest = std::min(farthest, y);
    }
  }
  // Four marks from the locked wheels near the camera up to the car.
  EXPECT_GT(main, 1500);
  EXPECT_GT(nearest, 400);
  EXPECT_LT(farthest, 160);
  // The inset: rubber on the dry road round the patch, and over the patch
  // the water marks, faded out at their old end.
  EXPECT_GT(dryInset, 200);
  EXPECT_GT(wetNew, 200);
  EXPECT_LT(wetOld * 10, wetNew);
}

// Where the slide ends the car stands as the scene stands it, turned across
// the road: its red body covers the same pixels in both pictures.
TEST_F(SkidPictureTest, TheCarEndsTheSlideTurnedAsTheSceneStandsIt) {
  const gs::Picture plain = picture("--view-pass");
  const gs::Picture marked = picture("--skid");
  auto body = [](const lumotest::Rgb& c) { return c.r > 120 && c.g < 70 && c.b < 70; };
  int inPlain = 0, differing = 0;
  for (int y = kCarTop; y < kCarBottom; ++y)
    for (int x = kCarLeft; x < kCarRight; ++x) {
      const bool a = body(lumotest::pixelAt(plain, x, y)), b = body(lumotest::pixelAt(marked, x, y));
      inPlain += a;
      differing += a != b;
    }
  EXPECT_GT(inPlain, 50);
  EXPECT_LT(differing * 10, inPlain) << differing << " of " << inPlain << " body pixels differ";
}

TEST_F(SkidPictureTest, KeysThatCannotMakeARibbonAreRefusedWithAMessage) {
  struct Case {
    const char* key;
    const char* message;
  } cases[] = {
      {"drav.skidNumPoints = 1;", "skidNumPoints 1: a ribbon needs at least 2 points"},
      {"drav.waterNumPoints = -4;", "waterNumPoints -4: a ribbon needs at least 2 points"},
      {"drav.waterHeight = 0;", "waterHeight 0: a texture's length along a ribbon must be above 0"},
  };
  for (const Case& c : cases) {
    {
      std::ofstream script(dir + "/bad.drv");
      script << "DRAV drav;\ndrav.skidTextureNames = {\"skidRubber\", \"skidWater\"};\n" << c.key << "\n";
    }
    const std::string log = dir + "/log.txt";
    const std::string command = std::string(SCENEVIEW) + " --host-data=" + dir +
                                " --script bad.drv --scene skid --skid --frames 2 > " + log + " 2>&1";
    EXPECT_NE(std::system(command.c_str()), 0) << c.key;
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(c.message), std::string::npos) << c.key << ": " << text;
  }
}

}  // namespace
