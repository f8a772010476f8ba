// The text stream and screen texts: collecting, cutting into lines, widths and
// heights; anchoring and alignment in both standards and frame modes; the
// background box; the gradient; what drawAll does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/Lumo/Text2D.h"
#include "lib/Lumo/tests/OverlayTestSupport.h"

namespace {

using namespace overlay_test;

using Text2DTest = OverlayTest;

std::vector<std::string> linesOf(const std::string& text) {
  // One more start than lines, because the end of a line is found from the start of the next.
  const unsigned char* starts[Text2DStream::kMaxLines + 1];
  int count = 0;
  auto* data = reinterpret_cast<const unsigned char*>(text.c_str());
  Text2DStream::splitLines(data, int(text.size()), starts, count);
  std::vector<std::string> out;
  // Each line ends one byte before the next start, which drops the newline. "a\nbc\n" has starts
  // 0, 2, 5 and 6, hence lengths 1, 2 and 0; the last start lies one past the end of the text, as
  // if a newline followed.
  for (int i = 0; i < count; ++i)
    out.emplace_back(reinterpret_cast<const char*>(starts[i]), std::size_t(starts[i + 1] - starts[i] - 1));
  int countOnly = 0;
  // Without an array the splitter only counts, and must reach the same number.
  Text2DStream::splitLines(data, int(text.size()), nullptr, countOnly);
  EXPECT_EQ(countOnly, count);
  return out;
}

TEST(Text2DStream, SplitsLinesAtNewlinesButNotAtArguments) {
  std::string seventy;
  for (int i = 0; i < 70; ++i) seventy += "x\n";
  // 70 newlines would make 71 lines, but the limit is 64. The first 63 are cut normally and the
  // 64th keeps all the rest, newlines included: the "x\n" from 63 to 69.
  std::string last;
  for (int i = 63; i < 70; ++i) last += "x\n";
  // The bytes 14 and 15 each take the byte after them as an argument, so a 10 there is no newline.
  // The literals are split before "A" because it is a hex digit and would join the escape.
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty", "", {""}},
      {"one, two and an empty last", "a\nbc\n", {"a", "bc", ""}},
      {"an argument byte of 10", std::string("\x0f\x0a" "A", 3), {std::string("\x0f\x0a" "A", 3)}},
      {"14 takes its argument too", std::string("\x0e\x0a\nB", 4), {std::string("\x0e\x0a", 2), "B"}},
  };
  for (const Case& k : cases) EXPECT_EQ(linesOf(k.text), k.lines) << k.what;
  std::vector<std::string> many = linesOf(seventy);
  ASSERT_EQ(many.size(), 64u);
  EXPECT_EQ(many.back(), last);
}

TEST_F(Text2DTest, TheStreamCollectsOnceAndMeasures) {
  load(fontFile(testFont()));
  Text2DStream s("test", 10);
  ASSERT_NE(s.getFont(), nullptr);
  s << "A" << 7;
  EXPECT_EQ(s.collectText(), "A7");
  // Collecting again without new writes must not append the text twice.
  EXPECT_EQ(s.collectText(), "A7");
  s << "\nBB\n";
  // Measuring picks up the pending writes by itself. The widest line is "BB", two advances of 12.
  EXPECT_EQ(s.getWidth(), 22);  // trunc(0.9 * 24 + 0.5)
  EXPECT_EQ(s.getHeight(), 3 * 18);
  s.clear();
  EXPECT_EQ(s.getText(), "");
  // An empty text still counts as one line.
  EXPECT_EQ(s.getHeight(), 18);
  s << "again";
  EXPECT_EQ(s.collectText(), "again");
}

TEST_F(Text2DTest, AnchorsInBothStandardsAndFrameModes) {
  // A horizontal value of 0 measures x from the left edge, 1 from the right and 2 from the centre
  // of 640; vertically 4 keeps y, 3 measures from 448, 2 from the middle at 224, and 0 gives 0
  // whatever y is. The results are the same in PAL and at half height, so the anchor lies in a
  // fixed 640 by 448 space.
  struct Case {
    int hScr, vScr;
    bool pal, fullHeight;
    float x, y;
  } cases[] = {
      {0, 4, false, true, 30, 40},    {1, 3, false, true, 640 - 30, 448 - 40},
      {2, 2, false, true, 320 + 30, 224 + 40}, {0, 0, false, true, 30, 0},
      {1, 3, true, true, 640 - 30, 448 - 40}, {2, 2, true, true, 320 + 30, 224 + 40},
      {2, 2, false, false, 320 + 30, 224 + 40}, {1, 3, true, false, 640 - 30, 448 - 40},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.hScr << " " << k.vScr << (k.pal ? " PAL" : " NTSC")
                                    << (k.fullHeight ? " full" : " half"));
    open(k.fullHeight, k.pal);
    frameGlobals.palMode = k.pal ? 1 : 0;
    Text2D t(nullptr, 0);
    t.setPosition(30.0f, 40.0f);
    t.setHScrAlign(k.hScr);
    t.setVScrAlign(k.vScr);
    float x = 0.0f, y = 0.0f;
    t.getAnchor(rs(), x, y);
    EXPECT_FLOAT_EQ(x, k.x);
    EXPECT_FLOAT_EQ(y, k.y);
  }
}

// The baselines and starts of the lines a screen text draws: the first glyph
// sprite of each line (the font's glyphs start 1 right of the pen and end 12
// above the baseline).
struct Placed {
  std::vector<int32_t> x, top;
};

class ScreenText : public Text2DTest {
 protected:
  Placed place(Text2D& t, const std::string& text) {
    t << text;
    std::vector<lumotest::GsRegisterWrite> w = vertexWrites(frame([&](Lumo::RenderState& r) { t.draw(r); }));
    Placed p;
    // A glyph is five writes: colour, UV, corner, UV, corner. X comes from the first corner and
    // the top from the second. There is one entry per glyph, so for "A\nABA" index 0 is the first
    // line and index 1 the start of the second. A box or shadow would upset this stride.
    for (std::size_t i = 0; i + 4 < w.size(); i += 5) {
      p.x.push_back(int32_t(w[i + 2].value & 0xFFFF));
      p.top.push_back(int32_t(w[i + 4].value >> 16 & 0xFFFF));
    }
    return p;
  }
};

TEST_F(ScreenText, BlockAndLineAlignment) {
  load(fontFile(testFont()));
  // Y grows upwards here and lines are 18 apart. Vertical alignment 4 puts the last line on 256, 0
  // the first; 3 hangs the block one line lower, and 2 centres it at 265 and 247. "A" is trunc(0.9
  // * 10 + 0.5) = 9 wide and "ABA" trunc(0.9 * 32 + 0.5) = 29; horizontal alignment 1 subtracts
  // the whole width, 2 half of it in whole numbers, 4 and 14.
  struct Case {
    int vAlign, hAlign;
    // The baselines of the lines "A" and "ABA", and the starts of their pens.
    float baseline0, baseline1, pen0, pen1;
  } cases[] = {
      {4, 0, 256 + 18, 256, 320, 320},
      {3, 0, 256 - 18, 256 - 36, 320, 320},
      {2, 0, 256 + 9, 256 - 9, 320, 320},
      {0, 0, 256, 256 - 18, 320, 320},
      {4, 1, 256 + 18, 256, 320 - 9, 320 - 29},
      {4, 2, 256 + 18, 256, 320 - 4, 320 - 14},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "vAlign " << k.vAlign << " hAlign " << k.hAlign);
    Text2D t("test", 10);
    t.setVAlign(k.vAlign);
    t.setHAlign(k.hAlign);
    Placed p = place(t, "A\nABA");
    ASSERT_EQ(p.x.size(), 4u);
    // The glyph's upper edge is 12 units above the baseline, 10.8 after the scale of 0.9.
    auto top = [](float baseline) { return baseline - 0.9f * (2.0f - 14.0f); };
    EXPECT_EQ(p.top[0], textY(top(k.baseline0)));
    EXPECT_EQ(p.top[1], textY(top(k.baseline1)));
    EXPECT_EQ(p.x[0], textX(k.pen0 + 0.9f));
    EXPECT_EQ(p.x[1], textX(k.pen1 + 0.9f));
    // Drawing empties the text, ready for the next frame.
    EXPECT_EQ(t.getText(), "");
  }
}

// The box of a default screen text, H = 18: "A\n" has its lines at 274 and
// 256, and the empty last one is left out; "A" has its one line at 256.
TEST_F(ScreenText, TheBoxSpansTheLinesInFullAndHalfHeight) {
  for (bool fullHeight : {true, false}) {
    for (auto [text, baseline] : {std::pair{"A\n", 274}, std::pair{"A", 256}}) {
      SCOPED_TRACE(testing::Message() << (fullHeight ? "full height " : "half height ") << baseline);
      open(fullHeight, false);
      load(fontFile(testFont()));
      Text2D t("test", 10);
      t.setBackground(1);
      t << text;
      std::vector<lumotest::GsRegisterWrite> w = vertexWrites(frame([&](Lumo::RenderState& r) { t.draw(r); }));
      // The box is a colour and four corners without UV, followed by the five writes of the one
      // glyph.
      ASSERT_EQ(w.size(), 5u + 5u);
      // RGBAQ: 0.2 * 255 per colour channel, 0.2 * 128 alpha.
      EXPECT_EQ(w[0].value, 51u | 51u << 8 | 51u << 16 | 25u << 24);
      const uint32_t z = 0xFFFFFF - 127;
      // The box reaches 5 past the 9 wide text on either side and 5 below the lowest baseline
      // shown. For "A\n" it runs from 269 to 292.
      const int32_t left = textX(320 - 5), right = textX(320 + 9 + 5);
      const int32_t lower = textY(float(baseline - 5)), upper = textY(float(baseline + 18));
      EXPECT_EQ(w[1].value, xyz(left, lower, z));
      EXPECT_EQ(w[2].value, xyz(right, lower, z));
      EXPECT_EQ(w[3].value, xyz(left, upper, z));
      EXPECT_EQ(w[4].value, xyz(right, upper, z));
      // The glyph lies inside the box.
      const int32_t glyphBottom = int32_t(w[7].value >> 16 & 0xFFFF), glyphTop = int32_t(w[9].value >> 16 & 0xFFFF);
      // GS Y grows downwards, so the glyph's bottom has to be the smaller number here.
      EXPECT_LT(glyphBottom, lower);
      EXPECT_GT(glyphTop, upper);
    }
  }
}

TEST_F(ScreenText, TheGradientRunsFromTheFirstLineToTheLastAndIsUndone) {
  load(fontFile(testFont()));
  Text2D t("test", 10);
  t.setColor(Math::Vector4(0.0f, 0.0f, 0.0f, 1.0f), 0);
  t.setColor(Math::Vector4(1.0f, 1.0f, 1.0f, 1.0f), 1);
  t.setGradient(0, 1);
  t << "A\nA\nA\nA\nA";
  std::vector<lumotest::GsRegisterWrite> w = vertexWrites(frame([&](Lumo::RenderState& r) { t.draw(r); }));
  ASSERT_EQ(w.size(), 25u);
  // Five lines make four steps, so line i has i / 4 of the way from black to white. The expected
  // byte goes through the same colour table, which keeps its rounding out of the comparison.
  for (int i = 0; i < 5; ++i) {
    uint32_t red = uint32_t(w[std::size_t(5 * i)].value & 0xFF);
    TextColorTable expected;
    expected.setColor(Math::Vector4(float(i) / 4.0f, float(i) / 4.0f, float(i) / 4.0f, 1.0f), 0);
    EXPECT_EQ(red, expected.packedColors[0] & 0xFF) << i;
  }
  // The steps pass through colour 0 while drawing, and it must be black again afterwards.
  EXPECT_FLOAT_EQ(t.getColor(0).x, 0.0f);
}

TEST_F(ScreenText, DrawAllClearsEveryTextAndRestoresTheState) {
  load(fontFile(testFont()));
  Text2D shown("test", 10);
  Text2D fontless(nullptr, 0);
  // A text without a font draws nothing, yet drawAll must clear it too, or its writes would pile
  // up.
  fontless.setFont(nullptr);
  shown << "A";
  fontless << "kept?";
  frame([&](Lumo::RenderState& r) {
    Text2D::setDepthWriteEnabled(0);
    Text2D::drawAll(r);
    // Switched back before the checks because the setting is static; the state must show depth
    // writing on although the texts drew without it.
    Text2D::setDepthWriteEnabled(1);
    EXPECT_EQ(r.depthWrite[r.currentContext], 1);
    EXPECT_EQ(r.immediateDrawFlag, 1);
    EXPECT_EQ(r.alphaTestEnable[r.currentContext], 1);
  });
  EXPECT_EQ(shown.getText(), "");
  EXPECT_EQ(fontless.getText(), "");
  EXPECT_EQ(Text2D::all(), (rt::vector<Text2D*>{&shown, &fontless}));
}

// The observer sees every text, the bytes written this frame among them,
// before drawAll clears it.
TEST_F(ScreenText, DrawAllShowsEachTextToTheObserverFirst) {
  load(fontFile(testFont()));
  Text2D first("test", 10), second("test", 10);
  first << "LAP " << 2;
  second << "\x02" << "P1";
  std::vector<std::string> seen;
  // The lambda captures nothing, so the list reaches it through the user pointer.
  Text2D::setDrawObserver(
      [](Text2D& t, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(t.getText().c_str()); },
      &seen);
  frame([&](Lumo::RenderState& r) { Text2D::drawAll(r); });
  // The observer goes before the second frame, which must then add nothing to the list.
  Text2D::setDrawObserver(nullptr, nullptr);
  frame([&](Lumo::RenderState& r) { Text2D::drawAll(r); });
  EXPECT_EQ(seen, (std::vector<std::string>{"LAP 2", "\x02P1"}));
  EXPECT_EQ(first.getText(), "");
}

}  // namespace
