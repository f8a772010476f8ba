// Sprites: the lists, the corners of a quad under scaling, mirroring, rotation
// and PAL, blinking, hiding, and what drawAll does to the render state.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "lib/Lumo/Sprite.h"
#include "lib/Lumo/tests/OverlayTestSupport.h"

namespace {

using namespace overlay_test;

// The scene loaded for every test holds two white textures: solid is 64 by 32 texels and feeds the
// opaque list, glass is 32 by 32 and feeds the transparent one.
class SpriteTest : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    scenebuild::SceneFile file;
    scenebuild::addImageTexture(file, whiteImage("solid", 64, 32, false));
    scenebuild::addImageTexture(file, whiteImage("glass", 32, 32, true));
    load(file);
    ASSERT_EQ(fault_, "");
    solid_ = Base<ImageTexture>::find("solid");
    glass_ = Base<ImageTexture>::find("glass");
    ASSERT_TRUE(solid_ && glass_);
  }
  // GS X and Y of a screen point (y downwards).
  int32_t screenX(float x) { return int32_t(16.0f * float(window().offsetX) + x * 16.0f); }
  // GS positions count in sixteenths. A yScale of 2 makes a pixel 16 units high, as in x; a yScale
  // of 1 makes it 8, half the rows.
  int32_t screenY(float y) { return int32_t(16.0f * float(window().offsetY) + y * 8.0f * float(window().yScale())); }

  ImageTexture* solid_ = nullptr;
  ImageTexture* glass_ = nullptr;
};

TEST_F(SpriteTest, SpritesJoinTheirListByTextureAndLeaveItWhenDestroyed) {
  // After the texture come the position, the hot spot, the hidden flag and the depth.
  auto a = std::make_unique<Sprite>(solid_, 0, 0, 0, 0, 0, 255);
  std::unique_ptr<Sprite> b(Sprite::create("glass", 0, 0, 0, 0, 0, 255));
  auto c = std::make_unique<Sprite>(solid_, 0, 0, 0, 0, 0, 255);
  EXPECT_EQ(Sprite::create("nothing", 0, 0, 0, 0, 0, 255), nullptr);
  ASSERT_NE(b, nullptr);
  // The lists keep plain pointers in order of creation, and the destructor takes a sprite out, so
  // a list never outlives its entries.
  EXPECT_EQ(Sprite::opaqueList(), (rt::vector<Sprite*>{a.get(), c.get()}));
  EXPECT_EQ(Sprite::transparentList(), (rt::vector<Sprite*>{b.get()}));
  a.reset();
  b.reset();
  EXPECT_EQ(Sprite::opaqueList(), (rt::vector<Sprite*>{c.get()}));
  EXPECT_TRUE(Sprite::transparentList().empty());
}

TEST_F(SpriteTest, CornersUnderScaleMirrorRotationAndPal) {
  const float kPi = 3.14159265f;
  // With the hot spot at (10, 4) the 64 by 32 quad runs from -10 to 64 - 10 = 54 and from -4 to 32
  // - 4 = 28; scaling multiplies these offsets, so 2 gives -20 and 108. A negative scale leaves
  // the corners where they are and swaps the UV pair instead. V is 32 at the top and 0 at the
  // bottom, as it grows upwards.
  struct Case {
    const char* what;
    float scaleX, scaleY, rotation;
    bool pal;
    // Corner offsets from the hot spot in pixels, and the UV (texels) of
    // the corners in strip order top-left, bottom-left, top-right,
    // bottom-right (a sprite without rotation writes the first and last).
    float left, top, right, bottom;
    int u[2], v[2];
  } cases[] = {
      {"plain", 1, 1, 0, false, -10, -4, 54, 28, {0, 64}, {32, 0}},
      {"scaled", 2, 0.5f, 0, false, -20, -2, 108, 14, {0, 64}, {32, 0}},
      {"mirrored left to right", -1, 1, 0, false, -10, -4, 54, 28, {64, 0}, {32, 0}},
      {"mirrored top to bottom", 1, -1, 0, false, -10, -4, 54, 28, {0, 64}, {0, 32}},
      {"rotated a quarter turn", 1, 1, kPi / 2, false, -10, -4, 54, 28, {0, 64}, {32, 0}},
      {"PAL", 1, 1, 0, true, -10, -4.0f * Sprite::kPalFactor, 54, 28.0f * Sprite::kPalFactor, {0, 64}, {32, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    frameGlobals.palMode = k.pal ? 1 : 0;
    Sprite s(solid_, 100, 200, 10, 4, 0, 255);
    s.setScale(k.scaleX, k.scaleY);
    s.setRotation(k.rotation);
    s.setColor(Math::Vector4(1.0f, 0.5f, 0.0f, 1.0f));
    lumotest::PacketReader sent = frame([&](Lumo::RenderState& r) { s.draw(r); });
    std::vector<lumotest::GsRegisterWrite> w = vertexWrites(sent);
    const bool rotated = k.rotation != 0.0f;
    // One colour write comes first, then a UV and a position per corner: 1 + 2 * 2 = 5 for a GS
    // sprite, 1 + 4 * 2 = 9 for a strip.
    ASSERT_EQ(w.size(), rotated ? 9u : 5u);
    ASSERT_FALSE(sent.gifPackets().empty());
    // The low three bits of PRIM select the primitive, 6 for a sprite and 4 for a triangle strip.
    // A GS sprite is axis-aligned, so rotation needs the strip.
    EXPECT_EQ(sent.gifPackets().back().prim & 0x1FF, rotated ? 0x154u : 0x156u);
    // A channel of 1.0 is packed as 128, so 1.0, 0.5, 0.0, 1.0 becomes 80, 40, 00, 80 in hex from
    // the low byte up.
    EXPECT_EQ(w[0].value, 0x80004080u);
    // In PAL the position is scaled and rounded to a whole pixel, while the corner offsets are
    // scaled without rounding.
    const float py = k.pal ? std::floor(200.0f * Sprite::kPalFactor + 0.5f) : 200.0f;
    // The depth is subtracted from the largest 24-bit Z, so a greater depth gives a smaller Z.
    const uint64_t z = uint64_t(16777215 - 255) << 32;
    // Corners turn about the hot spot before the position is added. After a quarter turn (-10, -4)
    // becomes (4, -10), which lands at (104, 190).
    auto at = [&](float cx, float cy) {
      if (rotated) {
        float c = std::cos(k.rotation), sn = std::sin(k.rotation);
        float rx = cx * c - cy * sn, ry = cx * sn + cy * c;
        cx = rx;
        cy = ry;
      }
      return uint64_t(screenX(cx + 100.0f)) | uint64_t(screenY(cy + py)) << 16 | z;
    };
    auto texel = [](int u, int v) { return uint64_t(u * 16) | uint64_t(v * 16) << 16; };
    if (!rotated) {
      EXPECT_EQ(w[1].value, texel(k.u[0], k.v[0]));
      EXPECT_EQ(w[2].value, at(k.left, k.top));
      EXPECT_EQ(w[3].value, texel(k.u[1], k.v[1]));
      EXPECT_EQ(w[4].value, at(k.right, k.bottom));
      continue;
    }
    const float corners[4][2] = {{k.left, k.top}, {k.left, k.bottom}, {k.right, k.top}, {k.right, k.bottom}};
    const int uvs[4][2] = {{k.u[0], k.v[0]}, {k.u[0], k.v[1]}, {k.u[1], k.v[0]}, {k.u[1], k.v[1]}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(w[1 + 2 * i].value, texel(uvs[i][0], uvs[i][1])) << i;
      EXPECT_EQ(w[2 + 2 * i].value, at(corners[i][0], corners[i][1])) << i;
    }
  }
}

TEST_F(SpriteTest, TextureRectAndDepth) {
  Sprite s(solid_, 0, 0, 0, 0, 0, 0);
  // The last two arguments are a size, not a far corner: U runs from 16 / 64 to (16 + 32) / 64, V
  // from 8 / 32 to (8 + 16) / 32.
  s.setTextureRect(16, 8, 32, 16);
  float u0, v0, u1, v1;
  s.getTextureWindow(u0, v0, u1, v1);
  EXPECT_FLOAT_EQ(u0, 0.25f);
  EXPECT_FLOAT_EQ(u1, 0.75f);
  EXPECT_FLOAT_EQ(v0, 0.25f);
  EXPECT_FLOAT_EQ(v1, 0.75f);
  std::vector<lumotest::GsRegisterWrite> w = vertexWrites(frame([&](Lumo::RenderState& r) { s.draw(r); }));
  ASSERT_EQ(w.size(), 5u);
  // The top-left corner takes the larger V, 8 + 16 = 24.
  EXPECT_EQ(w[1].value, uint64_t(16 * 16) | uint64_t(24 * 16) << 16);
  EXPECT_EQ(w[2].value >> 32, 16777215u);
  // The quad is as wide as the rectangle, 32, not as the texture.
  EXPECT_EQ(w[4].value & 0xFFFF, uint64_t(screenX(32)));
}

TEST_F(SpriteTest, BlinkingRunsBetweenZeroAndOneAndHiddenSpritesStayStill) {
  Sprite s(glass_, 0, 0, 0, 0, 0, 255);
  s.setBlinking(1);
  // Each draw moves alpha by 1 / 4, a step that floats hold exactly, so the list below can be
  // compared with ==.
  s.setFrameRate(4);
  std::vector<float> alphas;
  for (int i = 0; i < 10; ++i) {
    frame([&](Lumo::RenderState& r) { s.draw(r); });
    alphas.push_back(s.getColor().w);
  }
  // Clamped at each end, where the direction turns.
  EXPECT_EQ(alphas, (std::vector<float>{1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f}));

  s.setHidden(1);
  std::vector<lumotest::GsRegisterWrite> w = vertexWrites(frame([&](Lumo::RenderState& r) { s.draw(r); }));
  EXPECT_TRUE(w.empty());
  EXPECT_FLOAT_EQ(s.getColor().w, 1.0f);
}

TEST_F(SpriteTest, DrawAllDrawsOpaqueFirstAndLeavesDepthWritingOn) {
  Sprite glass(glass_, 10, 10, 0, 0, 0, 1);
  Sprite solid(solid_, 20, 20, 0, 0, 0, 2);
  Sprite hidden(solid_, 30, 30, 0, 0, 1, 3);
  for (int depthWrite : {1, 0}) {
    Sprite::setDepthWriteEnabled(depthWrite);
    int depthWriteDuring = -1;
    std::vector<lumotest::GsRegisterWrite> w = vertexWrites(frame([&](Lumo::RenderState& r) {
      // Depth writing starts on, so the check after drawAll shows that it is on again even when
      // sprites draw with it off.
      r.setDepthWrite(1);
      Sprite::drawAll(r);
      depthWriteDuring = r.depthWrite[r.currentContext];
    }));
    EXPECT_EQ(depthWriteDuring, 1);
    ASSERT_EQ(w.size(), 10u);
    // Five writes per sprite put the first positions at 2 and 7. Depth 2 is the solid sprite,
    // drawn first although glass was created before it; the hidden one adds nothing.
    EXPECT_EQ(w[2].value >> 32, 16777215u - 2);
    EXPECT_EQ(w[7].value >> 32, 16777215u - 1);
    EXPECT_EQ(rs().depthWrite[rs().currentContext], 1);
  }
  // The setting is static and would carry over into later tests.
  Sprite::setDepthWriteEnabled(1);
}

}  // namespace
