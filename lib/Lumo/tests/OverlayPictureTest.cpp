// The HUD on the screen: "LAP 1/3" of the builder's DejaVu font with a shadow
// and a background box, displayed and read back. The glyph pixels lie inside
// the glyph rectangles the letters give, the shadow is one pixel right and
// down, and the box is its colour blended at 0.2 over the background, around
// the glyph rows in full and in half height.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "console/ee/tests/TestPictures.h"
#include "console/gs/Screen.h"
#include "lib/Lumo/Text2D.h"
#include "lib/Lumo/tests/OverlayTestSupport.h"
#include "tools/testsupport/PictureCompare.h"

namespace {

using namespace overlay_test;

constexpr float kBackground[3] = {0.25f, 0.5f, 0.75f};
const char kText[] = "LAP 1/3";

class OverlayPicture : public OverlayTest {
 protected:
  // Two frames of the text over a cleared screen; the displayed picture.
  gs::Picture show(Text2D& text) {
    for (int f = 0; f < 2; ++f)
      frame([&](Lumo::RenderState& r) {
        Lumo::Viewport vp;
        vp.set(0.0f, 0.0f, 1.0f, 1.0f);
        for (int c = 0; c < 3; ++c) vp.clearColor[c] = kBackground[c];
        vp.clearColor[3] = 1.0f;
        vp.apply(r, 1, 1, 0);
        text << kText;
        Text2D::drawAll(r);
      });
    gs::Picture shown;
    EXPECT_TRUE(lumotest::displayedPicture(shown));
    return shown;
  }
  std::string path(const std::string& name) const {
    return testpictures::path("overlay-" + name + ".png");
  }
};

struct Rect {
  int x0, y0, x1, y1;  // pixels of a 640 x 448 screen, y downwards, ends excluded
  bool contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

TEST_F(OverlayPicture, LapTextWithShadowAndBox) {
  for (bool fullHeight : {true, false}) {
    SCOPED_TRACE(fullHeight ? "full height" : "half height");
    open(fullHeight, false);
    scenebuild::SceneFile file;
    scenebuild::hudScene(file);
    load(file);
    ASSERT_EQ(fault_, "");
    Font* font = Font::findClosestMatch(scenebuild::kHudFont, scenebuild::kHudFontSize);
    ASSERT_NE(font, nullptr);
    Text2D text(scenebuild::kHudFont, scenebuild::kHudFontSize);
    text.setScale(1.0f);
    text.setShadow(1);
    text.setBackground(1);
    text.setPosition(40.0f, 300.0f);
    gs::Picture shown = show(text);
    std::string error;
    EXPECT_TRUE(gs::writePng(path(fullHeight ? "full" : "half"), shown, error)) << error;
    ASSERT_GE(shown.width, 640) << shown.height;
    // Screen rows of the picture (half height shows every row of 224 once).
    const int rowsPer = 448 / shown.height;

    // The glyph rectangles at scale 1: baseline 300, pen from 40.
    std::vector<Rect> glyphs;
    int pen = 40, minX = 1000, maxX = -1000;
    for (const char* c = kText; *c; ++c) {
      const LetterRecord& l = font->letter(static_cast<unsigned char>(*c));
      if (*c != ' ') {
        int x0 = pen + l.xOffset, bottom = 300 - l.yOffset;
        glyphs.push_back({x0, 448 - (bottom + l.height), x0 + l.width, 448 - bottom});
      }
      minX = std::min(minX, pen);
      pen += l.advance;
      maxX = std::max(maxX, pen);
    }
    auto colour = [&](int x, int y) { return lumotest::pixelAt(shown, x, y / rowsPer); };
    auto inGlyph = [&](int x, int y) {
      return std::any_of(glyphs.begin(), glyphs.end(), [&](const Rect& r) { return r.contains(x, y); });
    };
    const int bg[3] = {int(kBackground[0] * 255.0f + 0.5f), int(kBackground[1] * 255.0f + 0.5f),
                       int(kBackground[2] * 255.0f + 0.5f)};
    auto near = [](int got, int want) { return std::abs(got - want) <= 3; };

    // White pixels only inside the rectangles; every rectangle has some.
    int white = 0, stray = 0;
    for (int y = 0; y < 448; y += rowsPer)
      for (int x = 0; x < 640; ++x) {
        lumotest::Rgb p = colour(x, y);
        if (p.r < 200 || p.g < 200 || p.b < 200) continue;
        ++white;
        if (!inGlyph(x, y)) ++stray;
      }
    EXPECT_GT(white, 50);
    EXPECT_EQ(stray, 0);
    for (const Rect& r : glyphs) {
      int n = 0;
      for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
          lumotest::Rgb p = colour(x, y);
          n += p.r >= 200 && p.g >= 200 && p.b >= 200 ? 1 : 0;
        }
      EXPECT_GT(n, 0) << "glyph at " << r.x0;
    }

    // The shadow: the glyph one pixel right and down in black, so the row
    // below the L darkens from its second column on, and the row above it
    // does not.
    const Rect& stem = glyphs[0];
    const int below = (stem.y1 - 1) / rowsPer + 1, above = stem.y0 / rowsPer - 1;
    const int boxGreen = bg[1] + (51 - bg[1]) * 25 / 128;
    int dark = 0, lit = 0;
    for (int x = stem.x0 + 1; x <= stem.x1; ++x) {
      dark += lumotest::pixelAt(shown, x, below).g < boxGreen / 2 ? 1 : 0;
      lit += lumotest::pixelAt(shown, x, above).g < boxGreen - 4 ? 1 : 0;
    }
    EXPECT_GT(dark, (stem.x1 - stem.x0) / 2);
    EXPECT_EQ(lit, 0);
    EXPECT_GT(lumotest::pixelAt(shown, stem.x0 - 1, below).g, boxGreen - 4);

    // The box: the colour 0.2 (alpha 25 of 128) over the background, from
    // 5 left of the text to 5 right of it, 5 below the baseline to one line
    // above it; outside it the background.
    const int lineHeight = font->getLineHeight(text.getStyle());
    const Rect box{minX - 5, 448 - (300 + lineHeight), maxX + 5, 448 - (300 - 5)};
    for (auto [x, y, inside] : {std::tuple{box.x0 + 1, box.y0 + 2, true}, std::tuple{box.x1 - 2, box.y1 - 2, true},
                                std::tuple{box.x0 - 2, box.y0 + 2, false}, std::tuple{box.x1 + 1, box.y1 + 2, false},
                                std::tuple{box.x0 + 2, box.y0 - 3, false}}) {
      SCOPED_TRACE(testing::Message() << "(" << x << ", " << y << ")");
      ASSERT_FALSE(inGlyph(x, y));
      lumotest::Rgb p = colour(x, y);
      const int got[3] = {p.r, p.g, p.b};
      for (int c = 0; c < 3; ++c) {
        int want = inside ? bg[c] + (51 - bg[c]) * 25 / 128 : bg[c];
        EXPECT_TRUE(near(got[c], want)) << "channel " << c << ": " << got[c] << ", not " << want;
      }
    }
  }
}

}  // namespace
