// Small scenes written to the GS register by register, the way a program
// drives it: display set-up, image transfers, every primitive kind.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "console/gs/GsStream.h"
#include "console/gs/Registers.h"

namespace gs::scenes {

constexpr int32_t kOffset = 1024;  // XYOFFSET in pixels

class Writer {
 public:
  explicit Writer(GsRecorder& out) : out_(out) {}

  void reg(uint8_t address, uint64_t value) { out_.writeRegister(address, value); }
  void priv(uint32_t offset, uint64_t value) { out_.writePrivileged(offset, value); }
  void vblank() { out_.vblank(); }

  static uint64_t xyz(double x, double y, uint32_t z) {
    uint64_t px = uint64_t(std::lround((x + kOffset) * 16)) & 0xFFFF;
    uint64_t py = uint64_t(std::lround((y + kOffset) * 16)) & 0xFFFF;
    return px | py << 16 | uint64_t(z) << 32;
  }
  static uint64_t xyzf(double x, double y, uint32_t z, uint8_t f) {
    return (xyz(x, y, z & 0xFFFFFF)) | uint64_t(f) << 56;
  }
  static uint64_t rgbaq(uint32_t r, uint32_t g, uint32_t b, uint32_t a, float q = 1.0f) {
    uint32_t qb;
    std::memcpy(&qb, &q, 4);
    return r | g << 8 | b << 16 | uint64_t(a) << 24 | uint64_t(qb) << 32;
  }
  static uint64_t st(float s, float t) {
    uint32_t sb, tb;
    std::memcpy(&sb, &s, 4);
    std::memcpy(&tb, &t, 4);
    return sb | uint64_t(tb) << 32;
  }
  static uint64_t uv(double u, double v) {
    return (uint64_t(std::lround(u * 16)) & 0x3FFF) | (uint64_t(std::lround(v * 16)) & 0x3FFF) << 16;
  }

  // A host-to-local transfer of w x h pixels of `bits` bits each.
  void upload(uint32_t bp, uint32_t bw, uint32_t psm, uint32_t bits, uint32_t w, uint32_t h,
              const std::vector<uint32_t>& pixels) {
    reg(BITBLTBUF, uint64_t(bp) << 32 | uint64_t(bw) << 48 | uint64_t(psm) << 56);
    reg(TRXPOS, 0);
    reg(TRXREG, uint64_t(w) | uint64_t(h) << 32);
    reg(TRXDIR, 0);
    std::vector<uint64_t> data;
    uint64_t cur = 0;
    int fill = 0;
    for (uint32_t p : pixels) {
      for (uint32_t b = 0; b < bits; ++b) {
        cur |= uint64_t((p >> b) & 1) << fill;
        if (++fill == 64) {
          data.push_back(cur);
          cur = 0;
          fill = 0;
        }
      }
    }
    if (fill) data.push_back(cur);
    out_.writeImage(data.data(), data.size());
  }

  // A display of one 128 x 96 PSMCT32 buffer at page 0 on circuit 1.
  void simpleDisplay() {
    priv(SMODE2, 0);
    priv(PMODE, 1 | 1 << 5 | 0xFF << 8);
    priv(DISPFB1, uint64_t(0) | uint64_t(2) << 9 | uint64_t(PSMCT32) << 15);
    priv(DISPLAY1, uint64_t(0) | uint64_t(127) << 32 | uint64_t(95) << 44);
  }

  void drawingEnvironment(uint32_t framePage = 0) {
    reg(FRAME_1, uint64_t(framePage) | uint64_t(2) << 16 | uint64_t(PSMCT32) << 24);
    reg(ZBUF_1, uint64_t(8) | uint64_t(1) << 24);
    reg(XYOFFSET_1, uint64_t(kOffset * 16) | uint64_t(kOffset * 16) << 32);
    reg(SCISSOR_1, uint64_t(127) << 16 | uint64_t(95) << 48);
    reg(TEST_1, uint64_t(1) << 16 | uint64_t(2) << 17);
    reg(PRMODECONT, 1);
    reg(COLCLAMP, 1);
  }

  void clear(uint32_t r, uint32_t g, uint32_t b) {
    reg(TEST_1, uint64_t(1) << 16 | uint64_t(1) << 17);
    reg(PRIM, kSprite);
    reg(RGBAQ, rgbaq(r, g, b, 0x80));
    reg(XYZ2, xyz(0, 0, 0));
    reg(XYZ2, xyz(128, 96, 0));
    reg(TEST_1, uint64_t(1) << 16 | uint64_t(2) << 17);
  }

 private:
  GsRecorder& out_;
};

// Every primitive kind with Gouraud and flat shading, a PSMT8 texture through a
// CSM1 colour table, blending, fog, ADC vertices and a region-repeat sprite.
inline void primitivesScene(GsRecorder& rec) {
  Writer w(rec);
  w.simpleDisplay();
  w.drawingEnvironment();
  w.clear(20, 30, 60);

  std::vector<uint32_t> indices(32 * 32);
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 32; ++x) indices[y * 32 + x] = ((x / 4) ^ (y / 4)) * 29 + x;
  w.upload(640, 1, PSMT8, 8, 32, 32, indices);
  std::vector<uint32_t> clut(256);
  for (uint32_t p = 0; p < 256; ++p) {
    uint32_t i = (p & 0xE7) | ((p & 0x08) << 1) | ((p & 0x10) >> 1);  // stored order
    clut[p] = ((i * 7) & 255) | ((i * 3) & 255) << 8 | ((255 - i) & 255) << 16 | 0x80u << 24;
  }
  w.upload(700, 1, PSMCT32, 32, 16, 16, clut);
  w.reg(TEX0_1, uint64_t(640) | uint64_t(1) << 14 | uint64_t(PSMT8) << 20 | uint64_t(5) << 26 |
                   uint64_t(5) << 30 | uint64_t(1) << 34 | uint64_t(700) << 37 |
                   uint64_t(PSMCT32) << 51 | uint64_t(1) << 61);
  w.reg(TEX1_1, 1 << 5 | 1 << 6);
  w.reg(CLAMP_1, 0);

  // Gouraud textured strip; its first vertex goes in without a kick.
  w.reg(PRIM, kTriangleStrip | 1 << 3 | 1 << 4 | 1 << 8);
  const double strip[4][2] = {{4, 4}, {60, 8}, {8, 44}, {56, 40}};
  const uint32_t shades[4][3] = {{255, 128, 128}, {128, 255, 128}, {128, 128, 255}, {200, 200, 64}};
  for (int i = 0; i < 4; ++i) {
    w.reg(RGBAQ, Writer::rgbaq(shades[i][0], shades[i][1], shades[i][2], 0x80));
    w.reg(UV, Writer::uv(strip[i][0] * 0.7, strip[i][1] * 0.7));
    w.reg(i == 0 ? XYZ3 : XYZ2, Writer::xyz(strip[i][0], strip[i][1], 1000));
  }
  // Flat blended fan.
  w.reg(ALPHA_1, 0 | 1 << 2 | 0 << 4 | 1 << 6);
  w.reg(PRIM, kTriangleFan | 1 << 6);
  w.reg(RGBAQ, Writer::rgbaq(250, 220, 40, 0x50));
  w.reg(XYZ2, Writer::xyz(90, 30, 2000));
  for (int i = 0; i <= 5; ++i) {
    double a = i * 0.9;
    w.reg(RGBAQ, Writer::rgbaq(250, 80 + 30 * uint32_t(i), 40, 0x50));
    w.reg(XYZ2, Writer::xyz(90 + 28 * std::cos(a), 30 + 24 * std::sin(a), 2000));
  }
  // Fogged Gouraud triangle.
  w.reg(FOGCOL, 0x40A0A0);
  w.reg(PRIM, kTriangle | 1 << 3 | 1 << 5);
  w.reg(RGBAQ, Writer::rgbaq(255, 0, 0, 0x80));
  w.reg(XYZF2, Writer::xyzf(70, 60, 3000, 255));
  w.reg(RGBAQ, Writer::rgbaq(0, 255, 0, 0x80));
  w.reg(XYZF2, Writer::xyzf(124, 64, 3000, 128));
  w.reg(RGBAQ, Writer::rgbaq(0, 0, 255, 0x80));
  w.reg(XYZF2, Writer::xyzf(96, 92, 3000, 0));
  // Region-repeat decal sprite.
  w.reg(CLAMP_1, 3 | 3 << 2 | uint64_t(7) << 4 | uint64_t(8) << 14 | uint64_t(7) << 24 |
                     uint64_t(16) << 34);
  w.reg(TEX0_1, uint64_t(640) | uint64_t(1) << 14 | uint64_t(PSMT8) << 20 | uint64_t(5) << 26 |
                   uint64_t(5) << 30 | uint64_t(1) << 34 | uint64_t(1) << 35 | uint64_t(700) << 37 |
                   uint64_t(PSMCT32) << 51);
  w.reg(TEX1_1, 0);
  w.reg(PRIM, kSprite | 1 << 4 | 1 << 8);
  w.reg(UV, Writer::uv(0, 0));
  w.reg(XYZ2, Writer::xyz(6, 56, 4000));
  w.reg(UV, Writer::uv(40, 30));
  w.reg(XYZ2, Writer::xyz(46, 90, 4000));
  // Gouraud line strip and flat lines, then points.
  w.reg(PRIM, kLineStrip | 1 << 3);
  const double path[5][2] = {{2, 2}, {125, 10}, {100, 50}, {120, 93}, {50, 52}};
  for (int i = 0; i < 5; ++i) {
    w.reg(RGBAQ, Writer::rgbaq(255, 255 - 50 * uint32_t(i), 50 * uint32_t(i), 0x80));
    w.reg(XYZ2, Writer::xyz(path[i][0], path[i][1], 5000));
  }
  w.reg(PRIM, kLine);
  w.reg(RGBAQ, Writer::rgbaq(255, 255, 255, 0x80));
  w.reg(XYZ2, Writer::xyz(64, 0.5, 5000));
  w.reg(XYZ2, Writer::xyz(66, 95.5, 5000));
  w.reg(PRIM, kPoint);
  for (int i = 0; i < 8; ++i) {
    w.reg(RGBAQ, Writer::rgbaq(255, 32 * uint32_t(i), 0, 0x80));
    w.reg(XYZ2, Writer::xyz(4 + 15 * i, 94, 6000));
  }
  w.reg(FINISH, 0);
}

// A receding plane textured with STQ through four mipmap levels, trilinear.
inline void mipmapScene(GsRecorder& rec) {
  Writer w(rec);
  w.simpleDisplay();
  w.drawingEnvironment();
  w.clear(0, 0, 0);
  static const uint32_t kLevelColor[4] = {0x80FF4040, 0x8040FF40, 0x804040FF, 0x80FFFF40};
  static const uint32_t kLevelBlock[4] = {640, 800, 840, 880};
  for (uint32_t l = 0; l < 4; ++l) {
    uint32_t size = 64 >> l;
    std::vector<uint32_t> px(size * size);
    for (uint32_t y = 0; y < size; ++y)
      for (uint32_t x = 0; x < size; ++x)
        px[y * size + x] = ((x / 4 + y / 4) & 1) ? kLevelColor[l] : 0x80202020u;
    w.upload(kLevelBlock[l], 1, PSMCT32, 32, size, size, px);
  }
  w.reg(TEX0_1, uint64_t(640) | uint64_t(1) << 14 | uint64_t(PSMCT32) << 20 | uint64_t(6) << 26 |
                   uint64_t(6) << 30 | uint64_t(1) << 35);
  w.reg(TEX1_1, uint64_t(3) << 2 | 1 << 5 | uint64_t(5) << 6 | uint64_t(0) << 19 |
                   (uint64_t(0xFF0) << 32));  // K = -1
  w.reg(MIPTBP1_1, uint64_t(800) | uint64_t(1) << 14 | uint64_t(840) << 20 | uint64_t(1) << 34 |
                      uint64_t(880) << 40 | uint64_t(1) << 54);
  w.reg(CLAMP_1, 0);
  w.reg(PRIM, kTriangleStrip | 1 << 4);
  // Near edge at the bottom (Q = 1), far edge at the top (Q = 1/8).
  const double xs[4] = {0, 128, 44, 84}, ys[4] = {96, 96, 10, 10};
  const float qs[4] = {1.0f, 1.0f, 0.125f, 0.125f}, ss[4] = {0, 4, 0, 4}, ts[4] = {4, 4, 0, 0};
  for (int i = 0; i < 4; ++i) {
    w.reg(RGBAQ, Writer::rgbaq(128, 128, 128, 0x80, qs[i]));
    w.reg(ST, Writer::st(ss[i] * qs[i], ts[i] * qs[i]));
    w.reg(XYZ2, Writer::xyz(xs[i], ys[i], 100));
  }
}

// Two buffers read by both circuits of an interlaced frame-mode display:
// circuit 2 one pixel right and one line down, merged at half weight over it.
inline void mergeScene(GsRecorder& rec) {
  Writer w(rec);
  w.drawingEnvironment(0);
  w.clear(200, 40, 40);
  w.reg(PRIM, kTriangle | 1 << 3);
  w.reg(RGBAQ, Writer::rgbaq(255, 255, 255, 0x80));
  w.reg(XYZ2, Writer::xyz(10, 4, 10));
  w.reg(RGBAQ, Writer::rgbaq(0, 255, 0, 0x80));
  w.reg(XYZ2, Writer::xyz(120, 20, 10));
  w.reg(RGBAQ, Writer::rgbaq(0, 0, 255, 0x80));
  w.reg(XYZ2, Writer::xyz(40, 44, 10));
  w.drawingEnvironment(16);
  w.clear(30, 30, 200);
  w.reg(PRIM, kSprite);
  w.reg(RGBAQ, Writer::rgbaq(250, 250, 0, 0x80));
  w.reg(XYZ2, Writer::xyz(30, 10, 10));
  w.reg(XYZ2, Writer::xyz(70, 40, 10));
  w.priv(SMODE2, 3);
  w.priv(PMODE, 3 | 1 << 5 | 0x80 << 8);
  w.priv(BGCOLOR, 0x102030);
  // 128 pixels at 4 clocks each, 48 buffer lines shown in both fields.
  w.priv(DISPFB1, uint64_t(0) | uint64_t(2) << 9 | uint64_t(PSMCT32) << 15);
  w.priv(DISPLAY1, uint64_t(8) | uint64_t(3) << 23 | uint64_t(511) << 32 | uint64_t(95) << 44);
  w.priv(DISPFB2, uint64_t(16) | uint64_t(2) << 9 | uint64_t(PSMCT32) << 15 | uint64_t(1) << 43);
  w.priv(DISPLAY2, uint64_t(12) | uint64_t(3) << 23 | uint64_t(511) << 32 | uint64_t(93) << 44);
  w.vblank();
}

// A PSMT4 texture through a CSM2 colour table: a row of 16-bit colours that
// TEXCLUT places at (COU * 16, COV) of a buffer CBW wide. Decoy colours (white)
// stand where a load that ignored the offsets would find its table.
constexpr uint32_t kClutSceneCbp = 600, kClutSceneCou = 2, kClutSceneCov = 5;
inline uint32_t clutSceneColour(uint32_t i) { return (i * 2) | (31 - i * 2) << 5 | 16u << 10 | 1u << 15; }
inline void clutScene(GsRecorder& rec) {
  Writer w(rec);
  w.simpleDisplay();
  w.drawingEnvironment();
  w.clear(20, 30, 60);
  std::vector<uint32_t> table(64 * 8, 0);
  for (uint32_t i = 0; i < 16; ++i) {
    table[i] = 0xFFFF;  // row 0: the decoys
    table[kClutSceneCov * 64 + kClutSceneCou * 16 + i] = clutSceneColour(i);
  }
  w.upload(kClutSceneCbp, 1, PSMCT16, 16, 64, 8, table);
  std::vector<uint32_t> indices(16 * 16);
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) indices[y * 16 + x] = x / 4 + (y / 4) * 4;
  w.upload(640, 1, PSMT4, 4, 16, 16, indices);
  w.reg(TEXCLUT, 1 | kClutSceneCou << 6 | kClutSceneCov << 12);
  // Decal, RGB only, CSM2 (bit 55), loaded now (CLD 1).
  w.reg(TEX0_1, uint64_t(640) | uint64_t(1) << 14 | uint64_t(PSMT4) << 20 | uint64_t(4) << 26 |
                   uint64_t(4) << 30 | uint64_t(1) << 35 | uint64_t(kClutSceneCbp) << 37 |
                   uint64_t(PSMCT16) << 51 | uint64_t(1) << 55 | uint64_t(1) << 61);
  w.reg(TEX1_1, 0);
  w.reg(CLAMP_1, 0);
  w.reg(PRIM, kSprite | 1 << 4 | 1 << 8);
  w.reg(UV, Writer::uv(0, 0));
  w.reg(XYZ2, Writer::xyz(16, 16, 100));
  w.reg(UV, Writer::uv(16, 16));
  w.reg(XYZ2, Writer::xyz(80, 80, 100));
  w.vblank();
}

}  // namespace gs::scenes
