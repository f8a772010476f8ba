/*
 * Keeps every constructed sprite on one of two shared lists, opaque or transparent, and draws them
 * as textured quads written straight into the GS packet. drawAll sets the common blending once and
 * goes through the opaque list before the transparent one. Each quad passes through beginQuads,
 * addQuad and endQuads in that order. beginQuads and addQuad must be given the same rotation,
 * since it selects the primitive in the first and the number of vertices in the second.
 */
#include "lib/Lumo/Sprite.h"

#include <algorithm>
#include <cmath>

#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/Window.h"
#include "lib/platform/GsColor.h"
#include "lib/math/Truncate.h"
#include "lib/platform/Packet.h"

namespace {

// GS register addresses, each written as the address half of an A+D pair.
enum : uint8_t { kRgbaq = 0x01, kUv = 0x03, kXyz2 = 0x05 };
// SPRITE or TRISTRIP, each with TME, ABE and FST.
constexpr uint64_t kPrimSprite = 0x156, kPrimStrip = 0x154;

// Packs texel coordinates already multiplied by 16 into the UV register: U in the low half, V from
// bit 16. Each has 14 bits, enough for just under 1024 texels.
uint64_t uv(float u, float v) {
  return uint64_t(uint32_t(Math::truncToInt(u)) & 0x3FFF) | uint64_t(uint32_t(Math::truncToInt(v)) & 0x3FFF) << 16;
}

void removeFrom(rt::vector<Sprite*>& list, Sprite* s) { list.erase(std::remove(list.begin(), list.end(), s), list.end()); }

}  // namespace

rt::vector<Sprite*>& Sprite::opaque() {
  static rt::vector<Sprite*> sprites;
  return sprites;
}

rt::vector<Sprite*>& Sprite::transparent() {
  static rt::vector<Sprite*> sprites;
  return sprites;
}

Sprite::Sprite(Texture* t, int px, int py, int hx, int hy, int hide, int d)
    : texture(t), x(px), y(py), hotX(hx), hotY(hy), depth(d), hidden(hide) {
  // The choice is remembered so that the destructor searches the right list even if the texture
  // has changed since. A sprite without a texture goes on the opaque list.
  onTransparentList_ = texture && texture->isTransparent();
  (onTransparentList_ ? transparent() : opaque()).push_back(this);
}

Sprite::~Sprite() { removeFrom(onTransparentList_ ? transparent() : opaque(), this); }

Sprite* Sprite::create(const char* name, int px, int py, int hx, int hy, int hide, int d) {
  ImageTexture* t = name ? Base<ImageTexture>::find(name) : nullptr;
  // The new sprite is already on a draw list, and deleting it takes it off again. An unknown
  // texture name gives null.
  return t ? new Sprite(t, px, py, hx, hy, hide, d) : nullptr;
}

void Sprite::setFrameRate(int n) {
  if (n <= 0) return;
  // The sign is kept so a running blink does not change direction. With n = 50 the alpha moves
  // 0.02 per draw and crosses its range in 50 draws.
  blinkStep = std::copysign(1.0f / float(n), blinkStep);
}

void Sprite::setTextureWindow(float u0, float v0, float u1, float v1) {
  uMin = u0;
  vMin = v0;
  uMax = u1;
  vMax = v1;
}

void Sprite::getTextureWindow(float& u0, float& v0, float& u1, float& v1) const {
  u0 = uMin;
  v0 = vMin;
  u1 = uMax;
  v1 = vMax;
}

void Sprite::setTextureRect(float rx, float ry, float rw, float rh) {
  if (!texture) return;
  float w = float(texture->getWidth(0)), h = float(texture->getHeight(0));
  if (!(w > 0.0f) || !(h > 0.0f)) return;
  // The rectangle is in texels from the top, while v grows upwards. In a 256 by 128 texture, the
  // rectangle at 64, 32 of size 64 by 32 gives u 0.25 to 0.5 and v 0.5 to 0.75.
  uMin = rx / w;
  uMax = (rx + rw) / w;
  vMin = 1.0f - (ry + rh) / h;
  vMax = 1.0f - ry / h;
}

void Sprite::beginState(Lumo::RenderState& rs) {
  rs.setBlending(1);
  rs.setTexturing(1);
  rs.setBlendFunc(Lumo::BLEND_SRC_ALPHA, Lumo::BLEND_ONE_MINUS_SRC_ALPHA);
}

void Sprite::endState(Lumo::RenderState&) {}

void Sprite::drawAll(Lumo::RenderState& rs) {
  if (!depthWriteEnabled) rs.setDepthWrite(0);
  if (!opaque().empty() || !transparent().empty()) {
    beginState(rs);
    for (std::size_t i = 0; i < opaque().size(); ++i) opaque()[i]->draw(rs);
    for (std::size_t i = 0; i < transparent().size(); ++i) transparent()[i]->draw(rs);
    endState(rs);
  }
  // Depth write is on afterwards, whatever it was before the call.
  rs.setDepthWrite(1);
}

void Sprite::draw(Lumo::RenderState& rs) {
  if (hidden) return;
  if (blinking) {
    // The alpha bounces between 0 and 1: at 0.9 with a step of 0.25 it stops at 1, the step turns
    // to -0.25 and the next draw uses 0.75. A hidden sprite returns earlier, so its blink stands
    // still.
    float a = colour.w + blinkStep;
    if (a > 1.0f) {
      a = 1.0f;
      blinkStep = -blinkStep;
    } else if (a < 0.0f) {
      a = 0.0f;
      blinkStep = -blinkStep;
    }
    colour.w = a;
  }
  if (!beginQuads(rs, texture, rotation)) return;
  addQuad(rs, texture, x, y, hotX, hotY, colour, rotation, scaleX, scaleY, uMin, vMin, uMax, vMax, depth);
  endQuads(rs);
}

bool Sprite::beginQuads(Lumo::RenderState& rs, Texture* t, const float& r) {
  if (!t) return false;
  rs.setAlphaTestEnable(0);
  rs.immediateDrawFlag = 0;
  t->bind(rs);
  Psx2::Packet& p = *rs.currentPacket;
  p.closeTag();
  p.cnt();
  p.beginDirect();
  // Bit 9 of PRIM selects the second GS drawing context.
  uint64_t prim = (r == 0.0f ? kPrimSprite : kPrimStrip) | uint64_t(rs.currentContext == 1 ? 1 : 0) << 9;
  // The GIF tag carries PRIM itself and names one register per loop, 0xE, which is A+D; that is
  // why addQuad writes address and data pairs.
  p.gifBegin(0x8000 | uint64_t(1) << 46 | prim << 47 | uint64_t(1) << 60, 0xE);
  return true;
}

void Sprite::addQuad(Lumo::RenderState& rs, Texture* t, int px, int py, int hx, int hy, const Math::Vector4& c,
                     const float& r, float sx, float sy, float u0, float v0, float u1, float v1, int d) {
  if (frameGlobals.palMode) {
    px = Math::truncToInt(float(px) + 0.5f);
    py = Math::truncToInt(float(py) * kPalFactor + 0.5f);
    sy *= kPalFactor;
  }
  const float w = float(t->getWidth(0)), h = float(t->getHeight(0));
  float uLeft = u0, uRight = u1, vTop = v1, vBottom = v0;
  // A negative scale mirrors the picture by swapping texture coordinates; the corners are then
  // computed from the positive scale, so left stays left of right.
  if (sx < 0.0f) {
    std::swap(uLeft, uRight);
    sx = -sx;
  }
  if (sy < 0.0f) {
    std::swap(vTop, vBottom);
    sy = -sy;
  }
  // Corners are relative to the hot spot. A whole 64 by 32 texture with hot spot 32, 16 and scales
  // 2 and 1 spans -64 to 64 across and -16 to 16 down.
  const float left = -float(hx) * sx, top = -float(hy) * sy;
  const float right = ((u1 - u0) * w - float(hx)) * sx, bottom = ((v1 - v0) * h - float(hy)) * sy;
  const uint64_t uvLeftTop = uv(uLeft * w * 16.0f, vTop * h * 16.0f);
  const uint64_t uvRightBottom = uv(uRight * w * 16.0f, vBottom * h * 16.0f);
  const uint64_t rgbaq = uint64_t(gsColorScaleOf(c.x)) | uint64_t(gsColorScaleOf(c.y)) << 8 |
                         uint64_t(gsColorScaleOf(c.z)) << 16 | uint64_t(gsColorScaleOf(c.w)) << 24;
  // Depth 0 gives the largest 24-bit z, and larger depths give smaller values.
  const uint64_t z = uint64_t(uint32_t(16777215 - d)) << 32;

  const Lumo::Window& win = rs.window ? *rs.window : Lumo::Window::instance();
  // GS positions have four fractional bits, hence the factor 16.
  const float originX = 16.0f * float(win.offsetX), originY = 16.0f * float(win.offsetY);
  const float across = 16.0f * float(win.xScale()), down = 8.0f * float(win.yScale());
  auto xyz = [&](float cx, float cy) {
    uint32_t gx = uint32_t(Math::truncToInt(originX + (cx + float(px)) * across)) & 0xFFFF;
    uint32_t gy = uint32_t(Math::truncToInt(originY + (cy + float(py)) * down)) & 0xFFFF;
    return uint64_t(gx) | uint64_t(gy) << 16 | z;
  };

  Psx2::Packet& p = *rs.currentPacket;
  p.adPair(rgbaq, kRgbaq);
  // A GS sprite is given by two opposite corners and stays upright, so a rotated quad needs the
  // four-vertex strip below.
  if (r == 0.0f) {
    p.adPair(uvLeftTop, kUv);
    p.adPair(xyz(left, top), kXyz2);
    p.adPair(uvRightBottom, kUv);
    p.adPair(xyz(right, bottom), kXyz2);
    return;
  }
  const float cs = std::cos(r), sn = std::sin(r);
  auto corner = [&](float cx, float cy, uint64_t texel) {
    p.adPair(texel, kUv);
    p.adPair(xyz(cx * cs - cy * sn, cx * sn + cy * cs), kXyz2);
  };
  // The other two corners take U from one packed value and V from the other.
  const uint64_t uvLeftBottom = (uvLeftTop & 0xFFFF) | (uvRightBottom & 0xFFFF0000u);
  const uint64_t uvRightTop = (uvRightBottom & 0xFFFF) | (uvLeftTop & 0xFFFF0000u);
  // In this order the strip's two triangles share the edge from left bottom to right top.
  corner(left, top, uvLeftTop);
  corner(left, bottom, uvLeftBottom);
  corner(right, top, uvRightTop);
  corner(right, bottom, uvRightBottom);
}

void Sprite::endQuads(Lumo::RenderState& rs) {
  Psx2::Packet& p = *rs.currentPacket;
  p.gifEnd();
  p.endDirect();
}
