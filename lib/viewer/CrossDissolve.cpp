#include "lib/viewer/CrossDissolve.h"

#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Window.h"
#include "lib/platform/Packet.h"

namespace {

constexpr uint8_t kRgbaq = 0x01, kUv = 0x03, kXyz2 = 0x05, kTex0_1 = 0x06, kClamp1 = 0x08, kTex1_1 = 0x14,
                  kTexa = 0x3B, kTexflush = 0x3F;
constexpr uint64_t kGifPackedAd = uint64_t(1) << 15 | uint64_t(1) << 46 | uint64_t(1) << 60;
constexpr uint64_t kGifAdRegs = 0xE;
// A sprite, textured, alpha-blended, with texel coordinates (UV).
constexpr uint64_t kPrimTexturedSprite = 0x156;
constexpr uint64_t kQOne = uint64_t(0x3F800000) << 32;

uint64_t xyz(int32_t x, int32_t y, uint32_t z) {
  return uint64_t(uint32_t(x) & 0xFFFF) | uint64_t(uint32_t(y) & 0xFFFF) << 16 | uint64_t(z) << 32;
}

uint64_t log2Ceil(int32_t n) {
  uint64_t k = 0;
  while ((int64_t(1) << k) < n) ++k;
  return k;
}

// The picture as a 24-bit texture laid out as the frame buffer of that width
// is, modulated.
uint64_t pictureTex0(int32_t page, int32_t width, int32_t height) {
  return uint64_t(uint32_t(page) * 32) | uint64_t((width / 64) & 0x3F) << 14 | uint64_t(1) << 20 |
         log2Ceil(width) << 26 | log2Ceil(height) << 30;
}

}  // namespace

void CrossDissolve::update() {
  bool first = false;
  const float t = advance(&first);
  if (first) opacity = 1.0f;
  const float old = opacity;
  opacity = 1.0f - t;
  ratio = opacity / old;
}

void CrossDissolve::draw(Lumo::RenderState& rs) {
  if (!isActive()) return;
  update();
  rs.setBlendFunc(Lumo::BLEND_SRC_ALPHA, Lumo::BLEND_ONE_MINUS_SRC_ALPHA);
  rs.setAlphaTestEnable(0);
  rs.setDepthTest(0);
  rs.setDepthWrite(0);

  // The packet runs after the next flip, which exchanges the pages: the
  // page shown now is then the one that holds the last frame's picture.
  const Lumo::Window& w = rs.window ? *rs.window : Lumo::Window::instance();
  const int32_t width = w.getWidth(), height = w.getHeight();
  const int32_t x0 = w.offsetX, y0 = w.offsetY;
  const int32_t x1 = x0 + width, y1 = y0 + height;
  const uint64_t alpha = uint64_t(uint32_t(int32_t(ratio * 128.0f)) & 0xFF);

  Psx2::Packet& p = *rs.currentPacket;
  p.closeTag();
  p.cnt();
  p.beginDirect();
  p.gifBegin(kGifPackedAd | kPrimTexturedSprite << 47, kGifAdRegs);
  p.adPair(0, kTexflush);
  p.adPair(0, kClamp1);
  p.adPair(pictureTex0(w.displayPage, width, height), kTex0_1);
  p.adPair(0, kTex1_1);
  p.adPair(uint64_t(0x80) | uint64_t(0x80) << 32, kTexa);
  p.adPair(0x808080 | alpha << 24 | kQOne, kRgbaq);
  p.adPair(0, kUv);
  p.adPair(xyz(x0 * 16, y0 * 16, 1), kXyz2);
  // Texel for pixel across the window, in place: a picture moved by a row
  // would creep up the screen frame by frame.
  p.adPair(uint64_t(uint32_t(width * 16) & 0x3FFF) | uint64_t(uint32_t(height * 16) & 0x3FFF) << 16, kUv);
  p.adPair(xyz(x1 * 16, y1 * 16, 1), kXyz2);
  p.gifEnd();
  p.endDirect();
  p.closeTag();
  // The texture registers were written behind the render state's back.
  rs.boundTexture[0] = nullptr;

  rs.setDepthTest(1);
  rs.setDepthWrite(1);
}
