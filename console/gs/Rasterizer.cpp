#include "console/gs/Rasterizer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <utility>

#include "console/ee/Console.h"
#include "console/gs/BandWorkers.h"
#include "console/gs/TexelFormat.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace gs {
namespace {

enum SpanFlags : unsigned {
  kTex = 1, kBlend = 2, kZTest = 4, kZWrite = 8, kLinear = 16, kGeneral = 32, kRepeat = 64,
  kMix = 128,  // blending is (Cs - Cd) * C >> 7 + Cd
};
constexpr unsigned kSpanVariants = 256;

// Offsets inside a page of each pixel of the page, from the local memory's own
// addressing, so that a buffer's pixel address is a table read and a page step.
struct PageTable {
  uint32_t height = 0;
  uint16_t offset[64 * 64] = {};
};
PageTable pageTables[64];

const PageTable& pageTable(uint32_t psm) {
  PageTable& t = pageTables[psm & 63];
  if (t.height == 0) {
    uint32_t h = (psm & 0xF) == 0x2 || (psm & 0xF) == 0xA ? 64 : 32;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < 64; ++x)
        t.offset[y * 64 + x] = uint16_t(LocalMemory::pixelAddress(Psm(psm), 0, 1, x, y) % kPageBytes);
    t.height = h;
  }
  return t;
}

// A buffer of the frame or depth kind, addressed through its page table.
struct BufferAddress {
  const uint16_t* table = nullptr;
  uint32_t base = 0, pagesPerRow = 0, pageHeight = 32, pageShift = 5;  // pageHeight == 1 << pageShift

  void init(uint32_t psm, uint32_t page, uint32_t width) {
    const PageTable& t = pageTable(psm);
    table = t.offset;
    pageHeight = t.height;
    pageShift = t.height == 64 ? 6 : 5;
    base = page * kPageBytes;
    pagesPerRow = width;
  }
  const uint16_t* row(int32_t y) const { return table + (uint32_t(y) & (pageHeight - 1)) * 64; }
  uint32_t rowBase(int32_t y) const {
    return base + (uint32_t(y) >> pageShift) * pagesPerRow * kPageBytes;
  }
  static uint32_t at(uint32_t rowBase, const uint16_t* row, int32_t x) {
    return (rowBase + (uint32_t(x) >> 6) * kPageBytes + row[x & 63]) & (kLocalMemoryBytes - 1);
  }
};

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
inline void store16(uint8_t* m, uint32_t a, uint32_t v) {
  uint16_t h = uint16_t(v);
  std::memcpy(m + a, &h, 2);
}

inline uint32_t clamp255(int32_t v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); }

uint32_t bilinear(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t fu, uint32_t fv) {
  uint32_t w00 = (16 - fu) * (16 - fv), w10 = fu * (16 - fv), w01 = (16 - fu) * fv, w11 = fu * fv;
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    uint32_t c = (((c00 >> sh) & 255) * w00 + ((c10 >> sh) & 255) * w10 +
                  ((c01 >> sh) & 255) * w01 + ((c11 >> sh) & 255) * w11) >> 8;
    out |= c << sh;
  }
  return out;
}

}  // namespace

struct Rasterizer::Job {
  const DrawState* st = nullptr;
  Gradients gr;
  // Coverage: a rectangle, or three edges with their inclusion bias.
  bool rect = false;
  int32_t rx0 = 0, rx1 = -1;
  struct Edge {
    int64_t ax, ay, dx, dy, bias;
  } edges[3] = {};
  int32_t y0 = 0, y1 = -1, sx0 = 0, sx1 = -1;

  uint8_t* mem = nullptr;
  BufferAddress fb, zb;
  uint32_t fbFormat = 0;  // low four bits of the frame PSM
  uint32_t zPsm = PSMZ32;
  uint32_t zMax = 0xFFFFFFFF;

  bool tex = false, blend = false, zTest = false, zWrite = false, zWriteAllowed = false;
  bool uv = false, lod = false, magLinear = false;
  uint32_t logW = 0, logH = 0;
  TextureLevel levels[7];
  uint32_t levelCount = 0;
  SpanFn fn = nullptr;
  uint64_t* pixelCount = nullptr;
};

namespace {

using Job = Rasterizer::Job;

uint32_t texel(const Job& j, uint32_t level, int32_t x, int32_t y) {
  const DrawState& st = *j.st;
  const TextureLevel& l = j.levels[level];
  int32_t lo = int32_t(st.clamp.minu() >> level), hi = int32_t(st.clamp.maxu() >> level);
  int32_t tx = wrapCoordinate(x, st.clamp.wms(), l.width, lo, hi);
  lo = int32_t(st.clamp.minv() >> level);
  hi = int32_t(st.clamp.maxv() >> level);
  int32_t ty = wrapCoordinate(y, st.clamp.wmt(), l.height, lo, hi);
  return l.texels[ty * l.width + tx];
}

uint32_t filtered(const Job& j, uint32_t level, int32_t u, int32_t v, bool linear) {
  u >>= level;
  v >>= level;
  if (!linear) return texel(j, level, u >> 4, v >> 4);
  u -= 8;
  v -= 8;
  int32_t x = u >> 4, y = v >> 4;
  return bilinear(texel(j, level, x, y), texel(j, level, x + 1, y), texel(j, level, x, y + 1),
                  texel(j, level, x + 1, y + 1), uint32_t(u & 15), uint32_t(v & 15));
}

uint32_t sample(const Job& j, int32_t u, int32_t v, float q) {
  if (!j.lod) return filtered(j, 0, u, v, j.magLinear);
  MipChoice m = chooseMip(j.st->tex1, levelOfDetail(j.st->tex1, j.uv ? 1.0f : q));
  uint32_t c0 = filtered(j, m.level0, u, v, m.linear);
  if (m.mix == 0 || m.level1 == m.level0) return c0;
  uint32_t c1 = filtered(j, m.level1, u, v, m.linear);
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    uint32_t c = (((c0 >> sh) & 255) * (16 - m.mix) + ((c1 >> sh) & 255) * m.mix) >> 4;
    out |= c << sh;
  }
  return out;
}

bool alphaPasses(uint32_t method, uint32_t a, uint32_t ref) {
  switch (method) {
    case 0: return false;
    case 1: return true;
    case 2: return a < ref;
    case 3: return a <= ref;
    case 4: return a == ref;
    case 5: return a >= ref;
    case 6: return a > ref;
    default: return a != ref;
  }
}

template <unsigned F>
void span(const Job& j, int32_t y, int32_t xa, int32_t xb) {
  constexpr bool general = F & kGeneral;
  const bool tex = general ? j.tex : bool(F & kTex);
  const bool blend = general ? j.blend : bool(F & kBlend);
  const bool zTest = general ? j.zTest : bool(F & kZTest);
  const bool zWrite = general ? j.zWriteAllowed : bool(F & kZWrite);
  const DrawState& st = *j.st;
  const Gradients& g = j.gr;
  uint8_t* mem = j.mem;

  int32_t ax = g.ax, ay = g.ay;
  int64_t r = g.r.at(xa, y, ax, ay), gg = g.g.at(xa, y, ax, ay), b = g.b.at(xa, y, ax, ay),
          a = g.a.at(xa, y, ax, ay), f = g.f.at(xa, y, ax, ay), z = g.z.at(xa, y, ax, ay),
          u = g.u.at(xa, y, ax, ay), v = g.v.at(xa, y, ax, ay);
  float sRow = g.s.rowBase(y, ay), tRow = g.t.rowBase(y, ay), qRow = g.q.rowBase(y, ay);
  const uint16_t* fbRow = j.fb.row(y);
  uint32_t fbBase = j.fb.rowBase(y);
  const uint16_t* zRow = j.zb.row(y);
  uint32_t zBase = j.zb.rowBase(y);
  const uint32_t tfx = st.tex0.tfx();
  const bool tcc = st.tex0.tcc();
  const Alpha al = st.alpha;

  for (int32_t x = xa; x <= xb; ++x, r += g.r.dx, gg += g.g.dx, b += g.b.dx, a += g.a.dx,
               f += g.f.dx, z += g.z.dx, u += g.u.dx, v += g.v.dx) {
    uint32_t zs = planeValue(z, j.zMax);
    uint32_t za = 0;
    if (zTest || zWrite) za = BufferAddress::at(zBase, zRow, x);
    if (zTest) {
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
        uint32_t fv = planeValue(f, 255);
        cr = (fv * cr + (255 - fv) * (st.fogcol & 255)) >> 8;
        cg = (fv * cg + (255 - fv) * ((st.fogcol >> 8) & 255)) >> 8;
        cb = (fv * cb + (255 - fv) * ((st.fogcol >> 16) & 255)) >> 8;
      }
      if (st.test.ate() && !alphaPasses(st.test.atst(), ca, st.test.aref())) {
        switch (st.test.afail()) {
          case 0: continue;
          case 1: writeZ = false; break;
          case 2: writeFb = false; break;
          default: writeZ = false; mask = 0xFF000000; break;
        }
      }
      mask |= st.frame.fbmsk();
    }

    uint32_t fa = BufferAddress::at(fbBase, fbRow, x);
    if constexpr (general) {
      bool sixteen = j.fbFormat == 0x2 || j.fbFormat == 0xA;
      uint32_t dst = sixteen ? load16(mem, fa) : load32(mem, fa);
      if (st.test.date() && j.fbFormat != 0x1) {
        uint32_t bit = sixteen ? (dst >> 15) & 1 : dst >> 31;
        if (bit != st.test.datm()) continue;
      }
      if (writeFb) {
        uint32_t dr, dg, db, da;
        if (sixteen) {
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
          orr = (((pick(al.a(), int32_t(cr), int32_t(dr)) - pick(al.b(), int32_t(cr), int32_t(dr))) * c) >> 7) + pick(al.d(), int32_t(cr), int32_t(dr));
          og = (((pick(al.a(), int32_t(cg), int32_t(dg)) - pick(al.b(), int32_t(cg), int32_t(dg))) * c) >> 7) + pick(al.d(), int32_t(cg), int32_t(dg));
          ob = (((pick(al.a(), int32_t(cb), int32_t(db)) - pick(al.b(), int32_t(cb), int32_t(db))) * c) >> 7) + pick(al.d(), int32_t(cb), int32_t(db));
        }
        if (st.dthe && sixteen) {
          int32_t d = st.dither(uint32_t(x), uint32_t(y));
          orr += d; og += d; ob += d;
        }
        uint32_t fr, fg, fbl;
        if (st.colclamp) {
          fr = clamp255(orr); fg = clamp255(og); fbl = clamp255(ob);
        } else {
          fr = uint32_t(orr) & 255; fg = uint32_t(og) & 255; fbl = uint32_t(ob) & 255;
        }
        uint32_t oa = ca | (st.fba ? 0x80 : 0);
        if (sixteen) {
          uint32_t px = fr >> 3 | (fg >> 3) << 5 | (fbl >> 3) << 10 | (oa >> 7) << 15;
          uint32_t m16 = ((mask >> 3) & 0x1F) | ((mask >> 6) & 0x3E0) | ((mask >> 9) & 0x7C00) |
                         ((mask >> 16) & 0x8000);
          store16(mem, fa, (dst & m16) | (px & ~m16));
        } else {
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
  constexpr bool tex = F & kTex, blend = F & kBlend, zTest = F & kZTest, zWrite = F & kZWrite;
  constexpr bool linear = F & kLinear, repeat = F & kRepeat, mix = F & kMix;
  const DrawState& st = *j.st;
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
  const uint32_t zReadMask = j.zPsm == PSMZ24 ? 0xFFFFFFu : 0xFFFFFFFFu;
  const uint32_t zKeep = j.zPsm == PSMZ24 ? 0xFF000000u : 0;
  const int64_t zMax = j.zMax;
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
  const int32_t aS = al.a() == 0, aD = al.a() == 1, bS = al.b() == 0, bD = al.b() == 1;
  const int32_t dS = al.d() == 0, dD = al.d() == 1;
  const uint32_t cSel = al.c();
  const int32_t fix = int32_t(al.fix());

  auto fetch = [&](int32_t x, int32_t yy) {
    if constexpr (repeat) return texels[(yy & (th - 1)) * tw + (x & (tw - 1))];
    return texels[wrapCoordinate(yy, wmt, th, minv, maxv) * tw + wrapCoordinate(x, wms, tw, minu, maxu)];
  };

  for (int32_t x = xa; x <= xb;
       ++x, r += drx, gg += dgx, b += dbx, a += dax, z += dzx, u += dux, v += dvx) {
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
      if constexpr (mix) {
        orr = clamp255((((sr - dr) * c) >> 7) + dr);
        og = clamp255((((sg - dg) * c) >> 7) + dg);
        ob = clamp255((((sb - db) * c) >> 7) + db);
      } else {
        orr = clamp255((((aS * sr + aD * dr) - (bS * sr + bD * dr)) * c >> 7) + dS * sr + dD * dr);
        og = clamp255((((aS * sg + aD * dg) - (bS * sg + bD * dg)) * c >> 7) + dS * sg + dD * dg);
        ob = clamp255((((aS * sb + aD * db) - (bS * sb + bD * db)) * c >> 7) + dS * sb + dD * db);
      }
      store32(mem, fa, orr | og << 8 | ob << 16 | ca << 24);
    } else {
      store32(mem, fa, cr | cg << 8 | cb << 16 | ca << 24);
    }
    if constexpr (zWrite) {
      if (z16) {
        store16(mem, za, zs);
      } else {
        if (!zTest && zKeep) zd = load32(mem, za);
        else if (zKeep) zd = load32(mem, za);
        store32(mem, za, (zd & zKeep) | zs);
      }
    }
  }
}


#if defined(__x86_64__)
#define GS_SIMD_SPANS 1
#pragma GCC push_options
#pragma GCC target("avx2")
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

constexpr int32_t kPrefetchAhead = 64;

bool fitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// The texels at eight indices. Plain loads: on Zen 3 they beat the hardware gather.
inline __m256i texels8(const uint32_t* texels, __m256i idx) {
  alignas(32) uint32_t at[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(at), idx);
  __m128i lo = _mm_cvtsi32_si128(int(texels[at[0]])), hi = _mm_cvtsi32_si128(int(texels[at[4]]));
  lo = _mm_insert_epi32(lo, int(texels[at[1]]), 1);
  hi = _mm_insert_epi32(hi, int(texels[at[5]]), 1);
  lo = _mm_insert_epi32(lo, int(texels[at[2]]), 2);
  hi = _mm_insert_epi32(hi, int(texels[at[6]]), 2);
  lo = _mm_insert_epi32(lo, int(texels[at[3]]), 3);
  hi = _mm_insert_epi32(hi, int(texels[at[7]]), 3);
  return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// One 64-byte column line of a 32-bit buffer: pixels x..x+7 (x a multiple of 8) of
// rows 2n and 2n+1. The row's words are the even (row 2n) or odd (2n+1) qwords
// of the line in order: pixels 0-1 at qword 0, 2-3 at 2, 4-5 at 4, 6-7 at 6.
struct ColumnLine {
  uint8_t* at;
  __m256i lo, hi;

  ColumnLine(uint8_t* mem, uint32_t pixelAddress, bool odd)
      : at(mem + (pixelAddress & ~63u)),
        lo(_mm256_load_si256(reinterpret_cast<const __m256i*>(at))),
        hi(_mm256_load_si256(reinterpret_cast<const __m256i*>(at + 32))),
        odd_(odd) {}
  __m256i row() const {
    __m256i q = odd_ ? _mm256_unpackhi_epi64(lo, hi) : _mm256_unpacklo_epi64(lo, hi);
    return _mm256_permute4x64_epi64(q, 0xD8);
  }
  // Writes the row back with `words`, whose lanes are pixels 0-7 of the row; the
  // other row's words are stored as they were read.
  void store(__m256i words) {
    __m256i a = _mm256_permute4x64_epi64(words, 0xD8);  // pixels 0-1, 4-5 | 2-3, 6-7
    __m256i b = _mm256_shuffle_epi32(a, 0x4E);           // pixels 4-5, 0-1 | 6-7, 2-3
    if (odd_) {
      lo = _mm256_blend_epi32(lo, b, 0xCC);
      hi = _mm256_blend_epi32(hi, a, 0xCC);
    } else {
      lo = _mm256_blend_epi32(lo, a, 0x33);
      hi = _mm256_blend_epi32(hi, b, 0x33);
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), lo);
    _mm256_store_si256(reinterpret_cast<__m256i*>(at + 32), hi);
  }

 private:
  bool odd_;
};

// fastSpan eight pixels at a time with AVX2, for textures with repeat (UV or
// STQ, nearest or bilinear) and 32- or 24-bit depth, in groups of eight pixels
// that share a column line of the frame and of the depth buffer. Colours and
// texture coordinates go in 32-bit lanes when the whole span fits them (spans
// that do not go through fastSpan); lanes outside the span are computed but
// never stored. A line's other row is rewritten unchanged, so the frame and
// depth buffers must not share pages, and both rows of a line are drawn by the
// same band.
template <unsigned F>
void simdSpan(const Job& j, int32_t y, int32_t xa, int32_t xb) {
  constexpr bool tex = F & kTex, blend = F & kBlend, zTest = F & kZTest, zWrite = F & kZWrite;
  constexpr bool mix = F & kMix, linear = F & kLinear;
  if (xb - xa < 3) {  // too short to pay for the set-up of even one group
    fastSpan<F>(j, y, xa, xb);
    return;
  }
  const Gradients& g = j.gr;
  const int32_t ax = g.ax, ay = g.ay;
  const Plane* planes[6] = {&g.r, &g.g, &g.b, &g.a, &g.u, &g.v};
  int32_t start[6] = {}, step[6] = {};
  const bool uv = j.uv;
  const int32_t xs = xa & ~7;  // the first group's first pixel
  for (int i = 0; i < (tex && uv ? 6 : 4); ++i) {
    const Plane& p = *planes[i];
    int64_t v0 = p.at(xa, y, ax, ay);
    int64_t v1 = v0 + p.dx * (xb - xa);
    if (!fitsInt32(v0) || !fitsInt32(v1) || !fitsInt32(p.dx * 8)) {
      fastSpan<F>(j, y, xa, xb);
      return;
    }
    step[i] = int32_t(p.dx);
    start[i] = int32_t(uint32_t(v0) - uint32_t(step[i]) * uint32_t(xa - xs));  // lanes before xa wrap
  }
  const DrawState& st = *j.st;
  uint8_t* const mem = j.mem;
  const uint16_t* const fbRow = j.fb.row(y);
  const uint32_t fbBase = j.fb.rowBase(y);
  const uint16_t* const zRow = j.zb.row(y);
  const uint32_t zBase = j.zb.rowBase(y);
  const bool z24 = j.zPsm == PSMZ24;
  const bool greater = st.test.ztst() == 3;
  const uint32_t* const texels = j.levels[0].texels;
  const int32_t tw = j.levels[0].width, th = j.levels[0].height;
  const uint32_t tfx = st.tex0.tfx();
  const bool tcc = st.tex0.tcc();
  const Alpha al = st.alpha;
  const uint32_t cSel = al.c();

  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i v[6], d8[6];
  for (int i = 0; i < 6; ++i) {
    v[i] = _mm256_add_epi32(_mm256_set1_epi32(start[i]), _mm256_mullo_epi32(lane, _mm256_set1_epi32(step[i])));
    d8[i] = _mm256_set1_epi32(int32_t(uint32_t(step[i]) * 8u));
  }
  int64_t z0 = g.z.at(xs, y, ax, ay), dz = g.z.dx;
  __m256i zlo = _mm256_setr_epi64x(z0, z0 + dz, z0 + 2 * dz, z0 + 3 * dz);
  __m256i zhi = _mm256_add_epi64(zlo, _mm256_set1_epi64x(4 * dz));
  const __m256i dz8 = _mm256_set1_epi64x(8 * dz);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i zMax = _mm256_set1_epi64x(int64_t(j.zMax));
  const __m256i c255 = _mm256_set1_epi32(255), c8 = _mm256_set1_epi32(0xFF);
  const __m256i sign = _mm256_set1_epi32(int32_t(0x80000000u));
  const __m256i pick = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  const __m256i zReadMask = _mm256_set1_epi32(z24 ? 0xFFFFFF : -1);
  const __m256i wMask = _mm256_set1_epi32(tw - 1), hMask = _mm256_set1_epi32(th - 1), width = _mm256_set1_epi32(tw);
  const __m256i fix = _mm256_set1_epi32(int32_t(al.fix()));
  const __m256i aS = _mm256_set1_epi32(al.a() == 0), aD = _mm256_set1_epi32(al.a() == 1);
  const __m256i bS = _mm256_set1_epi32(al.b() == 0), bD = _mm256_set1_epi32(al.b() == 1);
  const __m256i dS = _mm256_set1_epi32(al.d() == 0), dD = _mm256_set1_epi32(al.d() == 1);
  const float sRow = g.s.rowBase(y, ay), tRow = g.t.rowBase(y, ay), qRow = g.q.rowBase(y, ay);
  const __m256 dsx = _mm256_set1_ps(g.s.dx), dtx = _mm256_set1_ps(g.t.dx), dqx = _mm256_set1_ps(g.q.dx);
  const __m256 sScale = _mm256_set1_ps(float(16u << j.logW)), tScale = _mm256_set1_ps(float(16u << j.logH));
  const __m256 lo24 = _mm256_set1_ps(-16777216.0f), hi24 = _mm256_set1_ps(16777216.0f);
  const __m256i c16 = _mm256_set1_epi32(16), c15 = _mm256_set1_epi32(15), c8i = _mm256_set1_epi32(8);
  // stToFixed on eight lanes: the same divide and multiply, then floor and clamp.
  auto stFixed = [&](__m256 sv, __m256 qv, __m256 scale) {
    __m256 f = _mm256_floor_ps(_mm256_mul_ps(_mm256_div_ps(sv, qv), scale));
    f = _mm256_min_ps(_mm256_max_ps(f, lo24), hi24);  // NaN becomes the low bound
    return _mm256_cvttps_epi32(f);
  };
  auto fetch = [&](__m256i tx, __m256i ty) {
    __m256i idx = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(ty, hMask), width),
                                   _mm256_and_si256(tx, wMask));
    return texels8(texels, idx);
  };

  auto clampZ = [&](__m256i z) {
    __m256i neg = _mm256_cmpgt_epi64(zero, z);
    __m256i s = _mm256_andnot_si256(neg, _mm256_srli_epi64(z, 16));
    return _mm256_blendv_epi8(s, zMax, _mm256_cmpgt_epi64(s, zMax));
  };
  auto channel = [&](__m256i x) {
    return _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(x, 16), zero), c255);
  };

  const bool odd = y & 1;
  const __m256i first = _mm256_set1_epi32(xa - 1), last = _mm256_set1_epi32(xb + 1);
  for (int32_t x = xs; x <= xb; x += 8) {
    // A line's pixels are not at a stride along the row that the hardware
    // prefetcher could follow, so fetch a few groups ahead.
    if (x + kPrefetchAhead <= xb) {
      _mm_prefetch(reinterpret_cast<const char*>(mem + BufferAddress::at(fbBase, fbRow, x + kPrefetchAhead)), _MM_HINT_T0);
      if (zTest || zWrite)
        _mm_prefetch(reinterpret_cast<const char*>(mem + BufferAddress::at(zBase, zRow, x + kPrefetchAhead)), _MM_HINT_T0);
    }
    const __m256i xv = _mm256_add_epi32(_mm256_set1_epi32(x), lane);
    __m256i pass = _mm256_and_si256(_mm256_cmpgt_epi32(xv, first), _mm256_cmpgt_epi32(last, xv));
    __m256i zs = _mm256_permute2x128_si256(_mm256_permutevar8x32_epi32(clampZ(zlo), pick),
                                           _mm256_permutevar8x32_epi32(clampZ(zhi), pick), 0x20);
    ColumnLine zLine(mem, zTest || zWrite ? BufferAddress::at(zBase, zRow, x) : 0, odd);
    const __m256i zdFull = zTest || zWrite ? zLine.row() : zero;
    if (zTest) {
      __m256i zd = _mm256_xor_si256(_mm256_and_si256(zdFull, zReadMask), sign);
      __m256i zsx = _mm256_xor_si256(zs, sign);
      pass = _mm256_and_si256(pass, greater ? _mm256_cmpgt_epi32(zsx, zd)
                                            : _mm256_xor_si256(_mm256_cmpgt_epi32(zd, zsx), _mm256_set1_epi32(-1)));
    }
    if (!_mm256_testz_si256(pass, pass)) {
      ColumnLine fLine(mem, BufferAddress::at(fbBase, fbRow, x), odd);
      const __m256i dst = fLine.row();
      __m256i cr = channel(v[0]), cg = channel(v[1]), cb = channel(v[2]), ca = channel(v[3]);
      if constexpr (tex) {
        __m256i tu, tv;
        if (uv) {
          tu = _mm256_srai_epi32(v[4], 16);
          tv = _mm256_srai_epi32(v[5], 16);
        } else {
          __m256 dx = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(x - ax), lane));
          __m256 q = _mm256_add_ps(_mm256_set1_ps(qRow), _mm256_mul_ps(dqx, dx));
          tu = stFixed(_mm256_add_ps(_mm256_set1_ps(sRow), _mm256_mul_ps(dsx, dx)), q, sScale);
          tv = stFixed(_mm256_add_ps(_mm256_set1_ps(tRow), _mm256_mul_ps(dtx, dx)), q, tScale);
        }
        __m256i t;
        if constexpr (linear) {
          __m256i uu = _mm256_sub_epi32(tu, c8i), vv = _mm256_sub_epi32(tv, c8i);
          __m256i x0 = _mm256_srai_epi32(uu, 4), y0 = _mm256_srai_epi32(vv, 4);
          __m256i x1 = _mm256_add_epi32(x0, _mm256_set1_epi32(1)), y1 = _mm256_add_epi32(y0, _mm256_set1_epi32(1));
          __m256i fu = _mm256_and_si256(uu, c15), fv = _mm256_and_si256(vv, c15);
          __m256i gu = _mm256_sub_epi32(c16, fu), gv = _mm256_sub_epi32(c16, fv);
          __m256i w00 = _mm256_mullo_epi32(gu, gv), w10 = _mm256_mullo_epi32(fu, gv);
          __m256i w01 = _mm256_mullo_epi32(gu, fv), w11 = _mm256_mullo_epi32(fu, fv);
          __m256i t00 = fetch(x0, y0), t10 = fetch(x1, y0), t01 = fetch(x0, y1), t11 = fetch(x1, y1);
          t = zero;
          for (int sh = 0; sh < 32; sh += 8) {
            __m256i sum = _mm256_add_epi32(
                _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(t00, sh), c8), w00),
                                 _mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(t10, sh), c8), w10)),
                _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(t01, sh), c8), w01),
                                 _mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(t11, sh), c8), w11)));
            t = _mm256_or_si256(t, _mm256_slli_epi32(_mm256_srli_epi32(sum, 8), sh));
          }
        } else {
          t = fetch(_mm256_srai_epi32(tu, 4), _mm256_srai_epi32(tv, 4));
        }
        __m256i tr = _mm256_and_si256(t, c8), tg = _mm256_and_si256(_mm256_srli_epi32(t, 8), c8);
        __m256i tb = _mm256_and_si256(_mm256_srli_epi32(t, 16), c8), ta = _mm256_srli_epi32(t, 24);
        if (tfx == 0) {
          cr = _mm256_min_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(cr, tr), 7), c255);
          cg = _mm256_min_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(cg, tg), 7), c255);
          cb = _mm256_min_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(cb, tb), 7), c255);
          if (tcc) ca = _mm256_min_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(ca, ta), 7), c255);
        } else if (tfx == 1) {
          cr = tr;
          cg = tg;
          cb = tb;
          if (tcc) ca = ta;
        } else {
          cr = _mm256_min_epi32(_mm256_add_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(cr, tr), 7), ca), c255);
          cg = _mm256_min_epi32(_mm256_add_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(cg, tg), 7), ca), c255);
          cb = _mm256_min_epi32(_mm256_add_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(cb, tb), 7), ca), c255);
          if (tcc) ca = tfx == 2 ? _mm256_min_epi32(_mm256_add_epi32(ta, ca), c255) : ta;
        }
      }
      if constexpr (blend) {
        __m256i dr = _mm256_and_si256(dst, c8), dg = _mm256_and_si256(_mm256_srli_epi32(dst, 8), c8);
        __m256i db = _mm256_and_si256(_mm256_srli_epi32(dst, 16), c8);
        __m256i c = cSel == 0 ? ca : cSel == 1 ? _mm256_srli_epi32(dst, 24) : fix;
        auto mixed = [&](__m256i sc, __m256i dc) {
          __m256i a, b, dd;
          if constexpr (mix) {
            a = sc;
            b = dc;
            dd = dc;
          } else {
            a = _mm256_add_epi32(_mm256_mullo_epi32(aS, sc), _mm256_mullo_epi32(aD, dc));
            b = _mm256_add_epi32(_mm256_mullo_epi32(bS, sc), _mm256_mullo_epi32(bD, dc));
            dd = _mm256_add_epi32(_mm256_mullo_epi32(dS, sc), _mm256_mullo_epi32(dD, dc));
          }
          __m256i o = _mm256_add_epi32(_mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(a, b), c), 7), dd);
          return _mm256_min_epi32(_mm256_max_epi32(o, zero), c255);
        };
        cr = mixed(cr, dr);
        cg = mixed(cg, dg);
        cb = mixed(cb, db);
      }
      __m256i packed = _mm256_or_si256(_mm256_or_si256(cr, _mm256_slli_epi32(cg, 8)),
                                       _mm256_or_si256(_mm256_slli_epi32(cb, 16), _mm256_slli_epi32(ca, 24)));
      fLine.store(_mm256_blendv_epi8(dst, packed, pass));
      if constexpr (zWrite) {
        __m256i keep = z24 ? _mm256_and_si256(zdFull, _mm256_set1_epi32(int32_t(0xFF000000u))) : zero;
        zLine.store(_mm256_blendv_epi8(zdFull, _mm256_or_si256(keep, zs), pass));
      }
    }
    for (int i = 0; i < 6; ++i) v[i] = _mm256_add_epi32(v[i], d8[i]);
    zlo = _mm256_add_epi64(zlo, dz8);
    zhi = _mm256_add_epi64(zhi, dz8);
  }
}
#pragma GCC diagnostic pop
#pragma GCC pop_options

template <unsigned I>
void simdVariant(const Job& j, int32_t y, int32_t xa, int32_t xb) {
  constexpr unsigned F = ((I & 1) ? (kTex | kRepeat) : 0u) | ((I & 2) ? unsigned(kBlend) : 0u) |
                         ((I & 4) ? unsigned(kZTest) : 0u) | ((I & 8) ? unsigned(kZWrite) : 0u) |
                         ((I & 16) ? unsigned(kMix) : 0u) | ((I & 32) ? unsigned(kLinear) : 0u);
  simdSpan<F>(j, y, xa, xb);
}

template <unsigned... I>
constexpr std::array<Rasterizer::SpanFn, sizeof...(I)> makeSimdSpans(std::integer_sequence<unsigned, I...>) {
  return {&simdVariant<I>...};
}
#endif

template <unsigned F>
void spanVariant(const Job& j, int32_t y, int32_t xa, int32_t xb) {
  if constexpr (F & kGeneral) {
    span<kGeneral>(j, y, xa, xb);  // everything decided per primitive at run time
  } else {
    fastSpan<F>(j, y, xa, xb);
  }
}

template <unsigned... I>
constexpr std::array<Rasterizer::SpanFn, sizeof...(I)> makeSpans(std::integer_sequence<unsigned, I...>) {
  return {&spanVariant<I>...};
}

}  // namespace
}  // namespace gs

namespace gs {
namespace {

const std::array<Rasterizer::SpanFn, kSpanVariants> kSpans =
    makeSpans(std::make_integer_sequence<unsigned, kSpanVariants>());
#ifdef GS_SIMD_SPANS
const std::array<Rasterizer::SpanFn, 64> kSimdSpans =
    makeSimdSpans(std::make_integer_sequence<unsigned, 64>());
const bool kHaveAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif

// Whether the frame and depth pages that pixels (0..x1, y0..y1) can touch overlap.
bool buffersOverlap(const BufferAddress& a, const BufferAddress& b, int32_t x1, int32_t y0, int32_t y1) {
  auto range = [&](const BufferAddress& x, uint32_t& first, uint32_t& last) {
    first = x.base / kPageBytes + (uint32_t(y0) / x.pageHeight) * x.pagesPerRow;
    last = x.base / kPageBytes + (uint32_t(y1) / x.pageHeight) * x.pagesPerRow + (uint32_t(x1) >> 6) + 1;
  };
  uint32_t a0, a1, b0, b1;
  range(a, a0, a1);
  range(b, b0, b1);
  if (a1 > kPages || b1 > kPages) return true;  // wraps round local memory
  return a0 < b1 && b0 < a1;
}

int64_t floorDiv(int64_t a, int64_t b) {  // b > 0
  int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// The covered pixels of row y, clipped to the scissor; false when none.
bool rowSpan(const Job& j, int32_t y, int32_t& xa, int32_t& xb) {
  int64_t lo = j.sx0, hi = j.sx1;
  if (j.rect) {
    if (j.rx0 > lo) lo = j.rx0;
    if (j.rx1 < hi) hi = j.rx1;
  } else {
    for (const Job::Edge& e : j.edges) {
      int64_t k = -e.dy * 16;
      int64_t c = e.dx * (int64_t(y) * 16 - e.ay) + e.dy * e.ax + e.bias;
      if (k > 0) {
        int64_t m = floorDiv(-c, k) + 1;
        if (m > lo) lo = m;
      } else if (k < 0) {
        int64_t m = -floorDiv(-c, -k) - 1;  // ceil(c / -k) - 1
        if (m < hi) hi = m;
      } else if (c <= 0) {
        return false;
      }
    }
  }
  if (lo > hi) return false;
  xa = int32_t(lo);
  xb = int32_t(hi);
  return true;
}

// The covered pixels of successive rows, as rowSpan gives them: a triangle's
// bounds are floor divisions that carry a remainder from one row to the next.
class RowWalker {
 public:
  explicit RowWalker(const Job& j) : j_(j) {}

  bool span(int32_t y, int32_t& xa, int32_t& xb) {
    if (j_.rect) return rowSpan(j_, y, xa, xb);
    if (y == next_) {
      for (Bound& b : bounds_) {
        b.q += b.stepQ;
        b.r += b.stepR;
        if (b.r >= b.k) {
          b.r -= b.k;
          ++b.q;
        }
      }
    } else {
      restart(y);
    }
    next_ = y + 1;
    int64_t lo = j_.sx0, hi = j_.sx1;
    for (int i = 0; i < 3; ++i) {
      const Bound& b = bounds_[i];
      if (b.rising) {
        if (b.q + 1 > lo) lo = b.q + 1;
      } else if (b.k != 0) {
        if (-b.q - 1 < hi) hi = -b.q - 1;
      } else {
        const Job::Edge& e = j_.edges[i];
        if (e.dx * (int64_t(y) * 16 - e.ay) + e.dy * e.ax + e.bias <= 0) return false;
      }
    }
    if (lo > hi) return false;
    xa = int32_t(lo);
    xb = int32_t(hi);
    return true;
  }

 private:
  // floor(-c / k) for the edge's c at the row, as q and a remainder 0 <= r < k.
  struct Bound {
    bool rising = false;  // the edge bounds the row on the left
    int64_t k = 0, q = 0, r = 0, stepQ = 0, stepR = 0;
  };

  void restart(int32_t y) {
    for (int i = 0; i < 3; ++i) {
      const Job::Edge& e = j_.edges[i];
      Bound& b = bounds_[i];
      b.rising = e.dy < 0;
      b.k = e.dy < 0 ? -e.dy * 16 : e.dy * 16;
      if (b.k == 0) continue;
      int64_t n = -(e.dx * (int64_t(y) * 16 - e.ay) + e.dy * e.ax + e.bias);
      b.q = floorDiv(n, b.k);
      b.r = n - b.q * b.k;
      b.stepQ = floorDiv(-e.dx * 16, b.k);
      b.stepR = -e.dx * 16 - b.stepQ * b.k;
    }
  }

  const Job& j_;
  Bound bounds_[3];
  int32_t next_ = INT32_MIN;
};

struct BandContext {
  const Job* job;
  uint64_t counts[64];
};

void drawBand(void* context, int band, int bands) {
  BandContext& bc = *static_cast<BandContext*>(context);
  const Job& j = *bc.job;
  uint64_t n = 0;
  RowWalker rows(j);
  for (int32_t y = j.y0; y <= j.y1; ++y) {
    if (((y >> 3) % bands) != band) continue;
    int32_t xa, xb;
    if (rows.span(y, xa, xb)) {
      j.fn(j, y, xa, xb);
      n += uint64_t(xb - xa + 1);
    }
  }
  bc.counts[band] = n;
}

}  // namespace

Rasterizer::Rasterizer(LocalMemory& mem, const ClutBuffer& clut) : mem_(mem), clut_(clut) {
  for (uint32_t psm : {PSMCT32, PSMCT24, PSMCT16, PSMCT16S, PSMZ32, PSMZ24, PSMZ16, PSMZ16S})
    pageTable(psm);
}

Rasterizer::~Rasterizer() { BandWorkers::destroy(workers_); }

void Rasterizer::setThreads(int threads) {
  if (threads < 1) threads = 1;
  if (threads > 64) threads = 64;
  if (threads == threads_) return;
  BandWorkers::destroy(workers_);
  workers_ = threads > 1 ? BandWorkers::create(threads) : nullptr;
  threads_ = threads;
}

bool Rasterizer::prepare(Job& j, const DrawState& st) {
  j.st = &st;
  j.mem = mem_.bytes();
  j.sx0 = int32_t(st.scissor.x0());
  j.sx1 = int32_t(st.scissor.x1());
  uint32_t fpsm = st.frame.psm();
  j.fbFormat = fpsm & 0xF;
  if (j.fbFormat != 0x0 && j.fbFormat != 0x1 && j.fbFormat != 0x2 && j.fbFormat != 0xA)
    return false;  // a frame format the GS cannot draw into
  j.fb.init(fpsm, st.frame.fbp(), st.frame.fbw());
  j.zPsm = st.zbuf.psm();
  if (j.zPsm != PSMZ32 && j.zPsm != PSMZ24 && j.zPsm != PSMZ16 && j.zPsm != PSMZ16S) j.zPsm = PSMZ32;
  j.zb.init(j.zPsm, st.zbuf.zbp(), st.frame.fbw());
  j.zMax = j.zPsm == PSMZ32 ? 0xFFFFFFFFu : j.zPsm == PSMZ24 ? 0xFFFFFFu : 0xFFFFu;
  bool zte = st.test.zte();
  if (zte && st.test.ztst() == 0) return false;
  j.zTest = zte && st.test.ztst() >= 2;
  j.zWriteAllowed = zte && !st.zbuf.zmsk();
  j.tex = st.prim.textured();
  j.blend = st.prim.blended();
  j.uv = st.prim.uvCoordinates();
  j.levelCount = 0;
  if (j.tex) {
    j.logW = logWidth(st.tex0);
    j.logH = logHeight(st.tex0);
    j.lod = lodMatters(st.tex1);
    uint32_t mode = st.tex1.mmin() > 5 ? 0 : st.tex1.mmin();
    j.magLinear = j.lod ? st.tex1.mmag() != 0 : (mode == 1 || mode == 4 || mode == 5);
    j.levelCount = j.lod ? (st.tex1.mxl() > 6 ? 7 : st.tex1.mxl() + 1) : 1;
    for (uint32_t i = 0; i < j.levelCount; ++i) j.levels[i] = cache_.level(mem_, clut_, st, i);
  }
  bool general = generalOnly_ || fpsm != PSMCT32 || st.frame.fbmsk() != 0 ||
                 (st.test.ate() && st.test.atst() != 1) || st.test.date() || st.prim.fogged() ||
                 st.pabe || st.fba || (j.blend && !st.colclamp) || (j.tex && j.lod);
  unsigned flags = general ? unsigned(kGeneral) : 0u;
  if (j.tex) flags |= kTex;
  if (j.blend) flags |= kBlend;
  if (j.zTest) flags |= kZTest;
  if (j.zWriteAllowed) flags |= kZWrite;
  if (j.tex && j.magLinear && !general) flags |= kLinear;
  if (j.tex && !general && st.clamp.wms() == 0 && st.clamp.wmt() == 0) flags |= kRepeat;
  if (j.blend && !general && st.alpha.a() == 0 && st.alpha.b() == 1 && st.alpha.d() == 1) flags |= kMix;
  j.fn = kSpans[flags];
#ifdef GS_SIMD_SPANS
  bool zUsed = j.zTest || j.zWriteAllowed;
  if (!general && kHaveAvx2 && !generalOnly_ && (!j.tex || (flags & kRepeat)) &&
      (!zUsed || ((j.zPsm == PSMZ32 || j.zPsm == PSMZ24) &&
                  !buffersOverlap(j.fb, j.zb, j.sx1, int32_t(st.scissor.y0()), int32_t(st.scissor.y1()))))) {
    unsigned i = (j.tex ? 1u : 0u) | (j.blend ? 2u : 0u) | (j.zTest ? 4u : 0u) |
                 (j.zWriteAllowed ? 8u : 0u) | ((flags & kMix) ? 16u : 0u) | ((flags & kLinear) ? 32u : 0u);
    j.fn = kSimdSpans[i];
  }
#endif
  j.pixelCount = &pixels_;
  return true;
}

void Rasterizer::touchPages(const Job& j) {
  int32_t x0 = j.sx0, x1 = j.sx1;
  if (j.rect) {
    if (j.rx0 > x0) x0 = j.rx0;
    if (j.rx1 < x1) x1 = j.rx1;
  }
  if (x0 > x1 || j.y0 > j.y1) return;
  auto touch = [&](const BufferAddress& b) {
    uint32_t row0 = uint32_t(j.y0) / b.pageHeight, row1 = uint32_t(j.y1) / b.pageHeight;
    uint32_t first = b.base / kPageBytes;
    for (uint32_t r = row0; r <= row1; ++r)
      for (uint32_t c = uint32_t(x0) >> 6; c <= uint32_t(x1) >> 6; ++c)
        mem_.touchPage(first + r * b.pagesPerRow + c);
  };
  touch(j.fb);
  if (j.zWriteAllowed) touch(j.zb);
}

void Rasterizer::run(Job& j) {
  int32_t sy0 = int32_t(j.st->scissor.y0()), sy1 = int32_t(j.st->scissor.y1());
  if (j.y0 < sy0) j.y0 = sy0;
  if (j.y1 > sy1) j.y1 = sy1;
  if (j.y0 > j.y1) return;
  touchPages(j);
  if (workers_ && j.y1 - j.y0 + 1 >= parallelRows_) {
    BandContext bc;
    bc.job = &j;
    workers_->run(&drawBand, &bc);
    for (int i = 0; i < workers_->bands(); ++i) pixels_ += bc.counts[i];
    return;
  }
  RowWalker rows(j);
  for (int32_t y = j.y0; y <= j.y1; ++y) {
    int32_t xa, xb;
    if (rows.span(y, xa, xb)) {
      j.fn(j, y, xa, xb);
      pixels_ += uint64_t(xb - xa + 1);
    }
  }
}

void Rasterizer::drawTriangle(const DrawState& st, const Vertex& v0, const Vertex& v1,
                              const Vertex& v2) {
  int64_t area = int64_t(v1.x - v0.x) * (v2.y - v0.y) - int64_t(v2.x - v0.x) * (v1.y - v0.y);
  if (area == 0) return;
  Job j;
  if (!prepare(j, st)) return;
  const Vertex* p[3] = {&v0, &v1, &v2};
  if (area < 0) std::swap(p[1], p[2]);
  for (int i = 0; i < 3; ++i) {
    const Vertex& a = *p[i];
    const Vertex& b = *p[(i + 1) % 3];
    Job::Edge& e = j.edges[i];
    e.ax = a.x;
    e.ay = a.y;
    e.dx = int64_t(b.x) - a.x;
    e.dy = int64_t(b.y) - a.y;
    e.bias = edgeIncluded(e.dx, e.dy) ? 1 : 0;
  }
  int32_t minY = std::min({v0.y, v1.y, v2.y}), maxY = std::max({v0.y, v1.y, v2.y});
  int32_t minX = std::min({v0.x, v1.x, v2.x}), maxX = std::max({v0.x, v1.x, v2.x});
  j.y0 = (minY + 15) >> 4;
  j.y1 = ((maxY + 15) >> 4) - 1;
  if (((minX + 15) >> 4) > j.sx0) j.sx0 = (minX + 15) >> 4;
  if (((maxX + 15) >> 4) - 1 < j.sx1) j.sx1 = ((maxX + 15) >> 4) - 1;
  j.gr = triangleGradients(v0, v1, v2, st.prim.gouraud(), v2);
  run(j);
}

void Rasterizer::drawSprite(const DrawState& st, const Vertex& v0, const Vertex& v1) {
  Job j;
  if (!prepare(j, st)) return;
  j.rect = true;
  j.rx0 = (std::min(v0.x, v1.x) + 15) >> 4;
  j.rx1 = ((std::max(v0.x, v1.x) + 15) >> 4) - 1;
  j.y0 = (std::min(v0.y, v1.y) + 15) >> 4;
  j.y1 = ((std::max(v0.y, v1.y) + 15) >> 4) - 1;
  j.gr = spriteGradients(v0, v1);
  run(j);
}

void Rasterizer::drawPoint(const DrawState& st, const Vertex& v) {
  Vertex corner = v;
  corner.x += 16;
  corner.y += 16;
  drawSprite(st, v, corner);
}

void Rasterizer::drawLine(const DrawState& st, const Vertex& v0, const Vertex& v1) {
  int32_t adx = std::abs(v1.x - v0.x), ady = std::abs(v1.y - v0.y);
  if (adx == 0 && ady == 0) return;
  Job j;
  if (!prepare(j, st)) return;
  bool xMajor = adx >= ady;
  bool reversed = xMajor ? v1.x < v0.x : v1.y < v0.y;
  const Vertex& a = reversed ? v1 : v0;
  const Vertex& b = reversed ? v0 : v1;
  j.gr = lineGradients(a, b, st.prim.gouraud(), xMajor);
  if (!st.prim.gouraud()) {
    // Flat lines take the colour of the last vertex whichever way they run.
    j.gr.r = Plane{(int64_t(v1.r) << 16) + 32768, 0, 0};
    j.gr.g = Plane{(int64_t(v1.g) << 16) + 32768, 0, 0};
    j.gr.b = Plane{(int64_t(v1.b) << 16) + 32768, 0, 0};
    j.gr.a = Plane{(int64_t(v1.a) << 16) + 32768, 0, 0};
  }
  int32_t sy0 = int32_t(st.scissor.y0()), sy1 = int32_t(st.scissor.y1());
  int32_t p0 = ((xMajor ? a.x : a.y) + 15) >> 4, p1 = (((xMajor ? b.x : b.y) + 15) >> 4) - 1;
  j.y0 = sy0;
  j.y1 = sy1;
  touchPages(j);
  for (int32_t p = p0; p <= p1; ++p) {
    int32_t px, py;
    if (xMajor) {
      px = p;
      py = lineMinor(p, a.x, a.y, b.x, b.y);
    } else {
      py = p;
      px = lineMinor(p, a.y, a.x, b.y, b.x);
    }
    if (px < j.sx0 || px > j.sx1 || py < sy0 || py > sy1) continue;
    j.fn(j, py, px, px);
    ++pixels_;
  }
}

}  // namespace gs
