// The scalar span loops, specialised by the flags of a state, and the tables
// of a family's entries. Included by the files that compile a family.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "console/gs/RasterJob.h"
#include "console/gs/TexelFormat.h"

namespace gs::raster {

// Draws the rows of a primitive into local memory one pixel at a time: interpolate, test depth,
// texture, blend, store. familyKernels() gives a pair of functions for one combination of flags;
// the drawing one walks a band's rows through bandRows() and hands each to spanVariant(), which
// runs fastSpan(), or span() for general states. The job is read and never changed here, so local
// memory is the one thing the loops write. Depth is tested before texturing because a pixel that
// fails writes nothing.
inline uint32_t load32(const uint8_t* m, uint32_t a) {
  uint32_t v;
  std::memcpy(&v, m + a, 4);
  return v;
}
inline void store32(uint8_t* m, uint32_t a, uint32_t v) { std::memcpy(m + a, &v, 4); }
inline uint32_t load16(const uint8_t* m, uint32_t a) {
  uint16_t v;
  std::memcpy(&v, m + a, 2);
  return v;
}
// Keeps the low 16 bits without clamping, so a depth must already be within range.
inline void store16(uint8_t* m, uint32_t a, uint32_t v) {
  uint16_t h = uint16_t(v);
  std::memcpy(m + a, &h, 2);
}

inline uint32_t clamp255(int32_t v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// fu and fv are sixteenths, 0 to 15. The four weights sum to 256, so the shift by 8 restores the
// scale and no channel can spill into the next. With fu = 8, fv = 0 and channels 100 and 200, the
// weights are 128 and 128 and the result is 150.
inline uint32_t bilinear(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t fu, uint32_t fv) {
  uint32_t w00 = (16 - fu) * (16 - fv), w10 = fu * (16 - fv), w01 = (16 - fu) * fv, w11 = fu * fv;
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    uint32_t c = (((c00 >> sh) & 255) * w00 + ((c10 >> sh) & 255) * w10 +
                  ((c01 >> sh) & 255) * w01 + ((c11 >> sh) & 255) * w11) >> 8;
    out |= c << sh;
  }
  return out;
}

// The index is not checked, so wrapCoordinate() has to bring both coordinates inside the level.
// The clamp registers describe level 0, hence the shift of their limits by `level`.
inline uint32_t texel(const Job& j, uint32_t level, int32_t x, int32_t y) {
  const DrawState& st = j.st;
  const TextureLevel& l = j.levels[level];
  int32_t lo = int32_t(st.clamp.minu() >> level), hi = int32_t(st.clamp.maxu() >> level);
  int32_t tx = wrapCoordinate(x, st.clamp.wms(), l.width, lo, hi);
  lo = int32_t(st.clamp.minv() >> level);
  hi = int32_t(st.clamp.maxv() >> level);
  int32_t ty = wrapCoordinate(y, st.clamp.wmt(), l.height, lo, hi);
  return l.texels[ty * l.width + tx];
}

// u and v are level 0 texels with 4 fractional bits, and the shift by `level` rescales them to the
// smaller image.
inline uint32_t filtered(const Job& j, uint32_t level, int32_t u, int32_t v, bool linear) {
  u >>= level;
  v >>= level;
  if (!linear) return texel(j, level, u >> 4, v >> 4);
  // Texel centres lie at one half, so half a texel is taken off before splitting into index and
  // fraction. u = 40 (2.5) becomes 32: texel 2 alone. u = 4 becomes -4: the arithmetic shift gives
  // texel -1 and the fraction is 12, so texel 0 weighs 12/16 and the wrapped neighbour 4/16.
  u -= 8;
  v -= 8;
  int32_t x = u >> 4, y = v >> 4;
  return bilinear(texel(j, level, x, y), texel(j, level, x + 1, y), texel(j, level, x, y + 1),
                  texel(j, level, x + 1, y + 1), uint32_t(u & 15), uint32_t(v & 15));
}

// Without j.lod, level 0 is read with the magnifying filter. Otherwise the level follows from q,
// for which UV coordinates use 1 as they carry none.
inline uint32_t sample(const Job& j, int32_t u, int32_t v, float q) {
  if (!j.lod) return filtered(j, 0, u, v, j.magLinear);
  MipChoice m = chooseMip(j.st.tex1, levelOfDetail(j.st.tex1, j.uv ? 1.0f : q));
  uint32_t c0 = filtered(j, m.level0, u, v, m.linear);
  // Skips the second fetch when it could not change the result.
  if (m.mix == 0 || m.level1 == m.level0) return c0;
  uint32_t c1 = filtered(j, m.level1, u, v, m.linear);
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    // `mix` is the share of the second level in sixteenths: with 4, channels 100 and 180 give (100
    // * 12 + 180 * 4) >> 4 = 120.
    uint32_t c = (((c0 >> sh) & 255) * (16 - m.mix) + ((c1 >> sh) & 255) * m.mix) >> 4;
    out |= c << sh;
  }
  return out;
}

inline bool alphaPasses(uint32_t method, uint32_t a, uint32_t ref) {
  switch (method) {
    case 0: return false;
    case 1: return true;
    case 2: return a < ref;
    case 3: return a <= ref;
    case 4: return a == ref;
    case 5: return a >= ref;
    case 6: return a > ref;
    // The method is a three-bit field, so this is 7.
    default: return a != ref;
  }
}

// The general loop. After shading come fog, alpha test, destination alpha test, blend, dither,
// clamp and mask, and their order affects the result. Each test that drops a pixel does so before
// either buffer is stored to. With kGeneral the switches below are read from the job at run time,
// otherwise they are fixed by F.
template <unsigned F>
void span(const Job& j, int32_t y, int32_t xa, int32_t xb) {
  constexpr bool general = F & kGeneral;
  const bool tex = general ? j.tex : bool(F & kTex);
  const bool blend = general ? j.blend : bool(F & kBlend);
  const bool zTest = general ? j.zTest : bool(F & kZTest);
  const bool zWrite = general ? j.zWriteAllowed : bool(F & kZWrite);
  const DrawState& st = j.st;
  const Gradients& g = j.gr;
  uint8_t* mem = j.mem;

  int32_t ax = g.ax, ay = g.ay;
  int64_t r = g.r.at(xa, y, ax, ay), gg = g.g.at(xa, y, ax, ay), b = g.b.at(xa, y, ax, ay),
          a = g.a.at(xa, y, ax, ay), f = g.f.at(xa, y, ax, ay), z = g.z.at(xa, y, ax, ay),
          u = g.u.at(xa, y, ax, ay), v = g.v.at(xa, y, ax, ay);
  // S, T and Q are floats, so they are worked out afresh from the row's base for each pixel.
  // Adding a step per pixel would pile up rounding and make a pixel depend on where its span
  // began; the integer planes above can be stepped exactly.
  float sRow = g.s.rowBase(y, ay), tRow = g.t.rowBase(y, ay), qRow = g.q.rowBase(y, ay);
  const uint16_t* fbRow = j.fb.row(y);
  uint32_t fbBase = j.fb.rowBase(y);
  const uint16_t* zRow = j.zb.row(y);
  uint32_t zBase = j.zb.rowBase(y);
  const uint32_t tfx = st.tex0.tfx();
  const bool tcc = st.tex0.tcc();
  const Alpha al = st.alpha;

  // The steps sit in the loop header so that a `continue` still advances every plane; moved to the
  // end of the body, they would be missed by rejected pixels.
  for (int32_t x = xa; x <= xb; ++x, r += g.r.dx, gg += g.g.dx, b += g.b.dx, a += g.a.dx,
               f += g.f.dx, z += g.z.dx, u += g.u.dx, v += g.v.dx) {
    uint32_t zs = planeValue(z, j.zMax);
    uint32_t za = 0;
    if (zTest || zWrite) za = BufferAddress::at(zBase, zRow, x);
    if (zTest) {
      // A Z24 word carries a top byte that is not depth and must stay out of the comparison.
      uint32_t zd = j.zPsm == PSMZ32 ? load32(mem, za)
                    : j.zPsm == PSMZ24 ? load32(mem, za) & 0xFFFFFF
                                       : load16(mem, za);
      if (st.test.ztst() == 2 ? zs < zd : zs <= zd) continue;
    }
    uint32_t cr = planeValue(r, 255), cg = planeValue(gg, 255), cb = planeValue(b, 255),
             ca = planeValue(a, 255);
    float q = 1.0f;
    if (tex) {
      int32_t tu, tv;
      if (j.uv) {
        tu = planeSigned(u);
        tv = planeSigned(v);
      } else {
        float dx = float(x - ax);
        q = qRow + g.q.dx * dx;
        tu = stToFixed(sRow + g.s.dx * dx, q, j.logW);
        tv = stToFixed(tRow + g.t.dx * dx, q, j.logH);
      }
      uint32_t t;
      if constexpr (general) {
        t = sample(j, tu, tv, q);
      } else if constexpr (F & kLinear) {
        t = filtered(j, 0, tu, tv, true);
      } else {
        t = texel(j, 0, tu >> 4, tv >> 4);
      }
      uint32_t tr = t & 255, tg = (t >> 8) & 255, tb = (t >> 16) & 255, ta = t >> 24;
      // 128 stands for one in these products: a colour of 200 stays 200 under a texel of 128, but
      // under 255 it reaches 398 and is capped at 255.
      switch (tfx) {
        case 0:
          cr = (cr * tr) >> 7; cg = (cg * tg) >> 7; cb = (cb * tb) >> 7;
          if (cr > 255) cr = 255;
          if (cg > 255) cg = 255;
          if (cb > 255) cb = 255;
          if (tcc) { ca = (ca * ta) >> 7; if (ca > 255) ca = 255; }
          break;
        case 1:
          cr = tr; cg = tg; cb = tb;
          if (tcc) ca = ta;
          break;
        default: {
          // The interpolated alpha is added to each colour, so this has to come before the next
          // lines replace ca.
          uint32_t hr = ((cr * tr) >> 7) + ca, hg = ((cg * tg) >> 7) + ca, hb = ((cb * tb) >> 7) + ca;
          cr = hr > 255 ? 255 : hr; cg = hg > 255 ? 255 : hg; cb = hb > 255 ? 255 : hb;
          if (tcc) ca = tfx == 2 ? (ta + ca > 255 ? 255 : ta + ca) : ta;
          break;
        }
      }
    }

    bool writeZ = zWrite, writeFb = true;
    uint32_t mask = 0;
    if constexpr (general) {
      if (st.prim.fogged()) {
        // Fog mixes by fv out of 255 and leaves alpha alone. With fv = 128, colour 200 and fog 40,
        // (25600 + 5080) >> 8 gives 119.
        uint32_t fv = planeValue(f, 255);
        cr = (fv * cr + (255 - fv) * (st.fogcol & 255)) >> 8;
        cg = (fv * cg + (255 - fv) * ((st.fogcol >> 8) & 255)) >> 8;
        cb = (fv * cb + (255 - fv) * ((st.fogcol >> 16) & 255)) >> 8;
      }
      // Tests alpha as texturing left it, before fba is applied.
      if (st.test.ate() && !alphaPasses(st.test.atst(), ca, st.test.aref())) {
        switch (st.test.afail()) {
          case 0: continue;
          case 1: writeZ = false; break;
          case 2: writeFb = false; break;
          // Masks the alpha byte, so the frame keeps its own alpha; in a 16-bit frame bit 31 of
          // the mask becomes bit 15.
          default: writeZ = false; mask = 0xFF000000; break;
        }
      }
      mask |= st.frame.fbmsk();
    }

    uint32_t fa = BufferAddress::at(fbBase, fbRow, x);
    if constexpr (general) {
      bool sixteen = j.fbFormat == 0x2 || j.fbFormat == 0xA;
      uint32_t dst = sixteen ? load16(mem, fa) : load32(mem, fa);
      // Format 0x1 has no alpha in its frame, so there is nothing to test.
      if (st.test.date() && j.fbFormat != 0x1) {
        uint32_t bit = sixteen ? (dst >> 15) & 1 : dst >> 31;
        if (bit != st.test.datm()) continue;
      }
      if (writeFb) {
        uint32_t dr, dg, db, da;
        if (sixteen) {
          // Five-bit channels are widened with zeros below, so 31 becomes 248, and the single
          // alpha bit becomes 0x80 or 0.
          dr = (dst & 0x1F) << 3; dg = ((dst >> 5) & 0x1F) << 3; db = ((dst >> 10) & 0x1F) << 3;
          da = (dst & 0x8000) ? 0x80 : 0;
        } else {
          dr = dst & 255; dg = (dst >> 8) & 255; db = (dst >> 16) & 255;
          da = j.fbFormat == 0x1 ? 0x80 : dst >> 24;
        }
        int32_t orr = int32_t(cr), og = int32_t(cg), ob = int32_t(cb);
        if (blend && !(st.pabe && ca < 0x80)) {
          auto pick = [&](uint32_t sel, int32_t s, int32_t d) { return sel == 0 ? s : sel == 1 ? d : 0; };
          int32_t c = al.c() == 0 ? int32_t(ca) : al.c() == 1 ? int32_t(da) : int32_t(al.fix());
          // The difference may be negative, so the arithmetic is signed and the clamp waits until
          // after D is added. For A = source 50, B = D = frame 100 and C = 64: (-50 * 64) >> 7 =
          // -25, giving 75.
          orr = (((pick(al.a(), int32_t(cr), int32_t(dr)) - pick(al.b(), int32_t(cr), int32_t(dr))) * c) >> 7) + pick(al.d(), int32_t(cr), int32_t(dr));
          og = (((pick(al.a(), int32_t(cg), int32_t(dg)) - pick(al.b(), int32_t(cg), int32_t(dg))) * c) >> 7) + pick(al.d(), int32_t(cg), int32_t(dg));
          ob = (((pick(al.a(), int32_t(cb), int32_t(db)) - pick(al.b(), int32_t(cb), int32_t(db))) * c) >> 7) + pick(al.d(), int32_t(cb), int32_t(db));
        }
        // Added before clamping, so that an offset cannot wrap a channel past 255 or below 0 while
        // colclamp is on.
        if (st.dthe && sixteen) {
          int32_t d = st.dither(uint32_t(x), uint32_t(y));
          orr += d; og += d; ob += d;
        }
        uint32_t fr, fg, fbl;
        if (st.colclamp) {
          fr = clamp255(orr); fg = clamp255(og); fbl = clamp255(ob);
        } else {
          // Keeps the low eight bits: 260 becomes 4.
          fr = uint32_t(orr) & 255; fg = uint32_t(og) & 255; fbl = uint32_t(ob) & 255;
        }
        uint32_t oa = ca | (st.fba ? 0x80 : 0);
        if (sixteen) {
          uint32_t px = fr >> 3 | (fg >> 3) << 5 | (fbl >> 3) << 10 | (oa >> 7) << 15;
          // The mask is packed like the pixel, from the top five bits of each colour byte and the
          // top bit of alpha, so each mask bit guards the bit it lands on.
          uint32_t m16 = ((mask >> 3) & 0x1F) | ((mask >> 6) & 0x3E0) | ((mask >> 9) & 0x7C00) |
                         ((mask >> 16) & 0x8000);
          store16(mem, fa, (dst & m16) | (px & ~m16));
        } else {
          // The top byte is not part of this format and stays as memory has it.
          if (j.fbFormat == 0x1) mask |= 0xFF000000;
          uint32_t px = fr | fg << 8 | fbl << 16 | oa << 24;
          store32(mem, fa, (dst & mask) | (px & ~mask));
        }
      }
    } else {
      if (blend) {
        uint32_t dst = load32(mem, fa);
        int32_t s[3] = {int32_t(cr), int32_t(cg), int32_t(cb)};
        int32_t d[3] = {int32_t(dst & 255), int32_t((dst >> 8) & 255), int32_t((dst >> 16) & 255)};
        int32_t c = al.c() == 0 ? int32_t(ca) : al.c() == 1 ? int32_t(dst >> 24) : int32_t(al.fix());
        uint32_t sa = al.a(), sb = al.b(), sd = al.d();
        uint32_t o[3];
        for (int k = 0; k < 3; ++k) {
          int32_t A = sa == 0 ? s[k] : sa == 1 ? d[k] : 0;
          int32_t B = sb == 0 ? s[k] : sb == 1 ? d[k] : 0;
          int32_t D = sd == 0 ? s[k] : sd == 1 ? d[k] : 0;
          o[k] = clamp255((((A - B) * c) >> 7) + D);
        }
        store32(mem, fa, o[0] | o[1] << 8 | o[2] << 16 | ca << 24);
      } else {
        store32(mem, fa, cr | cg << 8 | cb << 16 | ca << 24);
      }
    }
    if (writeZ) {
      if (j.zPsm == PSMZ32) store32(mem, za, zs);
      else if (j.zPsm == PSMZ24) store32(mem, za, (load32(mem, za) & 0xFF000000) | zs);
      else store16(mem, za, zs);
    }
  }
}

// The span loop of the common states: PSMCT32 frame without masks, no alpha or
// destination alpha test, no fog, level 0 of the texture. Everything it reads
// is copied into locals first, since stores into local memory could alias it.
template <unsigned F>
void fastSpan(const Job& j, int32_t y, int32_t xa, int32_t xb) {
  // These are compile-time constants, so the branches on them vanish from the loop.
  constexpr bool tex = F & kTex, blend = F & kBlend, zTest = F & kZTest, zWrite = F & kZWrite;
  constexpr bool linear = F & kLinear, repeat = F & kRepeat, mix = F & kMix;
  const DrawState& st = j.st;
  const Gradients& g = j.gr;
  const int32_t ax = g.ax, ay = g.ay;
  int64_t r = g.r.at(xa, y, ax, ay), gg = g.g.at(xa, y, ax, ay), b = g.b.at(xa, y, ax, ay),
          a = g.a.at(xa, y, ax, ay), z = g.z.at(xa, y, ax, ay), u = g.u.at(xa, y, ax, ay),
          v = g.v.at(xa, y, ax, ay);
  const int64_t drx = g.r.dx, dgx = g.g.dx, dbx = g.b.dx, dax = g.a.dx, dzx = g.z.dx, dux = g.u.dx,
                dvx = g.v.dx;
  const float sRow = g.s.rowBase(y, ay), tRow = g.t.rowBase(y, ay), qRow = g.q.rowBase(y, ay);
  const float dsx = g.s.dx, dtx = g.t.dx, dqx = g.q.dx;
  const uint16_t* const fbRow = j.fb.row(y);
  const uint32_t fbBase = j.fb.rowBase(y);
  const uint16_t* const zRow = j.zb.row(y);
  const uint32_t zBase = j.zb.rowBase(y);
  uint8_t* const mem = j.mem;
  const bool z16 = j.zPsm == PSMZ16 || j.zPsm == PSMZ16S;
  // Z24 alone shares its word with other data: the read mask hides the top byte from the test, and
  // zKeep puts it back on writing.
  const uint32_t zReadMask = j.zPsm == PSMZ24 ? 0xFFFFFFu : 0xFFFFFFFFu;
  const uint32_t zKeep = j.zPsm == PSMZ24 ? 0xFF000000u : 0;
  const int64_t zMax = j.zMax;
  // Anything but 3 is taken as greater-or-equal, so kZTest fits just the comparisons 2 and 3.
  const bool greater = st.test.ztst() == 3;
  const uint32_t* const texels = j.levels[0].texels;
  const int32_t tw = j.levels[0].width, th = j.levels[0].height;
  const uint32_t wms = st.clamp.wms(), wmt = st.clamp.wmt();
  const int32_t minu = int32_t(st.clamp.minu()), maxu = int32_t(st.clamp.maxu());
  const int32_t minv = int32_t(st.clamp.minv()), maxv = int32_t(st.clamp.maxv());
  const bool uv = j.uv;
  const uint32_t logW = j.logW, logH = j.logH;
  const uint32_t tfx = st.tex0.tfx();
  const bool tcc = st.tex0.tcc();
  const Alpha al = st.alpha;
  // Selectors become factors of 0 or 1, so the blend needs no branch per pixel. A selector of 2 or
  // more leaves both factors at 0, and that term is zero.
  const int32_t aS = al.a() == 0, aD = al.a() == 1, bS = al.b() == 0, bD = al.b() == 1;
  const int32_t dS = al.d() == 0, dD = al.d() == 1;
  const uint32_t cSel = al.c();
  const int32_t fix = int32_t(al.fix());

  auto fetch = [&](int32_t x, int32_t yy) {
    // The masks need width and height to be powers of two. They also wrap negative coordinates: -1
    // & 63 is 63.
    if constexpr (repeat) return texels[(yy & (th - 1)) * tw + (x & (tw - 1))];
    return texels[wrapCoordinate(yy, wmt, th, minv, maxv) * tw + wrapCoordinate(x, wms, tw, minu, maxu)];
  };

  for (int32_t x = xa; x <= xb;
       ++x, r += drx, gg += dgx, b += dbx, a += dax, z += dzx, u += dux, v += dvx) {
    // Depth has 16 fractional bits: 0x28000 is cut to 2. It is clamped while still 64 bits wide,
    // since narrowing first would wrap a value beyond the range.
    int64_t zc = z >> 16;
    uint32_t zs = uint32_t(zc < 0 ? 0 : zc > zMax ? zMax : zc);
    uint32_t za = 0, zd = 0;
    if (zTest || zWrite) za = BufferAddress::at(zBase, zRow, x);
    if (zTest) {
      zd = z16 ? load16(mem, za) : load32(mem, za) & zReadMask;
      if (greater ? zs <= zd : zs < zd) continue;
    }
    uint32_t cr = planeValue(r, 255), cg = planeValue(gg, 255), cb = planeValue(b, 255),
             ca = planeValue(a, 255);
    if constexpr (tex) {
      int32_t tu, tv;
      if (uv) {
        tu = planeSigned(u);
        tv = planeSigned(v);
      } else {
        float dx = float(x - ax);
        float q = qRow + dqx * dx;
        tu = stToFixed(sRow + dsx * dx, q, logW);
        tv = stToFixed(tRow + dtx * dx, q, logH);
      }
      uint32_t t;
      if constexpr (linear) {
        int32_t uu = tu - 8, vv = tv - 8;
        int32_t x0 = uu >> 4, y0 = vv >> 4;
        t = bilinear(fetch(x0, y0), fetch(x0 + 1, y0), fetch(x0, y0 + 1), fetch(x0 + 1, y0 + 1),
                     uint32_t(uu & 15), uint32_t(vv & 15));
      } else {
        t = fetch(tu >> 4, tv >> 4);
      }
      uint32_t tr = t & 255, tg = (t >> 8) & 255, tb = (t >> 16) & 255, ta = t >> 24;
      if (tfx == 0) {
        cr = std::min((cr * tr) >> 7, 255u);
        cg = std::min((cg * tg) >> 7, 255u);
        cb = std::min((cb * tb) >> 7, 255u);
        if (tcc) ca = std::min((ca * ta) >> 7, 255u);
      } else if (tfx == 1) {
        cr = tr; cg = tg; cb = tb;
        if (tcc) ca = ta;
      } else {
        cr = std::min(((cr * tr) >> 7) + ca, 255u);
        cg = std::min(((cg * tg) >> 7) + ca, 255u);
        cb = std::min(((cb * tb) >> 7) + ca, 255u);
        if (tcc) ca = tfx == 2 ? std::min(ta + ca, 255u) : ta;
      }
    }
    uint32_t fa = BufferAddress::at(fbBase, fbRow, x);
    if constexpr (blend) {
      uint32_t dst = load32(mem, fa);
      int32_t dr = int32_t(dst & 255), dg = int32_t((dst >> 8) & 255), db = int32_t((dst >> 16) & 255);
      int32_t c = cSel == 0 ? int32_t(ca) : cSel == 1 ? int32_t(dst >> 24) : fix;
      int32_t sr = int32_t(cr), sg = int32_t(cg), sb = int32_t(cb);
      uint32_t orr, og, ob;
      // Here A is source, B and D are frame, whatever the registers say, so kMix must not be set
      // for other selectors.
      if constexpr (mix) {
        orr = clamp255((((sr - dr) * c) >> 7) + dr);
        og = clamp255((((sg - dg) * c) >> 7) + dg);
        ob = clamp255((((sb - db) * c) >> 7) + db);
      } else {
        orr = clamp255((((aS * sr + aD * dr) - (bS * sr + bD * dr)) * c >> 7) + dS * sr + dD * dr);
        og = clamp255((((aS * sg + aD * dg) - (bS * sg + bD * dg)) * c >> 7) + dS * sg + dD * dg);
        ob = clamp255((((aS * sb + aD * db) - (bS * sb + bD * db)) * c >> 7) + dS * sb + dD * db);
      }
      // Alpha is stored as shaded; blending applies to the colours alone.
      store32(mem, fa, orr | og << 8 | ob << 16 | ca << 24);
    } else {
      store32(mem, fa, cr | cg << 8 | cb << 16 | ca << 24);
    }
    if constexpr (zWrite) {
      if (z16) {
        store16(mem, za, zs);
      } else {
        // With zKeep set, the word is fetched after the colour store, as the value used by the
        // test has lost its top byte. With zKeep zero the old word does not matter.
        if (!zTest && zKeep) zd = load32(mem, za);
        else if (zKeep) zd = load32(mem, za);
        store32(mem, za, (zd & zKeep) | zs);
      }
    }
  }
}

// All general flag combinations share one instantiation of span(), which keeps the tables from
// compiling the large loop many times over.
template <unsigned F>
void spanVariant(const Job& j, int32_t y, int32_t xa, int32_t xb) {
  if constexpr (F & kGeneral) {
    span<kGeneral>(j, y, xa, xb);  // everything decided per primitive at run time
  } else {
    fastSpan<F>(j, y, xa, xb);
  }
}

// Calls row(y, xa, xb) for every covered row of the job whose eight-row strip
// falls to band `band` of `bands` (BandStrips), and returns the pixels covered.
template <class Row>
uint64_t bandRows(const Job& j, int band, int bands, Row&& row) {
  // Both walkers live for the whole call, so the row walker is set up once per band and not once
  // per strip.
  BandStrips strips(j, band, bands);
  RowWalker rows(j);
  uint64_t n = 0;
  int32_t ya, yb;
  while (strips.next(ya, yb)) {
    for (int32_t y = ya; y <= yb; ++y) {
      int32_t xa, xb;
      if (rows.span(y, xa, xb)) {
        row(y, xa, xb);
        // Both ends are inclusive: 10 to 14 counts 5. Pixels rejected later by a test are counted
        // too, since the row function reports nothing back.
        n += uint64_t(xb - xa + 1);
      }
    }
  }
  return n;
}

// The span is called by name inside the row loop, not through a pointer, so it can be inlined
// there.
template <unsigned F>
uint64_t drawVariant(const Job& j, int band, int bands) {
  return bandRows(j, band, bands, [&](int32_t y, int32_t xa, int32_t xb) { spanVariant<F>(j, y, xa, xb); });
}

template <unsigned Base, unsigned... I>
constexpr std::array<Kernels, kFamilySize> makeFamily(std::integer_sequence<unsigned, I...>) {
  return {Kernels{&spanVariant<familyFlags(Base, I)>, &drawVariant<familyFlags(Base, I)>}...};
}

// Entry i of the family whose states have flags `Base`.
template <unsigned Base>
Kernels familyKernels(unsigned i) {
  // Built at compile time, so threads can read it without any set-up order. `i` is not checked and
  // must be below kFamilySize.
  static constexpr std::array<Kernels, kFamilySize> kTable =
      makeFamily<Base>(std::make_integer_sequence<unsigned, kFamilySize>());
  return kTable[i];
}

}  // namespace gs::raster
