// GS general register addresses and the fields the drawing code reads.
#pragma once

#include <cstdint>
#include <cstring>

namespace gs {

// Turns raw 64-bit register values into the fields that drawing needs. Each register struct wraps
// one `raw` word, and its accessors cut their field out with bits() on each call, so there is no
// decoded copy to keep in step. DrawState gathers these structs and some already unpacked values
// for one primitive, and the span loops read them through the job. Equality compares the raw
// words, so a state counts as changed even when the differing bit is one that no accessor reads.
// Nothing is validated here: an accessor returns whatever the bits hold.
enum Register : uint8_t {
  PRIM = 0x00, RGBAQ = 0x01, ST = 0x02, UV = 0x03, XYZF2 = 0x04, XYZ2 = 0x05,
  TEX0_1 = 0x06, TEX0_2 = 0x07, CLAMP_1 = 0x08, CLAMP_2 = 0x09, FOG = 0x0A,
  XYZF3 = 0x0C, XYZ3 = 0x0D, TEX1_1 = 0x14, TEX1_2 = 0x15, TEX2_1 = 0x16, TEX2_2 = 0x17,
  XYOFFSET_1 = 0x18, XYOFFSET_2 = 0x19, PRMODECONT = 0x1A, PRMODE = 0x1B, TEXCLUT = 0x1C,
  SCANMSK = 0x22, MIPTBP1_1 = 0x34, MIPTBP1_2 = 0x35, MIPTBP2_1 = 0x36, MIPTBP2_2 = 0x37,
  TEXA = 0x3B, FOGCOL = 0x3D, TEXFLUSH = 0x3F, SCISSOR_1 = 0x40, SCISSOR_2 = 0x41,
  ALPHA_1 = 0x42, ALPHA_2 = 0x43, DIMX = 0x44, DTHE = 0x45, COLCLAMP = 0x46,
  TEST_1 = 0x47, TEST_2 = 0x48, PABE = 0x49, FBA_1 = 0x4A, FBA_2 = 0x4B,
  FRAME_1 = 0x4C, FRAME_2 = 0x4D, ZBUF_1 = 0x4E, ZBUF_2 = 0x4F, BITBLTBUF = 0x50,
  TRXPOS = 0x51, TRXREG = 0x52, TRXDIR = 0x53, HWREG = 0x54, SIGNAL = 0x60,
  FINISH = 0x61, LABEL = 0x62,
};

// Privileged registers, as offsets from their base.
enum PrivRegister : uint32_t {
  PMODE = 0x0000, SMODE1 = 0x0010, SMODE2 = 0x0020, SRFSH = 0x0030, SYNCH1 = 0x0040,
  SYNCH2 = 0x0050, SYNCV = 0x0060, DISPFB1 = 0x0070, DISPLAY1 = 0x0080, DISPFB2 = 0x0090,
  DISPLAY2 = 0x00A0, EXTBUF = 0x00B0, EXTDATA = 0x00C0, EXTWRITE = 0x00D0, BGCOLOR = 0x00E0,
  CSR = 0x1000, IMR = 0x1010, BUSDIR = 0x1040, SIGLBLID = 0x1080,
};

enum PrimType : uint32_t {
  kPoint = 0, kLine = 1, kLineStrip = 2, kTriangle = 3, kTriangleStrip = 4, kTriangleFan = 5,
  kSprite = 6,
};

// The shift comes before the mask, so a field may straddle bit 32. `lo` must be under 64, and a
// field wider than 32 bits would lose its top. For example, bits(0x1234, 4, 8) shifts to 0x123 and
// masks to 0x23.
constexpr uint32_t bits(uint64_t v, int lo, int count) {
  return uint32_t((v >> lo) & ((uint64_t(1) << count) - 1));
}

// The drawing attributes of PRIM (or PRMODE).
struct PrimAttributes {
  // Bits 0 to 2 have no accessor but still take part in the comparison.
  uint64_t raw = 0;
  bool operator==(const PrimAttributes&) const = default;
  bool gouraud() const { return bits(raw, 3, 1); }
  bool textured() const { return bits(raw, 4, 1); }
  bool fogged() const { return bits(raw, 5, 1); }
  bool blended() const { return bits(raw, 6, 1); }
  bool antialiased() const { return bits(raw, 7, 1); }
  bool uvCoordinates() const { return bits(raw, 8, 1); }
  uint32_t context() const { return bits(raw, 9, 1); }
};

struct Tex0 {
  uint64_t raw = 0;
  bool operator==(const Tex0&) const = default;
  uint32_t tbp() const { return bits(raw, 0, 14); }
  uint32_t tbw() const { return bits(raw, 14, 6); }
  uint32_t psm() const { return bits(raw, 20, 6); }
  uint32_t tw() const { return bits(raw, 26, 4); }
  // Bits 30 to 33 cross the middle of the word, so `raw` must not be split into halves before this
  // is read.
  uint32_t th() const { return bits(raw, 30, 4); }
  bool tcc() const { return bits(raw, 34, 1); }
  uint32_t tfx() const { return bits(raw, 35, 2); }
  uint32_t cbp() const { return bits(raw, 37, 14); }
  uint32_t cpsm() const { return bits(raw, 51, 4); }
  uint32_t csm() const { return bits(raw, 55, 1); }
  uint32_t csa() const { return bits(raw, 56, 5); }
  uint32_t cld() const { return bits(raw, 61, 3); }
};

struct Tex1 {
  uint64_t raw = 0;
  bool operator==(const Tex1&) const = default;
  uint32_t lcm() const { return bits(raw, 0, 1); }
  uint32_t mxl() const { return bits(raw, 2, 3); }
  uint32_t mmag() const { return bits(raw, 5, 1); }
  uint32_t mmin() const { return bits(raw, 6, 3); }
  uint32_t l() const { return bits(raw, 19, 2); }
  // Signed, 4 fractional bits.
  int32_t k() const { return int32_t(bits(raw, 32, 12) << 20) >> 20; }
};

struct Clamp {
  uint64_t raw = 0;
  bool operator==(const Clamp&) const = default;
  uint32_t wms() const { return bits(raw, 0, 2); }
  uint32_t wmt() const { return bits(raw, 2, 2); }
  // The four limits are in texels of level 0; texel() shifts them right for smaller levels.
  uint32_t minu() const { return bits(raw, 4, 10); }
  uint32_t maxu() const { return bits(raw, 14, 10); }
  uint32_t minv() const { return bits(raw, 24, 10); }
  uint32_t maxv() const { return bits(raw, 34, 10); }
};

struct Test {
  uint64_t raw = 0;
  bool operator==(const Test&) const = default;
  bool ate() const { return bits(raw, 0, 1); }
  uint32_t atst() const { return bits(raw, 1, 3); }
  uint32_t aref() const { return bits(raw, 4, 8); }
  // In the general span, 0 drops a failing pixel, 1 writes its colour without depth, 2 its depth
  // without colour, and 3 its colour without alpha or depth.
  uint32_t afail() const { return bits(raw, 12, 2); }
  bool date() const { return bits(raw, 14, 1); }
  uint32_t datm() const { return bits(raw, 15, 1); }
  bool zte() const { return bits(raw, 16, 1); }
  // The span loops know two comparisons: 2 keeps a pixel whose depth is at least the stored one, 3
  // keeps one that is greater.
  uint32_t ztst() const { return bits(raw, 17, 2); }
};

// Selectors of the blend ((A - B) * C >> 7) + D. For a, b and d, 0 is the source colour, 1 the
// frame's, and anything else zero. For c, 0 is source alpha, 1 frame alpha, and anything else
// fix(), where 128 stands for one.
struct Alpha {
  uint64_t raw = 0;
  bool operator==(const Alpha&) const = default;
  uint32_t a() const { return bits(raw, 0, 2); }
  uint32_t b() const { return bits(raw, 2, 2); }
  uint32_t c() const { return bits(raw, 4, 2); }
  uint32_t d() const { return bits(raw, 6, 2); }
  uint32_t fix() const { return bits(raw, 32, 8); }
};

struct Frame {
  uint64_t raw = 0;
  bool operator==(const Frame&) const = default;
  uint32_t fbp() const { return bits(raw, 0, 9); }
  uint32_t fbw() const { return bits(raw, 16, 6); }
  uint32_t psm() const { return bits(raw, 24, 6); }
  // A set bit keeps the frame's old bit. The shift leaves exactly 32 bits, so no mask is needed.
  uint32_t fbmsk() const { return uint32_t(raw >> 32); }
};

struct Zbuf {
  uint64_t raw = 0;
  bool operator==(const Zbuf&) const = default;
  uint32_t zbp() const { return bits(raw, 0, 9); }
  // The register holds just the low four bits of the format; a stored 1 becomes 0x31.
  uint32_t psm() const { return 0x30 | bits(raw, 24, 4); }
  bool zmsk() const { return bits(raw, 32, 1); }
};

struct Scissor {
  uint64_t raw = 0;
  bool operator==(const Scissor&) const = default;
  uint32_t x0() const { return bits(raw, 0, 11); }
  uint32_t x1() const { return bits(raw, 16, 11); }
  uint32_t y0() const { return bits(raw, 32, 11); }
  uint32_t y1() const { return bits(raw, 48, 11); }
};

struct Texa {
  uint64_t raw = 0;
  bool operator==(const Texa&) const = default;
  uint32_t ta0() const { return bits(raw, 0, 8); }
  bool aem() const { return bits(raw, 15, 1); }
  uint32_t ta1() const { return bits(raw, 32, 8); }
};

// What one primitive is drawn with: the registers of its context and the shared ones.
struct DrawState {
  PrimAttributes prim;
  Tex0 tex0;
  Tex1 tex1;
  Clamp clamp;
  Test test;
  Alpha alpha;
  Frame frame;
  Zbuf zbuf;
  Scissor scissor;
  Texa texa;
  uint64_t miptbp1 = 0, miptbp2 = 0;
  uint32_t fogcol = 0;     // RGB
  uint64_t dimx = 0;
  // Without colclamp a colour wraps to its low eight bits. pabe skips blending where source alpha
  // is below 0x80, and fba sets the top alpha bit of what is written.
  bool dthe = false, colclamp = true, pabe = false, fba = false;

  bool operator==(const DrawState&) const = default;

  // Dither matrix entry (signed, -4..3) for window pixel (x, y).
  int dither(uint32_t x, uint32_t y) const {
    // Entries lie 4 bits apart and rows 16 bits apart, with the low three bits of each read. Pixel
    // (5, 2) reads from bit 2 * 16 + 1 * 4 = 36; a field of 6 is moved to the top and shifted back
    // arithmetically, giving -2.
    return int32_t(bits(dimx, int((y & 3) * 16 + (x & 3) * 4), 3) << 29) >> 29;
  }
};

// A vertex as the kick takes it: window coordinates with 4 fractional bits.
struct Vertex {
  int32_t x = 0, y = 0;
  uint32_t z = 0;
  uint8_t r = 0, g = 0, b = 0, a = 0, f = 0;
  float s = 0, t = 0, q = 1;
  int32_t u = 0, v = 0;  // texels, 4 fractional bits
};

// Copies the bit pattern without converting the number: 0x3F800000 becomes 1.0f. A pointer cast
// would break the aliasing rules.
inline float floatBits(uint32_t v) {
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

}  // namespace gs
