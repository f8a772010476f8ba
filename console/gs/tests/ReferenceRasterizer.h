// A slow, plain rasteriser for checking the real one: every pixel of the
// scissor rectangle is tested on its own, every texel and pixel goes through
// the local memory's readPixel and writePixel.
#pragma once

#include <algorithm>
#include <cstdint>

#include "console/gs/ClutBuffer.h"
#include "console/gs/Interpolation.h"
#include "console/gs/LocalMemory.h"
#include "console/gs/Registers.h"
#include "console/gs/TextureCache.h"

namespace gs::reference {

// Draws triangles, sprites, lines and points into local memory as the image the tests expect. A
// shape sets up its gradients once, walks the scissor with its own coverage test and passes
// covered pixels to one shared routine. That routine textures and fogs the colour, runs the alpha,
// destination alpha and depth tests, then blends and writes. Results go straight to memory, so a
// later primitive sees the earlier ones and the order of calls matters. The palette must be loaded
// before textures that need it are drawn.
struct Fragment {
  int32_t x, y;
};

inline uint32_t channel(uint32_t c, int i) { return (c >> (8 * i)) & 255; }

class Reference {
 public:
  Reference(LocalMemory& mem, const ClutBuffer& clut) : mem_(mem), clut_(clut) {}

  void triangle(const DrawState& st, const Vertex& v0, const Vertex& v1, const Vertex& v2) {
    Gradients gr = triangleGradients(v0, v1, v2, st.prim.gouraud(), v2);
    const Vertex* p[3] = {&v0, &v1, &v2};
    // Twice the signed area, in sixteenths of a pixel squared; the products need 64 bits. Zero
    // means the corners lie on one line, and nothing is drawn.
    int64_t area = int64_t(v1.x - v0.x) * (v2.y - v0.y) - int64_t(v2.x - v0.x) * (v1.y - v0.y);
    if (area == 0) return;
    // Swapping two corners makes the inside of each edge positive for either winding. The
    // gradients above keep the caller's order.
    if (area < 0) std::swap(p[1], p[2]);
    forScissor(st, [&](int32_t x, int32_t y) {
      for (int i = 0; i < 3; ++i) {
        const Vertex& a = *p[i];
        const Vertex& b = *p[(i + 1) % 3];
        int64_t dx = b.x - a.x, dy = b.y - a.y;
        int64_t e = dx * (int64_t(y) * 16 - a.y) - dy * (int64_t(x) * 16 - a.x);
        // The edge value is a whole number, so adding 1 changes the outcome only at 0: a pixel
        // exactly on an edge is kept if that edge is included and dropped otherwise.
        if (e + (edgeIncluded(dx, dy) ? 1 : 0) <= 0) return;
      }
      pixel(st, gr, x, y);
    });
  }

  void sprite(const DrawState& st, const Vertex& v0, const Vertex& v1) {
    Gradients gr = spriteGradients(v0, v1);
    int32_t x0 = std::min(v0.x, v1.x), x1 = std::max(v0.x, v1.x);
    int32_t y0 = std::min(v0.y, v1.y), y1 = std::max(v0.y, v1.y);
    forScissor(st, [&](int32_t x, int32_t y) {
      // The far sides are exclusive: from 16 to 48 sixteenths covers pixels 1 and 2, not 3. Equal
      // corners cover nothing.
      if (x * 16 >= x0 && x * 16 < x1 && y * 16 >= y0 && y * 16 < y1) pixel(st, gr, x, y);
    });
  }

  // A half-open span of 16 sixteenths holds exactly one whole pixel on each axis: x = 20 gives 20
  // to 36, which is pixel 2.
  void point(const DrawState& st, const Vertex& v) {
    Vertex c = v;
    c.x += 16;
    c.y += 16;
    sprite(st, v, c);
  }

  void line(const DrawState& st, const Vertex& v0, const Vertex& v1) {
    int32_t adx = std::abs(v1.x - v0.x), ady = std::abs(v1.y - v0.y);
    if (adx == 0 && ady == 0) return;
    bool xMajor = adx >= ady;
    // The ends are ordered so that the major coordinate rises from a to b, which the range check
    // below relies on.
    bool rev = xMajor ? v1.x < v0.x : v1.y < v0.y;
    const Vertex& a = rev ? v1 : v0;
    const Vertex& b = rev ? v0 : v1;
    Gradients gr = lineGradients(a, b, st.prim.gouraud(), xMajor);
    // A flat line takes the colour of the second vertex as given, so this reads v1 and not b,
    // which is v0 when the line is reversed.
    if (!st.prim.gouraud()) {
      gr.r = Plane{(int64_t(v1.r) << 16) + 32768, 0, 0};
      gr.g = Plane{(int64_t(v1.g) << 16) + 32768, 0, 0};
      gr.b = Plane{(int64_t(v1.b) << 16) + 32768, 0, 0};
      gr.a = Plane{(int64_t(v1.a) << 16) + 32768, 0, 0};
    }
    forScissor(st, [&](int32_t x, int32_t y) {
      int32_t major = xMajor ? x : y, minor = xMajor ? y : x;
      int32_t a0 = xMajor ? a.x : a.y, a1 = xMajor ? b.x : b.y;
      // Both ends round up and the last is left out: 5 to 40 sixteenths gives pixels 1 and 2.
      // Lines that share an end thus don't both draw its pixel.
      if (major < ((a0 + 15) >> 4) || major > ((a1 + 15) >> 4) - 1) return;
      int32_t m = xMajor ? lineMinor(major, a.x, a.y, b.x, b.y) : lineMinor(major, a.y, a.x, b.y, b.x);
      if (m == minor) pixel(st, gr, x, y);
    });
  }

 private:
  template <class F>
  void forScissor(const DrawState& st, F f) {
    // Both scissor bounds are inclusive.
    for (int32_t y = int32_t(st.scissor.y0()); y <= int32_t(st.scissor.y1()); ++y)
      for (int32_t x = int32_t(st.scissor.x0()); x <= int32_t(st.scissor.x1()); ++x) f(x, y);
  }

  uint32_t texel(const DrawState& st, uint32_t level, int32_t x, int32_t y) {
    uint32_t bp, bw;
    levelBuffer(st, level, bp, bw);
    int32_t w = levelSize(logWidth(st.tex0), level), h = levelSize(logHeight(st.tex0), level);
    // The region limits are in texels of level 0, so they shrink with the level: 48 becomes 12 at
    // level 2.
    x = wrapCoordinate(x, st.clamp.wms(), w, int32_t(st.clamp.minu() >> level), int32_t(st.clamp.maxu() >> level));
    y = wrapCoordinate(y, st.clamp.wmt(), h, int32_t(st.clamp.minv() >> level), int32_t(st.clamp.maxv() >> level));
    return TextureCache::fetch(mem_, clut_, st, bp, bw, x, y);
  }

  uint32_t levelSample(const DrawState& st, uint32_t level, int32_t u, int32_t v, bool linear) {
    u >>= level;
    v >>= level;
    if (!linear) return texel(st, level, u >> 4, v >> 4);
    // Half a texel back, so that a texel's centre returns that texel alone: u = 24 becomes 16,
    // texel 1 with fraction 0. Near the left edge x can become -1, which the wrapping in texel
    // resolves.
    u -= 8;
    v -= 8;
    int32_t x = u >> 4, y = v >> 4, fu = u & 15, fv = v & 15;
    uint32_t c[4] = {texel(st, level, x, y), texel(st, level, x + 1, y), texel(st, level, x, y + 1),
                     texel(st, level, x + 1, y + 1)};
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
      // The four weights sum to 256, so the shift by 8 brings the sum back to at most 255 and no
      // channel spills into the next.
      uint32_t s = channel(c[0], i) * uint32_t((16 - fu) * (16 - fv)) +
                   channel(c[1], i) * uint32_t(fu * (16 - fv)) +
                   channel(c[2], i) * uint32_t((16 - fu) * fv) + channel(c[3], i) * uint32_t(fu * fv);
      out |= (s >> 8) << (8 * i);
    }
    return out;
  }

  uint32_t sample(const DrawState& st, int32_t u, int32_t v, float q) {
    MipChoice m;
    if (lodMatters(st.tex1)) {
      m = chooseMip(st.tex1, levelOfDetail(st.tex1, st.prim.uvCoordinates() ? 1.0f : q));
    } else {
      // Modes 1, 4 and 5 filter linearly; values above 5 count as 0, which is nearest.
      uint32_t mode = st.tex1.mmin() > 5 ? 0 : st.tex1.mmin();
      m.linear = mode == 1 || mode == 4 || mode == 5;
    }
    uint32_t c0 = levelSample(st, m.level0, u, v, m.linear);
    // The mix counts sixteenths of the second level: 4 means 12 parts of the first and 4 of the
    // second.
    if (m.mix == 0 || m.level0 == m.level1) return c0;
    uint32_t c1 = levelSample(st, m.level1, u, v, m.linear);
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i)
      out |= ((channel(c0, i) * (16 - m.mix) + channel(c1, i) * m.mix) >> 4) << (8 * i);
    return out;
  }

  // A return before the writes at the end leaves both colour and depth untouched.
  void pixel(const DrawState& st, const Gradients& gr, int32_t x, int32_t y) {
    int32_t ax = gr.ax, ay = gr.ay;
    uint32_t c[4] = {planeValue(gr.r.at(x, y, ax, ay), 255), planeValue(gr.g.at(x, y, ax, ay), 255),
                     planeValue(gr.b.at(x, y, ax, ay), 255), planeValue(gr.a.at(x, y, ax, ay), 255)};
    Frame fr = st.frame;
    uint32_t fmt = fr.psm() & 0xF;
    // Only the low four bits of the format decide here; other layouts draw nothing, not even
    // depth.
    if (fmt != 0 && fmt != 1 && fmt != 2 && fmt != 0xA) return;
    uint32_t zpsm = st.zbuf.psm();
    if (zpsm != PSMZ32 && zpsm != PSMZ24 && zpsm != PSMZ16 && zpsm != PSMZ16S) zpsm = PSMZ32;
    uint32_t zmax = zpsm == PSMZ32 ? 0xFFFFFFFFu : zpsm == PSMZ24 ? 0xFFFFFFu : 0xFFFFu;

    if (st.prim.textured()) {
      int32_t u, v;
      float q = 1.0f;
      if (st.prim.uvCoordinates()) {
        u = planeSigned(gr.u.at(x, y, ax, ay));
        v = planeSigned(gr.v.at(x, y, ax, ay));
      } else {
        q = gr.q.at(x, y, ax, ay);
        u = stToFixed(gr.s.at(x, y, ax, ay), q, logWidth(st.tex0));
        v = stToFixed(gr.t.at(x, y, ax, ay), q, logHeight(st.tex0));
      }
      uint32_t t = sample(st, u, v, q);
      uint32_t ta = channel(t, 3);
      uint32_t af = c[3];
      for (int i = 0; i < 3; ++i) {
        uint32_t tc = channel(t, i);
        // 128 stands for one: a colour of 128 leaves a texel of 200 unchanged, while 255 gives
        // 398, cut to 255 below.
        uint32_t mod = (c[i] * tc) >> 7;
        switch (st.tex0.tfx()) {
          case 0: c[i] = std::min(mod, 255u); break;
          case 1: c[i] = tc; break;
          default: c[i] = std::min(mod + af, 255u); break;
        }
      }
      // Without this bit the alpha stays the interpolated one, whatever the texture holds.
      if (st.tex0.tcc()) {
        switch (st.tex0.tfx()) {
          case 0: c[3] = std::min((af * ta) >> 7, 255u); break;
          case 2: c[3] = std::min(ta + af, 255u); break;
          default: c[3] = ta; break;
        }
      }
    }
    if (st.prim.fogged()) {
      uint32_t f = planeValue(gr.f.at(x, y, ax, ay), 255);
      // The weights sum to 255 but the shift divides by 256, so even at f = 255 a channel of 255
      // becomes 254.
      for (int i = 0; i < 3; ++i) c[i] = (f * c[i] + (255 - f) * channel(st.fogcol, i)) >> 8;
    }

    bool fbWrite = true, zWrite = st.test.zte() && !st.zbuf.zmsk(), alphaOnlyKept = false;
    if (st.test.ate()) {
      uint32_t a = c[3], ref = st.test.aref();
      bool pass[8] = {false, true, a < ref, a <= ref, a == ref, a >= ref, a > ref, a != ref};
      if (!pass[st.test.atst()]) {
        // A failed alpha test need not drop the pixel: 1 writes colour and alpha only, 2 depth
        // only, and 3 colour only, keeping the stored alpha and depth.
        switch (st.test.afail()) {
          case 0: return;
          case 1: zWrite = false; break;
          case 2: fbWrite = false; break;
          default: zWrite = false; alphaOnlyKept = true; break;
        }
      }
    }
    uint32_t fbp = fr.fbp() * 32, fbw = fr.fbw();
    uint32_t dst = mem_.readPixel(Psm(fr.psm()), fbp, fbw, uint32_t(x), uint32_t(y));
    bool sixteen = fmt == 2 || fmt == 0xA;
    // Format 1 has no stored alpha to test, so it skips this check.
    if (st.test.date() && fmt != 1) {
      uint32_t bit = sixteen ? (dst >> 15) & 1 : dst >> 31;
      if (bit != st.test.datm()) return;
    }
    uint32_t zs = planeValue(gr.z.at(x, y, ax, ay), zmax);
    if (st.test.zte()) {
      uint32_t zd = mem_.readPixel(Psm(zpsm), st.zbuf.zbp() * 32, fbw, uint32_t(x), uint32_t(y));
      // Comparisons are unsigned; equal depths pass test 2 and fail test 3.
      switch (st.test.ztst()) {
        case 0: return;
        case 2: if (zs < zd) return; break;
        case 3: if (zs <= zd) return; break;
        default: break;
      }
    }
    if (fbWrite) {
      uint32_t d[4];
      if (sixteen) {
        d[0] = (dst & 31) << 3; d[1] = ((dst >> 5) & 31) << 3; d[2] = ((dst >> 10) & 31) << 3;
        d[3] = (dst >> 15) ? 0x80 : 0;
      } else {
        for (int i = 0; i < 4; ++i) d[i] = channel(dst, i);
        // Alpha missing from the buffer reads as 0x80, which is one in the blend's division by
        // 128.
        if (fmt == 1) d[3] = 0x80;
      }
      int32_t out[3] = {int32_t(c[0]), int32_t(c[1]), int32_t(c[2])};
      if (st.prim.blended() && !(st.pabe && c[3] < 0x80)) {
        Alpha al = st.alpha;
        int32_t cc = al.c() == 0 ? int32_t(c[3]) : al.c() == 1 ? int32_t(d[3]) : int32_t(al.fix());
        for (int i = 0; i < 3; ++i) {
          int32_t opt[4] = {int32_t(c[i]), int32_t(d[i]), 0, 0};
          // With a source of 200 over 100, selectors 0, 1 and 1 for a, b and d, and a factor of
          // 64, the result is ((200 - 100) * 64 >> 7) + 100 = 150. It may leave 0 to 255 until the
          // next loop.
          out[i] = (((opt[al.a()] - opt[al.b()]) * cc) >> 7) + opt[al.d()];
        }
      }
      for (int i = 0; i < 3; ++i) {
        if (st.dthe && sixteen) out[i] += st.dither(uint32_t(x), uint32_t(y));
        // Dither is added first, so its overflow is also clamped, or wrapped: 260 gives 255 or 4.
        out[i] = st.colclamp ? std::clamp(out[i], 0, 255) : (out[i] & 255);
      }
      // The forced bit comes after the tests and the blend, which therefore use the alpha without
      // it.
      uint32_t a = c[3] | (st.fba ? 0x80 : 0);
      uint32_t mask = fr.fbmsk() | (alphaOnlyKept ? 0xFF000000u : 0);
      uint32_t value;
      if (sixteen) {
        uint32_t full = uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16 | a << 24;
        // 16-bit pixels keep the top bits of each channel; the mask the same way.
        auto pack = [](uint32_t v) {
          return ((v >> 3) & 31) | ((v >> 11) & 31) << 5 | ((v >> 19) & 31) << 10 | ((v >> 31) & 1) << 15;
        };
        // Set mask bits keep the old pixel. Packing drops the low three mask bits of a channel, so
        // a mask of 7 there protects nothing.
        value = (dst & pack(mask)) | (pack(full) & ~pack(mask));
      } else {
        uint32_t full = uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16 | a << 24;
        value = (dst & mask) | (full & ~mask);
      }
      mem_.writePixel(Psm(fr.psm()), fbp, fbw, uint32_t(x), uint32_t(y), value);
    }
    // Depth is written apart from colour, so it still lands when the alpha test has turned off
    // only the frame write.
    if (zWrite) mem_.writePixel(Psm(zpsm), st.zbuf.zbp() * 32, fbw, uint32_t(x), uint32_t(y), zs);
  }

  // Both are borrowed and must outlive this object.
  LocalMemory& mem_;
  const ClutBuffer& clut_;
};

}  // namespace gs::reference
