#include "console/gs/Rasterizer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <atomic>
#include <climits>
#include <cstring>
#include <new>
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
  DrawState st;
  Gradients gr;
  // Coverage: a rectangle, three edges with their inclusion bias, or a line.
  bool rect = false;
  int32_t rx0 = 0, rx1 = -1;
  struct Edge {
    int64_t ax, ay, dx, dy, bias;
  } edges[3] = {};
  struct Line {
    bool xMajor = false;
    int32_t ax = 0, ay = 0, bx = 0, by = 0;  // from a to b along the major axis
    int32_t p0 = 0, p1 = -1;                 // major-axis pixels
  } line;
  // Rows and columns that can be covered, inside the scissor.
  int32_t y0 = 0, y1 = -1, sx0 = 0, sx1 = -1;

  uint8_t* mem = nullptr;
  BufferAddress fb, zb;
  uint32_t fbFormat = 0;  // low four bits of the frame PSM
  uint32_t zPsm = PSMZ32;
  uint32_t zMax = 0xFFFFFFFF;

  bool tex = false, blend = false, zTest = false, zWriteAllowed = false;
  bool uv = false, lod = false, magLinear = false;
  uint32_t logW = 0, logH = 0;
  TextureLevel levels[7];
  uint32_t levelCount = 0;
  SpanFn span = nullptr;
  DrawFn draw = nullptr;
};

namespace {

using Job = Rasterizer::Job;

uint32_t texel(const Job& j, uint32_t level, int32_t x, int32_t y) {
  const DrawState& st = j.st;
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
  MipChoice m = chooseMip(j.st.tex1, levelOfDetail(j.st.tex1, j.uv ? 1.0f : q));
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
  const DrawState& st = j.st;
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

// The rows of band `band` of `bands`: those whose eight-row strip (y / 8)
// falls to the band, from the job's first row to its last.
class BandStrips {
 public:
  BandStrips(const Job& j, int band, int bands) : y1_(j.y1), step_(bands * 8) {
    int32_t s = j.y0 >> 3;
    s += (band - s % bands + bands) % bands;
    strip_ = s * 8;
    y0_ = j.y0;
  }
  // The next strip's rows ya..yb; false after the last.
  bool next(int32_t& ya, int32_t& yb) {
    if (strip_ > y1_) return false;
    ya = strip_ > y0_ ? strip_ : y0_;
    yb = strip_ + 7 < y1_ ? strip_ + 7 : y1_;
    strip_ += step_;
    return true;
  }

 private:
  int32_t y0_, y1_, step_, strip_;
};


#if defined(__x86_64__)
#define GS_SIMD_SPANS 1
// Compiled for AVX2 whatever the build's target; chosen at run time.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

bool fitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Triangles whose box of groups is narrower than this take the small path.
constexpr int32_t kSmallBox = 32;

// Lane i of a group of eight pixels from x holds pixel x + kLaneOffset[i]: the
// order in which a column line holds a row (see ColumnLine), so that no value
// crosses between the halves of a register on its way to or from memory.
alignas(32) constexpr int32_t kLaneOffset[8] = {0, 1, 4, 5, 2, 3, 6, 7};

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

// One 64-byte column line of a 32-bit buffer: pixels x..x+7 (x a multiple of 8)
// of rows 2n and 2n+1. Qwords 0, 2, 4 and 6 hold pixels 0-1, 2-3, 4-5 and 6-7
// of row 2n, the odd qwords those of row 2n+1; so a row read as the even (or
// odd) qwords of each 32-byte half comes in the lane order of kLaneOffset.
struct ColumnLine {
  uint8_t* at;
  __m256i lo, hi;

  ColumnLine(uint8_t* line, bool odd)
      : at(line),
        lo(_mm256_load_si256(reinterpret_cast<const __m256i*>(at))),
        hi(_mm256_load_si256(reinterpret_cast<const __m256i*>(at + 32))),
        odd_(odd) {}
  __m256i row() const { return odd_ ? _mm256_unpackhi_epi64(lo, hi) : _mm256_unpacklo_epi64(lo, hi); }
  // Writes the row back with `words` (in lane order); the other row's words
  // are stored as they were read.
  void store(__m256i words) {
    __m256i swapped = _mm256_shuffle_epi32(words, 0x4E);  // the qwords of each half exchanged
    if (odd_) {
      lo = _mm256_blend_epi32(lo, swapped, 0xCC);
      hi = _mm256_blend_epi32(hi, words, 0xCC);
    } else {
      lo = _mm256_blend_epi32(lo, words, 0x33);
      hi = _mm256_blend_epi32(hi, swapped, 0x33);
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), lo);
    _mm256_store_si256(reinterpret_cast<__m256i*>(at + 32), hi);
  }

 private:
  bool odd_;
};

// Bytes of a 32-bit RGBA lane spread into 16-bit channel pairs (R | G << 16
// and B | A << 16), and back.
inline __m256i spreadRG(__m256i c) {
  return _mm256_shuffle_epi8(c, _mm256_setr_epi8(0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1,
                                                 0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1));
}
inline __m256i spreadBA(__m256i c) {
  return _mm256_shuffle_epi8(c, _mm256_setr_epi8(2, -1, 3, -1, 6, -1, 7, -1, 10, -1, 11, -1, 14, -1, 15, -1,
                                                 2, -1, 3, -1, 6, -1, 7, -1, 10, -1, 11, -1, 14, -1, 15, -1));
}
// The alpha of B | A << 16 pairs in both halves.
inline __m256i alphaPair(__m256i ba) {
  return _mm256_shuffle_epi8(ba, _mm256_setr_epi8(2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15,
                                                  2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15));
}
// Channel pairs, each clamped to 0..255 on the way, packed into RGBA lanes.
inline __m256i packPairs(__m256i rg, __m256i ba) {
  __m256i p = _mm256_packus_epi16(rg, ba);  // per half: R0 G0 .. R3 G3 B0 A0 .. B3 A3
  return _mm256_shuffle_epi8(p, _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15,
                                                 0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15));
}

// fastSpan's rows eight pixels at a time with AVX2, for textures with repeat
// (UV or STQ, nearest or bilinear) and 32- or 24-bit depth, in groups of eight
// pixels that share a column line of the frame and of the depth buffer. What
// depends on the primitive alone is worked out once, before its rows. Colours
// and texture coordinates go in 32-bit lanes when the primitive (or the row)
// fits them, else the row goes through fastSpan; colour arithmetic is done on
// 16-bit channel pairs. Lanes outside the span are computed but never stored.
// A line's other row is rewritten unchanged, so the frame and depth buffers
// must not share pages, and both rows of a line are drawn by the same band.
template <unsigned F>
uint64_t simdRows(const Job& j, int band, int bands) {
  constexpr bool tex = F & kTex, blend = F & kBlend, zTest = F & kZTest, zWrite = F & kZWrite;
  constexpr bool mix = F & kMix, linear = F & kLinear, zUsed = zTest || zWrite;
  const DrawState& st = j.st;
  const Gradients& g = j.gr;
  const int32_t ax = g.ax, ay = g.ay;
  const bool uv = j.uv;
  const int planeCount = tex && uv ? 6 : 4;
  const Plane* const planes[6] = {&g.r, &g.g, &g.b, &g.a, &g.u, &g.v};

  // The box of groups the rows can reach: where the planes fit 32-bit lanes
  // everywhere, no row needs checking, and depth that stays in range needs no clamp.
  int32_t boxX0 = j.sx0, boxX1 = j.sx1;
  if (j.rect) {
    if (j.rx0 > boxX0) boxX0 = j.rx0;
    if (j.rx1 < boxX1) boxX1 = j.rx1;
  }
  boxX0 &= ~7;
  boxX1 |= 7;
  auto fitsBox = [&](const Plane& p, int64_t lo, int64_t hi) {
    for (int32_t cy : {j.y0, j.y1})
      for (int32_t cx : {boxX0, boxX1}) {
        int64_t v = p.at(cx, cy, ax, ay);
        if (v < lo || v > hi) return false;
      }
    return true;
  };
  bool boxFits = true;
  int32_t step[6] = {};
  #pragma GCC unroll 6
  for (int i = 0; i < planeCount; ++i) {
    step[i] = int32_t(planes[i]->dx);
    boxFits = boxFits && fitsInt32(planes[i]->dx * 8) && fitsBox(*planes[i], INT32_MIN, INT32_MAX);
  }
  const bool zClamp = !fitsBox(g.z, 0, ((int64_t(j.zMax) + 1) << 16) - 1);
  // The edge functions over the box, for the path of small triangles.
  bool edgesFit = !j.rect;
  for (int i = 0; i < 3 && edgesFit; ++i) {
    const Job::Edge& e = j.edges[i];
    for (int32_t cy : {j.y0, j.y1})
      for (int32_t cx : {boxX0, boxX1})
        edgesFit = edgesFit && fitsInt32(e.dx * (int64_t(cy) * 16 - e.ay) - e.dy * (int64_t(cx) * 16 - e.ax) + e.bias);
    edgesFit = edgesFit && fitsInt32(e.dy * 16 * 8) && fitsInt32(e.dx * 16);
  }
  const bool flatColour = g.r.dx == 0 && g.g.dx == 0 && g.b.dx == 0 && g.a.dx == 0;

  uint8_t* const mem = j.mem;
  const bool z24 = j.zPsm == PSMZ24;
  const bool greater = st.test.ztst() == 3;
  const uint32_t* const texels = j.levels[0].texels;
  const int32_t tw = j.levels[0].width, th = j.levels[0].height;
  const uint32_t tfx = st.tex0.tfx();
  const bool tcc = st.tex0.tcc();
  const Alpha al = st.alpha;
  const uint32_t cSel = al.c();

  const __m256i lane = _mm256_load_si256(reinterpret_cast<const __m256i*>(kLaneOffset));
  __m256i stepLanes[6], step8[6];
  #pragma GCC unroll 6
  for (int i = 0; i < 6; ++i) {
    stepLanes[i] = _mm256_mullo_epi32(lane, _mm256_set1_epi32(step[i]));
    step8[i] = _mm256_set1_epi32(int32_t(uint32_t(step[i]) * 8u));
  }
  const int64_t dz = g.z.dx;
  const __m256i dzLo = _mm256_setr_epi64x(0, dz, 2 * dz, 3 * dz);
  const __m256i dzHi = _mm256_setr_epi64x(4 * dz, 5 * dz, 6 * dz, 7 * dz);
  const __m256i dz8 = _mm256_set1_epi64x(8 * dz);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ones = _mm256_set1_epi32(-1);
  const __m256i zMax = _mm256_set1_epi64x(int64_t(j.zMax));
  const __m256i c255 = _mm256_set1_epi32(255), c255x2 = _mm256_set1_epi16(255);
  const __m256i sign = _mm256_set1_epi32(int32_t(0x80000000u));
  const __m256i zReadMask = _mm256_set1_epi32(z24 ? 0xFFFFFF : -1);
  const __m256i zKeepMask = _mm256_set1_epi32(z24 ? int32_t(0xFF000000u) : 0);
  const __m256i wMask = _mm256_set1_epi32(tw - 1), hMask = _mm256_set1_epi32(th - 1);
  const __m128i widthShift = _mm_cvtsi32_si128(int(j.logW));  // level 0 is 1 << logW wide
  // Blend inputs A, B and D chosen by masks: Cs, Cd or 0.
  auto selectMask = [](uint32_t sel, uint32_t want) { return _mm256_set1_epi32(sel == want ? -1 : 0); };
  const __m256i aS = selectMask(al.a(), 0), aD = selectMask(al.a(), 1);
  const __m256i bS = selectMask(al.b(), 0), bD = selectMask(al.b(), 1);
  const __m256i dS = selectMask(al.d(), 0), dD = selectMask(al.d(), 1);
  const __m256i fix4 = _mm256_set1_epi16(int16_t(al.fix() << 2));
  const __m256 dsx = _mm256_set1_ps(g.s.dx), dtx = _mm256_set1_ps(g.t.dx), dqx = _mm256_set1_ps(g.q.dx);
  const __m256 sScale = _mm256_set1_ps(float(16u << j.logW)), tScale = _mm256_set1_ps(float(16u << j.logH));
  const __m256 lo24 = _mm256_set1_ps(-16777216.0f), hi24 = _mm256_set1_ps(16777216.0f);
  const __m256i c16 = _mm256_set1_epi32(16), c15 = _mm256_set1_epi32(15), c8 = _mm256_set1_epi32(8);
  const __m256i c1 = _mm256_set1_epi32(1), cFF = _mm256_set1_epi32(0xFF);

  // stToFixed on eight lanes: the same divide and multiply, then floor and clamp.
  auto stFixed = [&](__m256 sv, __m256 qv, __m256 scale) {
    __m256 f = _mm256_floor_ps(_mm256_mul_ps(_mm256_div_ps(sv, qv), scale));
    f = _mm256_min_ps(_mm256_max_ps(f, lo24), hi24);  // NaN becomes the low bound
    return _mm256_cvttps_epi32(f);
  };
  auto fetch = [&](__m256i tx, __m256i ty) {
    __m256i idx = _mm256_or_si256(_mm256_sll_epi32(_mm256_and_si256(ty, hMask), widthShift),
                                  _mm256_and_si256(tx, wMask));
    return texels8(texels, idx);
  };
  auto channel = [&](__m256i x) {
    return _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(x, 16), zero), c255);
  };
  auto depth = [&](__m256i z) {  // the 32-bit depth of four 16.16 values, clamped
    __m256i s = _mm256_srli_epi64(z, 16);
    if (!zClamp) return s;
    s = _mm256_andnot_si256(_mm256_cmpgt_epi64(zero, z), s);
    return _mm256_blendv_epi8(s, zMax, _mm256_cmpgt_epi64(s, zMax));
  };
  // (A - B) * C >> 7 + D on channel pairs: C arrives shifted left by two, so
  // that the high half of the 16-bit product is the shift by seven.
  auto blendPairs = [&](__m256i s, __m256i d, __m256i c4) {
    __m256i a, b, dd;
    if constexpr (mix) {
      a = s;
      b = d;
      dd = d;
    } else {
      a = _mm256_or_si256(_mm256_and_si256(aS, s), _mm256_and_si256(aD, d));
      b = _mm256_or_si256(_mm256_and_si256(bS, s), _mm256_and_si256(bD, d));
      dd = _mm256_or_si256(_mm256_and_si256(dS, s), _mm256_and_si256(dD, d));
    }
    __m256i diff = _mm256_slli_epi16(_mm256_sub_epi16(a, b), 7);
    return _mm256_add_epi16(_mm256_mulhi_epi16(diff, c4), dd);
  };

  // What a row's groups share.
  struct RowState {
    __m256i flatRG, flatBA;
    float sRow, tRow, qRow;
    bool odd;
  };
  auto rowState = [&](int32_t y, const __m256i (&v)[6]) {
    RowState r;
    r.flatRG = r.flatBA = zero;
    if (flatColour) {
      r.flatRG = _mm256_or_si256(channel(v[0]), _mm256_slli_epi32(channel(v[1]), 16));
      r.flatBA = _mm256_or_si256(channel(v[2]), _mm256_slli_epi32(channel(v[3]), 16));
    }
    r.sRow = g.s.rowBase(y, ay);
    r.tRow = g.t.rowBase(y, ay);
    r.qRow = g.q.rowBase(y, ay);
    r.odd = y & 1;
    return r;
  };

  // The group of pixels x..x+7 whose column lines are at fLine and zLine:
  // draws the lanes of `pass` that pass the depth test.
  auto group = [&](int32_t x, const RowState& rs, uint8_t* fAt, uint8_t* zAt, __m256i pass,
                   const __m256i (&v)[6], __m256i zlo, __m256i zhi) __attribute__((always_inline)) {
    // Depth of pixels 0-3 and 4-7, narrowed into lane order.
    const __m256i zs = _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(depth(zlo)), _mm256_castsi256_ps(depth(zhi)), 0x88));
    ColumnLine zLine(zAt, rs.odd);
    const __m256i zd = zUsed ? zLine.row() : zero;
    if (zTest) {
      __m256i zdx = _mm256_xor_si256(_mm256_and_si256(zd, zReadMask), sign);
      __m256i zsx = _mm256_xor_si256(zs, sign);
      pass = _mm256_and_si256(pass, greater ? _mm256_cmpgt_epi32(zsx, zdx)
                                            : _mm256_xor_si256(_mm256_cmpgt_epi32(zdx, zsx), ones));
    }
    if (_mm256_testz_si256(pass, pass)) return;
    ColumnLine fLine(fAt, rs.odd);
    const __m256i dst = fLine.row();
    __m256i rg, ba;
    if (flatColour) {
      rg = rs.flatRG;
      ba = rs.flatBA;
    } else {
      rg = _mm256_or_si256(channel(v[0]), _mm256_slli_epi32(channel(v[1]), 16));
      ba = _mm256_or_si256(channel(v[2]), _mm256_slli_epi32(channel(v[3]), 16));
    }
    if constexpr (tex) {
      __m256i tu, tv;
      if (uv) {
        tu = _mm256_srai_epi32(v[4], 16);
        tv = _mm256_srai_epi32(v[5], 16);
      } else {
        __m256 dx = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(x - ax), lane));
        __m256 q = _mm256_add_ps(_mm256_set1_ps(rs.qRow), _mm256_mul_ps(dqx, dx));
        tu = stFixed(_mm256_add_ps(_mm256_set1_ps(rs.sRow), _mm256_mul_ps(dsx, dx)), q, sScale);
        tv = stFixed(_mm256_add_ps(_mm256_set1_ps(rs.tRow), _mm256_mul_ps(dtx, dx)), q, tScale);
      }
      __m256i t;
      if constexpr (linear) {
        __m256i uu = _mm256_sub_epi32(tu, c8), vv = _mm256_sub_epi32(tv, c8);
        __m256i x0 = _mm256_srai_epi32(uu, 4), y0 = _mm256_srai_epi32(vv, 4);
        __m256i x1 = _mm256_add_epi32(x0, c1), y1 = _mm256_add_epi32(y0, c1);
        __m256i fu = _mm256_and_si256(uu, c15), fv = _mm256_and_si256(vv, c15);
        __m256i gu = _mm256_sub_epi32(c16, fu), gv = _mm256_sub_epi32(c16, fv);
        __m256i w00 = _mm256_mullo_epi32(gu, gv), w10 = _mm256_mullo_epi32(fu, gv);
        __m256i w01 = _mm256_mullo_epi32(gu, fv), w11 = _mm256_mullo_epi32(fu, fv);
        __m256i t00 = fetch(x0, y0), t10 = fetch(x1, y0), t01 = fetch(x0, y1), t11 = fetch(x1, y1);
        t = zero;
        for (int sh = 0; sh < 32; sh += 8) {
          __m256i sum = _mm256_add_epi32(
              _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(t00, sh), cFF), w00),
                               _mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(t10, sh), cFF), w10)),
              _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(t01, sh), cFF), w01),
                               _mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(t11, sh), cFF), w11)));
          t = _mm256_or_si256(t, _mm256_slli_epi32(_mm256_srli_epi32(sum, 8), sh));
        }
      } else {
        t = fetch(_mm256_srai_epi32(tu, 4), _mm256_srai_epi32(tv, 4));
      }
      const __m256i trg = spreadRG(t), tba = spreadBA(t);
      if (tfx == 0) {  // modulate: C * T >> 7, at most 255
        rg = _mm256_min_epu16(_mm256_srli_epi16(_mm256_mullo_epi16(rg, trg), 7), c255x2);
        __m256i m = _mm256_min_epu16(_mm256_srli_epi16(_mm256_mullo_epi16(ba, tba), 7), c255x2);
        ba = tcc ? m : _mm256_blend_epi16(m, ba, 0xAA);
      } else if (tfx == 1) {  // decal
        rg = trg;
        ba = tcc ? tba : _mm256_blend_epi16(tba, ba, 0xAA);
      } else {  // highlight: C * T >> 7 + A, alpha T + A (or T)
        const __m256i a2 = alphaPair(ba);
        rg = _mm256_min_epu16(_mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(rg, trg), 7), a2), c255x2);
        __m256i b = _mm256_min_epu16(_mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(ba, tba), 7), a2), c255x2);
        __m256i a = !tcc ? ba : tfx == 2 ? _mm256_min_epu16(_mm256_add_epi16(tba, a2), c255x2) : tba;
        ba = _mm256_blend_epi16(b, a, 0xAA);
      }
    }
    if constexpr (blend) {
      const __m256i drg = spreadRG(dst), dba = spreadBA(dst);
      const __m256i c4 = cSel == 2 ? fix4 : _mm256_slli_epi16(alphaPair(cSel == 0 ? ba : dba), 2);
      const __m256i orr = blendPairs(rg, drg, c4);
      ba = _mm256_blend_epi16(blendPairs(ba, dba, c4), ba, 0xAA);  // alpha is the source's
      rg = orr;
    }
    fLine.store(_mm256_blendv_epi8(dst, packPairs(rg, ba), pass));
    if constexpr (zWrite) {
      __m256i keep = _mm256_and_si256(zd, zKeepMask);
      zLine.store(_mm256_blendv_epi8(zd, _mm256_or_si256(keep, zs), pass));
    }
  };

  uint64_t pixels = 0;
  BandStrips strips(j, band, bands);
  int32_t ya, yb;

  // A small primitive: the groups of its box, row by row, each lane covered
  // when it passes the three edge functions (and the scissor's columns); every
  // value moves on by whole-row steps.
  if (boxX1 - boxX0 < kSmallBox && boxFits && edgesFit) {
    const __m256i sx0 = _mm256_set1_epi32(j.sx0 - 1), sx1 = _mm256_set1_epi32(j.sx1 + 1);
    __m256i rowStep[6], edgeStep[3], edgeRowStep[3];
    #pragma GCC unroll 6
    for (int i = 0; i < 6; ++i) rowStep[i] = _mm256_set1_epi32(int32_t(planes[i]->dy));
    #pragma GCC unroll 6
    for (int i = 0; i < 3; ++i) {
      const Job::Edge& e = j.edges[i];
      edgeStep[i] = _mm256_set1_epi32(int32_t(-e.dy * 16 * 8));
      edgeRowStep[i] = _mm256_set1_epi32(int32_t(e.dx * 16));
    }
    const __m256i zRowStep = _mm256_set1_epi64x(g.z.dy);
    const int groups = (boxX1 - boxX0 + 1) / 8;
    while (strips.next(ya, yb)) {
      // The strip's column lines are far apart in memory: ask for all of them
      // before its rows need them, so that their misses overlap.
      for (int32_t y = ya & ~1; y <= yb; y += 2) {
        const uint16_t* const fbRow = j.fb.row(y);
        const uint32_t fbBase = j.fb.rowBase(y);
        const uint16_t* const zRow = j.zb.row(y);
        const uint32_t zBase = j.zb.rowBase(y);
        for (int k = 0, x = boxX0; k < groups; ++k, x += 8) {
          _mm_prefetch(reinterpret_cast<const char*>(mem + BufferAddress::at(fbBase, fbRow, x)), _MM_HINT_T0);
          if (zUsed) _mm_prefetch(reinterpret_cast<const char*>(mem + BufferAddress::at(zBase, zRow, x)), _MM_HINT_T0);
        }
      }
      __m256i v[6], e[3];
      #pragma GCC unroll 6
      for (int i = 0; i < planeCount; ++i)
        v[i] = _mm256_add_epi32(_mm256_set1_epi32(int32_t(planes[i]->at(boxX0, ya, ax, ay))), stepLanes[i]);
      for (int i = planeCount; i < 6; ++i) v[i] = zero;
      #pragma GCC unroll 6
      for (int i = 0; i < 3; ++i) {
        const Job::Edge& ed = j.edges[i];
        int64_t at = ed.dx * (int64_t(ya) * 16 - ed.ay) - ed.dy * (int64_t(boxX0) * 16 - ed.ax) + ed.bias;
        e[i] = _mm256_add_epi32(_mm256_set1_epi32(int32_t(at)),
                                _mm256_mullo_epi32(lane, _mm256_set1_epi32(int32_t(-ed.dy * 16))));
      }
      const int64_t z0 = g.z.at(boxX0, ya, ax, ay);
      __m256i zRowLo = _mm256_add_epi64(_mm256_set1_epi64x(z0), dzLo);
      __m256i zRowHi = _mm256_add_epi64(_mm256_set1_epi64x(z0), dzHi);
      for (int32_t y = ya; y <= yb; ++y) {
        const RowState rs = rowState(y, v);
        const uint16_t* const fbRow = j.fb.row(y);
        const uint32_t fbBase = j.fb.rowBase(y);
        const uint16_t* const zRow = j.zb.row(y);
        const uint32_t zBase = j.zb.rowBase(y);
        __m256i gv[6] = {v[0], v[1], v[2], v[3], v[4], v[5]}, ge[3] = {e[0], e[1], e[2]};
        __m256i zlo = zRowLo, zhi = zRowHi;
        for (int k = 0, x = boxX0; k < groups; ++k, x += 8) {
          const __m256i xv = _mm256_add_epi32(_mm256_set1_epi32(x), lane);
          __m256i pass = _mm256_and_si256(_mm256_cmpgt_epi32(xv, sx0), _mm256_cmpgt_epi32(sx1, xv));
          pass = _mm256_and_si256(pass, _mm256_and_si256(_mm256_cmpgt_epi32(ge[0], zero),
                                                         _mm256_and_si256(_mm256_cmpgt_epi32(ge[1], zero),
                                                                          _mm256_cmpgt_epi32(ge[2], zero))));
          uint32_t covered = uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(pass)));
          if (covered) {
            pixels += uint64_t(__builtin_popcount(covered));
            const uint32_t page = uint32_t(x) >> 6, offset = uint32_t(x) & 63;
            uint8_t* fAt = mem + ((fbBase + page * kPageBytes) & (kLocalMemoryBytes - 1)) + (fbRow[offset] & ~63u);
            uint8_t* zAt = mem + (zUsed ? ((zBase + page * kPageBytes) & (kLocalMemoryBytes - 1)) + (zRow[offset] & ~63u) : 0);
            group(x, rs, fAt, zAt, pass, gv, zlo, zhi);
          }
          #pragma GCC unroll 6
          for (int i = 0; i < 6; ++i) gv[i] = _mm256_add_epi32(gv[i], step8[i]);
          #pragma GCC unroll 6
          for (int i = 0; i < 3; ++i) ge[i] = _mm256_add_epi32(ge[i], edgeStep[i]);
          zlo = _mm256_add_epi64(zlo, dz8);
          zhi = _mm256_add_epi64(zhi, dz8);
        }
        #pragma GCC unroll 6
        for (int i = 0; i < 6; ++i) v[i] = _mm256_add_epi32(v[i], rowStep[i]);
        #pragma GCC unroll 6
        for (int i = 0; i < 3; ++i) e[i] = _mm256_add_epi32(e[i], edgeRowStep[i]);
        zRowLo = _mm256_add_epi64(zRowLo, zRowStep);
        zRowHi = _mm256_add_epi64(zRowHi, zRowStep);
      }
    }
    return pixels;
  }

  RowWalker rows(j);
  while (strips.next(ya, yb)) {
    for (int32_t y = ya; y <= yb; ++y) {
      int32_t xa, xb;
      if (!rows.span(y, xa, xb)) continue;
      pixels += uint64_t(xb - xa + 1);
      const int32_t xs = xa & ~7;  // the first group's first pixel
      __m256i v[6];
      bool rowFits = true;
      #pragma GCC unroll 6
      for (int i = 0; i < planeCount; ++i) {
        const Plane& p = *planes[i];
        int32_t start;
        if (boxFits) {
          start = int32_t(p.at(xs, y, ax, ay));
        } else {
          int64_t v0 = p.at(xa, y, ax, ay), v1 = v0 + p.dx * (xb - xa);
          rowFits = rowFits && fitsInt32(v0) && fitsInt32(v1) && fitsInt32(p.dx * 8);
          start = int32_t(uint32_t(v0) - uint32_t(step[i]) * uint32_t(xa - xs));  // lanes before xa wrap
        }
        v[i] = _mm256_add_epi32(_mm256_set1_epi32(start), stepLanes[i]);
      }
      if (!rowFits) {
        fastSpan<F>(j, y, xa, xb);
        continue;
      }
      for (int i = planeCount; i < 6; ++i) v[i] = zero;
      const int64_t z0 = g.z.at(xs, y, ax, ay);
      __m256i zlo = _mm256_add_epi64(_mm256_set1_epi64x(z0), dzLo);
      __m256i zhi = _mm256_add_epi64(_mm256_set1_epi64x(z0), dzHi);
      const RowState rs = rowState(y, v);
      const uint16_t* const fbRow = j.fb.row(y);
      const uint32_t fbBase = j.fb.rowBase(y);
      const uint16_t* const zRow = j.zb.row(y);
      const uint32_t zBase = j.zb.rowBase(y);
      const __m256i first = _mm256_set1_epi32(xa - 1), last = _mm256_set1_epi32(xb + 1);
      // A line's pixels are not at a stride along the row that the hardware
      // prefetcher could follow. An even row fetches the lines of the rows two
      // below, which its strip draws next; the first rows of a strip fetch a
      // page ahead along the row as well.
      const bool below = !rs.odd && (y & 7) != 6 && y + 2 <= j.y1;
      const bool ahead = (y & 6) == 0;
      const uint16_t* const fbBelow = j.fb.row(y + 2);
      const uint32_t fbBelowBase = j.fb.rowBase(y + 2);
      const uint16_t* const zBelow = j.zb.row(y + 2);
      const uint32_t zBelowBase = j.zb.rowBase(y + 2);

      for (int32_t x = xs; x <= xb;) {
        // One address per page of 64 pixels; a group's column line is a table
        // read away.
        const uint32_t page = uint32_t(x) >> 6;
        const uint32_t fPage = (fbBase + page * kPageBytes) & (kLocalMemoryBytes - 1);
        const uint32_t zPage = (zBase + page * kPageBytes) & (kLocalMemoryBytes - 1);
        const uint32_t fNext = (fPage + kPageBytes) & (kLocalMemoryBytes - 1);
        const uint32_t zNext = (zPage + kPageBytes) & (kLocalMemoryBytes - 1);
        const uint32_t fDown = (fbBelowBase + page * kPageBytes) & (kLocalMemoryBytes - 1);
        const uint32_t zDown = (zBelowBase + page * kPageBytes) & (kLocalMemoryBytes - 1);
        const int32_t end = xb < (x | 63) ? xb : (x | 63);
        for (; x <= end; x += 8) {
          const uint32_t offset = uint32_t(x) & 63;
          const uint32_t fLineAt = fbRow[offset] & ~63u, zLineAt = zRow[offset] & ~63u;
          if (below) {
            _mm_prefetch(reinterpret_cast<const char*>(mem + fDown + fbBelow[offset]), _MM_HINT_T0);
            if (zUsed) _mm_prefetch(reinterpret_cast<const char*>(mem + zDown + zBelow[offset]), _MM_HINT_T0);
          }
          if (ahead && x + 64 <= xb) {
            _mm_prefetch(reinterpret_cast<const char*>(mem + fNext + fLineAt), _MM_HINT_T0);
            if (zUsed) _mm_prefetch(reinterpret_cast<const char*>(mem + zNext + zLineAt), _MM_HINT_T0);
          }
          const __m256i xv = _mm256_add_epi32(_mm256_set1_epi32(x), lane);
          const __m256i pass = _mm256_and_si256(_mm256_cmpgt_epi32(xv, first), _mm256_cmpgt_epi32(last, xv));
          group(x, rs, mem + fPage + fLineAt, mem + (zUsed ? zPage + zLineAt : 0), pass, v, zlo, zhi);
          #pragma GCC unroll 6
          for (int i = 0; i < 6; ++i) v[i] = _mm256_add_epi32(v[i], step8[i]);
          zlo = _mm256_add_epi64(zlo, dz8);
          zhi = _mm256_add_epi64(zhi, dz8);
        }
      }
    }
  }
  return pixels;
}
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif

template <unsigned I>
constexpr unsigned simdFlags() {
  return ((I & 1) ? (kTex | kRepeat) : 0u) | ((I & 2) ? unsigned(kBlend) : 0u) |
         ((I & 4) ? unsigned(kZTest) : 0u) | ((I & 8) ? unsigned(kZWrite) : 0u) |
         ((I & 16) ? unsigned(kMix) : 0u) | ((I & 32) ? unsigned(kLinear) : 0u);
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

// Calls row(y, xa, xb) for every covered row of the job whose eight-row strip
// (y / 8) falls to band `band` of `bands`, and returns the pixels covered.
template <class Row>
uint64_t bandRows(const Job& j, int band, int bands, Row&& row) {
  BandStrips strips(j, band, bands);
  RowWalker rows(j);
  uint64_t n = 0;
  int32_t ya, yb;
  while (strips.next(ya, yb)) {
    for (int32_t y = ya; y <= yb; ++y) {
      int32_t xa, xb;
      if (rows.span(y, xa, xb)) {
        row(y, xa, xb);
        n += uint64_t(xb - xa + 1);
      }
    }
  }
  return n;
}

template <unsigned F>
uint64_t drawVariant(const Job& j, int band, int bands) {
  return bandRows(j, band, bands, [&](int32_t y, int32_t xa, int32_t xb) { spanVariant<F>(j, y, xa, xb); });
}

#ifdef GS_SIMD_SPANS
template <unsigned I>
uint64_t drawSimdVariant(const Job& j, int band, int bands) {
  return simdRows<simdFlags<I>()>(j, band, bands);
}
#endif

// A line's pixels: for each major-axis pixel, the minor-axis pixel nearest the line.
uint64_t drawLinePixels(const Job& j, int band, int bands) {
  uint64_t n = 0;
  const Job::Line& l = j.line;
  for (int32_t p = l.p0; p <= l.p1; ++p) {
    int32_t px, py;
    if (l.xMajor) {
      px = p;
      py = lineMinor(p, l.ax, l.ay, l.bx, l.by);
    } else {
      py = p;
      px = lineMinor(p, l.ay, l.ax, l.by, l.bx);
    }
    if (px < j.sx0 || px > j.sx1 || py < j.y0 || py > j.y1) continue;
    if (bands > 1 && (py >> 3) % bands != band) continue;
    j.span(j, py, px, px);
    ++n;
  }
  return n;
}

template <unsigned... I>
constexpr std::array<Rasterizer::SpanFn, sizeof...(I)> makeSpans(std::integer_sequence<unsigned, I...>) {
  return {&spanVariant<I>...};
}
template <unsigned... I>
constexpr std::array<Rasterizer::DrawFn, sizeof...(I)> makeDraws(std::integer_sequence<unsigned, I...>) {
  return {&drawVariant<I>...};
}
#ifdef GS_SIMD_SPANS
template <unsigned... I>
constexpr std::array<Rasterizer::DrawFn, sizeof...(I)> makeSimdDraws(std::integer_sequence<unsigned, I...>) {
  return {&drawSimdVariant<I>...};
}
#endif

const std::array<Rasterizer::SpanFn, kSpanVariants> kSpans =
    makeSpans(std::make_integer_sequence<unsigned, kSpanVariants>());
const std::array<Rasterizer::DrawFn, kSpanVariants> kDraws =
    makeDraws(std::make_integer_sequence<unsigned, kSpanVariants>());
#ifdef GS_SIMD_SPANS
const std::array<Rasterizer::DrawFn, 64> kSimdDraws =
    makeSimdDraws(std::make_integer_sequence<unsigned, 64>());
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

// Records in the ring of the queue.
constexpr uint32_t kQueueRecords = 4096;
// A primitive of at least this many pixels wakes the workers at once.
constexpr int64_t kUrgentPixels = 16384;

// How the pages of a buffer fall to the bands: its pixel layout inside a page
// and, for the page row `pageRow`, the band of the page's first strip.
uint32_t pageSignature(uint32_t psm, const BufferAddress& b, uint32_t pageRow, int bands) {
  uint32_t layout;
  switch (psm) {
    case PSMCT16: layout = 1; break;
    case PSMCT16S: layout = 2; break;
    case PSMZ32: case PSMZ24: layout = 3; break;
    case PSMZ16: layout = 4; break;
    case PSMZ16S: layout = 5; break;
    default: layout = 0; break;  // PSMCT32, PSMCT24
  }
  return layout << 8 | (pageRow * (b.pageHeight / 8)) % uint32_t(bands);
}

// The bands that have rows of strips y0 / 8 to y1 / 8.
uint64_t bandMask(int32_t y0, int32_t y1, int bands) {
  int32_t s0 = y0 >> 3, s1 = y1 >> 3;
  if (s1 - s0 + 1 >= bands) return bands == 64 ? ~uint64_t(0) : (uint64_t(1) << bands) - 1;
  uint64_t m = 0;
  for (int32_t s = s0; s <= s1; ++s) m |= uint64_t(1) << (s % bands);
  return m;
}

}  // namespace

// A queued primitive: its job, and for a triangle the vertices whose
// gradients the first band to draw it works out (once for every band).
struct Rasterizer::Record {
  static constexpr uint32_t kToSetUp = 0, kSettingUp = 1, kReady = 2;
  Job job;
  Vertex v[3];
  unsigned planes = kAllPlanes;
  std::atomic<uint32_t> state{kReady};

  void setUp() {
    uint32_t s = state.load(std::memory_order_acquire);
    if (s == kReady) return;
    if (s == kToSetUp && state.compare_exchange_strong(s, kSettingUp, std::memory_order_acq_rel)) {
      job.gr = triangleGradients(v[0], v[1], v[2], job.st.prim.gouraud(), v[2], planes);
      state.store(kReady, std::memory_order_release);
      return;
    }
    while (state.load(std::memory_order_acquire) != kReady) {
#if defined(__x86_64__)
      _mm_pause();
#endif
    }
  }
};

Rasterizer::Rasterizer(LocalMemory& mem, const ClutBuffer& clut) : mem_(mem), clut_(clut) {
  for (uint32_t psm : {PSMCT32, PSMCT24, PSMCT16, PSMCT16S, PSMZ32, PSMZ24, PSMZ16, PSMZ16S})
    pageTable(psm);
  void* raw = std::aligned_alloc(alignof(Job), sizeof(Job));
  void* rawPrepared = std::aligned_alloc(alignof(Job), sizeof(Job));
  if (!raw || !rawPrepared) ee::fatalHostError("no host memory for the GS rasteriser");
  scratch_ = ::new (raw) Job();
  prepared_ = ::new (rawPrepared) Job();
}

Rasterizer::~Rasterizer() {
  setThreads(1);
  scratch_->~Job();
  prepared_->~Job();
  std::free(scratch_);
  std::free(prepared_);
}

void Rasterizer::setThreads(int threads) {
  if (threads < 1) threads = 1;
  if (threads > 64) threads = 64;
  if (threads == threads_) return;
  if (workers_) {
    workers_->finish();
    pixels_ += workers_->pixels();
    BandWorkers::destroy(workers_);
    for (uint32_t i = 0; i < kQueueRecords; ++i) ring_[i].~Record();
    std::free(ring_);
    std::free(bandMasks_);
    workers_ = nullptr;
    ring_ = nullptr;
    bandMasks_ = nullptr;
  }
  for (PageUse& p : pages_) p = PageUse();
  threads_ = threads;
  if (threads == 1) return;
  ring_ = static_cast<Record*>(std::aligned_alloc(alignof(Record), sizeof(Record) * kQueueRecords));
  bandMasks_ = static_cast<uint64_t*>(std::malloc(sizeof(uint64_t) * kQueueRecords));
  if (!ring_ || !bandMasks_) ee::fatalHostError("no host memory for the GS queue");
  for (uint32_t i = 0; i < kQueueRecords; ++i) ::new (&ring_[i]) Record();
  workers_ = BandWorkers::create(threads, kQueueRecords, &Rasterizer::drawRecord, this);
  workers_->setHeld(held_);
}

void Rasterizer::setQueueHeld(bool held) {
  held_ = held;
  if (workers_) {
    workers_->flush();
    workers_->setHeld(held);
  }
}

void Rasterizer::finish() const {
  if (workers_) workers_->finish();
}

void Rasterizer::flush() const {
  if (workers_) workers_->flush();
}

void Rasterizer::settlePages(uint32_t first, uint32_t count) const {
  if (!workers_) return;
  uint64_t need = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t t = pages_[(first + i) % kPages].ticket;
    if (t > need) need = t;
  }
  if (need) workers_->waitFor(need);
}

uint64_t Rasterizer::pixelsDrawn() const {
  finish();
  return pixels_ + (workers_ ? workers_->pixels() : 0);
}

void Rasterizer::Fence::awaitRecords(uint64_t ticket) {
  if (r_.workers_ && ticket) r_.workers_->waitFor(ticket);
}

void Rasterizer::Fence::awaitPages(uint32_t first, uint32_t count) { r_.settlePages(first, count); }

uint64_t Rasterizer::drawRecord(void* self, uint64_t index, int band, int bands) {
  Rasterizer& r = *static_cast<Rasterizer*>(self);
  uint32_t slot = uint32_t(index) & (kQueueRecords - 1);
  if (!((r.bandMasks_[slot] >> band) & 1)) return 0;
  Record& rec = r.ring_[slot];
  rec.setUp();
  return rec.job.draw(rec.job, band, bands);
}

// The job to set up: the calling thread's own, or the queue's next record.
// prepare() and the primitive's set-up give every field the drawing reads.
Rasterizer::Job& Rasterizer::begin() {
  if (!workers_) {
    current_ = nullptr;
    ticket_ = 0;
    return *scratch_;
  }
  uint64_t n = workers_->reserve();
  current_ = &ring_[uint32_t(n) & (kQueueRecords - 1)];
  ticket_ = n + 1;
  current_->state.store(Record::kReady, std::memory_order_relaxed);
  return current_->job;
}

// What a primitive's state gives its job, texture levels aside: worked out
// again only when the state changes.
bool Rasterizer::prepare(Job& j, const DrawState& st) {
  if (!preparedValid_ || !(st == prepared_->st)) {
    preparedOk_ = prepareState(*prepared_, st);
    preparedValid_ = true;
  }
  j = *prepared_;
  if (!preparedOk_) return false;
  for (uint32_t i = 0; i < j.levelCount; ++i)
    j.levels[i] = cache_.level(mem_, clut_, st, i, ticket_, workers_ ? &fence_ : nullptr);
  return true;
}

bool Rasterizer::prepareState(Job& j, const DrawState& st) const {
  j = Job();
  j.st = st;
  j.mem = mem_.bytes();
  j.sx0 = int32_t(st.scissor.x0());
  j.sx1 = int32_t(st.scissor.x1());
  j.y0 = int32_t(st.scissor.y0());
  j.y1 = int32_t(st.scissor.y1());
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
  j.span = kSpans[flags];
  j.draw = kDraws[flags];
#ifdef GS_SIMD_SPANS
  bool zUsed = j.zTest || j.zWriteAllowed;
  if (!general && kHaveAvx2 && !generalOnly_ && (!j.tex || (flags & kRepeat)) &&
      (!zUsed || ((j.zPsm == PSMZ32 || j.zPsm == PSMZ24) &&
                  !buffersOverlap(j.fb, j.zb, j.sx1, int32_t(st.scissor.y0()), int32_t(st.scissor.y1()))))) {
    unsigned i = (j.tex ? 1u : 0u) | (j.blend ? 2u : 0u) | (j.zTest ? 4u : 0u) |
                 (j.zWriteAllowed ? 8u : 0u) | ((flags & kMix) ? 16u : 0u) | ((flags & kLinear) ? 32u : 0u);
    j.draw = kSimdDraws[i];
  }
#endif
  return true;
}


// Marks the page as used by the current record. A queued use that maps the
// page's pixels to the bands differently must be drawn first; false when the
// current record itself maps one page two ways.
bool Rasterizer::usePage(uint32_t page, uint32_t signature) {
  PageUse& u = pages_[page % kPages];
  if (u.ticket == ticket_) return u.signature == signature;
  if (u.ticket != 0 && u.signature != signature) workers_->waitFor(u.ticket);
  u.ticket = ticket_;
  u.signature = signature;
  return true;
}

// Bumps the versions of the pages the job writes (the texture cache sees them
// change) and, when queued, records the pages it reads and writes; false when
// the job cannot be split into bands.
bool Rasterizer::touchPages(const Job& j) {
  int32_t x0 = j.sx0, x1 = j.sx1;
  if (j.rect) {
    if (j.rx0 > x0) x0 = j.rx0;
    if (j.rx1 < x1) x1 = j.rx1;
  }
  if (x0 > x1 || j.y0 > j.y1) return true;
  bool bandable = true;
  auto touch = [&](const BufferAddress& b, uint32_t psm, bool written) {
    uint32_t row0 = uint32_t(j.y0) >> b.pageShift, row1 = uint32_t(j.y1) >> b.pageShift;
    uint32_t first = b.base / kPageBytes;
    for (uint32_t r = row0; r <= row1; ++r) {
      uint32_t signature = workers_ ? pageSignature(psm, b, r, workers_->bands()) : 0;
      for (uint32_t c = uint32_t(x0) >> 6; c <= uint32_t(x1) >> 6; ++c) {
        uint32_t page = first + r * b.pagesPerRow + c;
        if (written) mem_.touchPage(page);
        if (workers_ && !usePage(page, signature)) bandable = false;
      }
    }
  };
  touch(j.fb, j.st.frame.psm(), true);
  if (j.zTest || j.zWriteAllowed) touch(j.zb, j.zPsm, j.zWriteAllowed);
  return bandable;
}

void Rasterizer::run(Job& j) {
  int32_t sy0 = int32_t(j.st.scissor.y0()), sy1 = int32_t(j.st.scissor.y1());
  if (j.y0 < sy0) j.y0 = sy0;
  if (j.y1 > sy1) j.y1 = sy1;
  if (j.y0 > j.y1) return;
  bool bandable = touchPages(j);
  if (!current_) {
    pixels_ += j.draw(j, 0, 1);
    return;
  }
  if (!bandable) {
    // The bands cannot share it out: draw it here once the queue is empty.
    // Nothing queued uses a page then (and the record's own marks must not
    // meet the next record, which takes its place in the ring).
    workers_->finish();
    for (PageUse& p : pages_) p = PageUse();
    current_->setUp();
    pixels_ += j.draw(j, 0, 1);
    return;
  }
  int bands = workers_->bands();
  bandMasks_[uint32_t(ticket_ - 1) & (kQueueRecords - 1)] = bandMask(j.y0, j.y1, bands);
  int64_t width = j.rect ? int64_t(j.rx1) - j.rx0 + 1 : int64_t(j.sx1) - j.sx0 + 1;
  workers_->submit(width * (int64_t(j.y1) - j.y0 + 1) >= kUrgentPixels);
}

void Rasterizer::drawTriangle(const DrawState& st, const Vertex& v0, const Vertex& v1,
                              const Vertex& v2) {
  int64_t area = int64_t(v1.x - v0.x) * (v2.y - v0.y) - int64_t(v2.x - v0.x) * (v1.y - v0.y);
  if (area == 0) return;
  Job& j = begin();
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
  // Only the planes the pixel pipeline reads.
  unsigned planes = 0;
  if (st.prim.fogged()) planes |= kFogPlane;
  if (j.zTest || j.zWriteAllowed) planes |= kDepthPlane;
  if (j.tex) planes |= j.uv ? kUvPlanes : kStqPlanes;
  if (current_) {
    // Worked out by the first band that draws it.
    current_->v[0] = v0;
    current_->v[1] = v1;
    current_->v[2] = v2;
    current_->planes = planes;
    current_->state.store(Record::kToSetUp, std::memory_order_relaxed);
  } else {
    j.gr = triangleGradients(v0, v1, v2, st.prim.gouraud(), v2, planes);
  }
  run(j);
}

void Rasterizer::drawSprite(const DrawState& st, const Vertex& v0, const Vertex& v1) {
  Job& j = begin();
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
  Job& j = begin();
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
  Job::Line& l = j.line;
  l.xMajor = xMajor;
  l.ax = a.x;
  l.ay = a.y;
  l.bx = b.x;
  l.by = b.y;
  l.p0 = ((xMajor ? a.x : a.y) + 15) >> 4;
  l.p1 = (((xMajor ? b.x : b.y) + 15) >> 4) - 1;
  if (l.p0 > l.p1) return;
  // The minor axis moves one way along the line: its ends bound the pixels.
  auto minor = [&](int32_t p) {
    return xMajor ? lineMinor(p, a.x, a.y, b.x, b.y) : lineMinor(p, a.y, a.x, b.y, b.x);
  };
  int32_t m0 = minor(l.p0), m1 = minor(l.p1);
  int32_t lo = std::min(m0, m1), hi = std::max(m0, m1);
  int32_t px0 = xMajor ? l.p0 : lo, px1 = xMajor ? l.p1 : hi;
  j.y0 = xMajor ? lo : l.p0;
  j.y1 = xMajor ? hi : l.p1;
  if (px0 > j.sx0) j.sx0 = px0;
  if (px1 < j.sx1) j.sx1 = px1;
  j.draw = &drawLinePixels;
  run(j);
}

}  // namespace gs
