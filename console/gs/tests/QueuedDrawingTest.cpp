// Queued drawing on worker bands against drawing each primitive as it comes:
// random register streams (state changes, primitives of every kind, buffers
// and textures that overlap, render targets read as textures and colour
// tables, transfers each way, read-backs and events) leave the same local
// memory and read back the same data with any number of bands.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "console/gs/Gs.h"
#include "console/gs/Transfer.h"

namespace gs {
namespace {

struct Random {
  std::mt19937 gen;
  explicit Random(uint32_t seed) : gen(seed) {}
  uint32_t below(uint32_t n) { return uint32_t(gen() % n); }
  uint64_t any() { return uint64_t(gen()) | uint64_t(gen()) << 32; }
  bool chance(uint32_t percent) { return below(100) < percent; }
  template <class T, std::size_t N>
  T pick(const T (&values)[N]) {
    return values[below(N)];
  }
};

// One step of a stream.
struct Op {
  enum Kind { Register, Image, ReadBack, Peek } kind;
  uint8_t address = 0;
  uint64_t value = 0;
  std::vector<uint64_t> data;  // Image: the doublewords; ReadBack: how many (size)

  explicit Op(Kind k, uint8_t a = 0, uint64_t v = 0) : kind(k), address(a), value(v) {}
};

// Frame buffers and textures share a few pages so that primitives, transfers
// and texture reads meet in memory: pages 0-15 are drawn into (as frames at
// different bases and widths, and as depth), textures and colour tables are
// read from there or from pages 64 and up.
constexpr uint32_t kFramePages[] = {0, 2, 3, 4, 8};
constexpr uint32_t kDepthPages[] = {6, 10, 12, 3};
constexpr uint32_t kTextureBlocks[] = {64 * 32, 66 * 32, 0, 2 * 32, 4 * 32 + 8};
constexpr uint32_t kClutBlocks[] = {70 * 32, 0, 3 * 32 + 4};

uint64_t transferBitsOf(uint32_t psm) { return transferBits(Psm(psm)); }

class Stream {
 public:
  explicit Stream(uint32_t seed) : r_(seed) {}

  std::vector<Op> make(int steps) {
    for (int ctx = 0; ctx < 2; ++ctx) context(ctx);
    reg(PRMODECONT, 1);
    for (int i = 0; i < steps; ++i) {
      uint32_t what = r_.below(100);
      if (what < 45) primitive();
      else if (what < 70) context(r_.below(2));
      else if (what < 78) shared();
      else if (what < 86) upload();
      else if (what < 90) readBack();
      else if (what < 93) copyLocal();
      else if (what < 95) reg(r_.chance(50) ? FINISH : SIGNAL, r_.any());
      else if (what < 96) ops_.emplace_back(Op::Peek);
      else if (what < 98) renderToTexture();
      else manyTextures();
    }
    ops_.emplace_back(Op::Peek);
    return std::move(ops_);
  }

 private:
  void reg(uint8_t address, uint64_t value) { ops_.emplace_back(Op::Register, address, value); }

  // The drawing registers of one context.
  void context(uint32_t c) {
    static const uint32_t kFrames[] = {PSMCT32, PSMCT32, PSMCT32, PSMCT24, PSMCT16, PSMCT16S};
    uint64_t frame = uint64_t(r_.pick(kFramePages)) | uint64_t(1 + r_.below(3)) << 16 |
                     uint64_t(r_.pick(kFrames)) << 24;
    if (r_.chance(10)) frame |= (r_.any() & 0x0F0F00F0u) << 32;
    reg(uint8_t(FRAME_1 + c), frame);
    static const uint32_t kDepth[] = {0, 1, 1, 2, 0xA};
    reg(uint8_t(ZBUF_1 + c), uint64_t(r_.pick(kDepthPages)) | uint64_t(r_.pick(kDepth)) << 24 |
                                 uint64_t(r_.chance(20)) << 32);
    uint64_t test = uint64_t(r_.chance(85)) << 16 | uint64_t(1 + r_.below(3)) << 17;
    if (r_.chance(25))
      test |= 1 | uint64_t(r_.below(8)) << 1 | uint64_t(r_.below(256)) << 4 | uint64_t(r_.below(4)) << 12;
    if (r_.chance(10)) test |= uint64_t(1) << 14 | uint64_t(r_.below(2)) << 15;
    reg(uint8_t(TEST_1 + c), test);
    uint64_t alpha = r_.chance(50) ? (0 | 1 << 2 | uint64_t(r_.below(3)) << 4 | 1 << 6)
                                   : (uint64_t(r_.below(3)) | uint64_t(r_.below(3)) << 2 |
                                      uint64_t(r_.below(3)) << 4 | uint64_t(r_.below(3)) << 6);
    reg(uint8_t(ALPHA_1 + c), alpha | uint64_t(r_.below(256)) << 32);
    uint32_t x0 = r_.below(24), y0 = r_.below(24);
    reg(uint8_t(SCISSOR_1 + c), uint64_t(x0) | uint64_t(x0 + 40 + r_.below(150)) << 16 |
                                    uint64_t(y0) << 32 | uint64_t(y0 + 30 + r_.below(100)) << 48);
    reg(uint8_t(XYOFFSET_1 + c), uint64_t(r_.below(4) * 16) | uint64_t(r_.below(4) * 16) << 32);
    texture(c);
  }

  void texture(uint32_t c) {
    static const uint32_t kTex[] = {PSMCT32, PSMCT32, PSMCT24, PSMCT16, PSMCT16S, PSMT8,
                                    PSMT8,   PSMT4,   PSMT8H,  PSMT4HL, PSMT4HH};
    static const uint32_t kClut[] = {PSMCT32, PSMCT16, PSMCT16S};
    static const uint32_t kLoad[] = {0, 1, 1, 2, 4};
    uint64_t tex0 = uint64_t(r_.pick(kTextureBlocks)) | uint64_t(1 + r_.below(2)) << 14 |
                    uint64_t(r_.pick(kTex)) << 20 | uint64_t(2 + r_.below(5)) << 26 |
                    uint64_t(2 + r_.below(5)) << 30 | uint64_t(r_.below(2)) << 34 |
                    uint64_t(r_.below(4)) << 35 | uint64_t(r_.pick(kClutBlocks)) << 37 |
                    uint64_t(r_.pick(kClut)) << 51 | uint64_t(r_.below(32)) << 56 |
                    uint64_t(r_.pick(kLoad)) << 61;
    reg(uint8_t(TEX0_1 + c), tex0);
    uint64_t mmag = r_.below(2), mmin = r_.chance(70) ? mmag : r_.below(6);
    reg(uint8_t(TEX1_1 + c), uint64_t(r_.below(2)) | uint64_t(r_.below(3)) << 2 | mmag << 5 | mmin << 6 |
                                 uint64_t(r_.below(4)) << 19 | uint64_t(r_.below(4096)) << 32);
    reg(uint8_t(MIPTBP1_1 + c), uint64_t(67 * 32) | uint64_t(1) << 14 | uint64_t(68 * 32) << 20 |
                                    uint64_t(1) << 34 | uint64_t(69 * 32) << 40 | uint64_t(1) << 54);
    uint64_t clamp = r_.chance(60) ? 0 : uint64_t(r_.below(4)) | uint64_t(r_.below(4)) << 2;
    reg(uint8_t(CLAMP_1 + c), clamp | uint64_t(r_.below(64)) << 4 | uint64_t(r_.below(64)) << 14 |
                                  uint64_t(r_.below(64)) << 24 | uint64_t(r_.below(64)) << 34);
  }

  // Registers both contexts share.
  void shared() {
    switch (r_.below(7)) {
      case 0: reg(COLCLAMP, r_.chance(80)); break;
      case 1: reg(DTHE, r_.chance(50)); break;
      case 2: reg(DIMX, r_.any()); break;
      case 3: reg(PABE, r_.chance(20)); break;
      case 4: reg(uint8_t(FBA_1 + r_.below(2)), r_.chance(20)); break;
      case 5: reg(FOGCOL, r_.any() & 0xFFFFFF); break;
      default: reg(TEXA, uint64_t(r_.below(256)) | uint64_t(r_.below(2)) << 15 | uint64_t(r_.below(256)) << 32); break;
    }
  }

  // A vertex near (cx, cy), in primitive coordinates.
  void vertex(int32_t cx, int32_t cy, int32_t spread, bool kick, bool fog) {
    reg(RGBAQ, r_.any() & 0x3FFFFFFFFFFFFFFFull);  // Q stays a modest float
    float s = float(r_.below(3000)) / 1000.0f - 1.0f, t = float(r_.below(3000)) / 1000.0f - 1.0f;
    uint32_t sb, tb;
    std::memcpy(&sb, &s, 4);
    std::memcpy(&tb, &t, 4);
    reg(ST, sb | uint64_t(tb) << 32);
    reg(UV, r_.below(0x4000) | uint64_t(r_.below(0x4000)) << 16);
    int32_t x = cx + int32_t(r_.below(uint32_t(2 * spread * 16 + 1))) - spread * 16;
    int32_t y = cy + int32_t(r_.below(uint32_t(2 * spread * 16 + 1))) - spread * 16;
    if (r_.chance(40)) {  // on whole pixels, where the fill rule decides
      x &= ~15;
      y &= ~15;
    }
    uint64_t xy = uint64_t(uint32_t(x) & 0xFFFF) | uint64_t(uint32_t(y) & 0xFFFF) << 16;
    uint32_t z = uint32_t(r_.any());
    if (fog) reg(kick ? XYZF2 : XYZF3, xy | uint64_t(z & 0xFFFFFF) << 32 | uint64_t(r_.below(256)) << 56);
    else reg(kick ? XYZ2 : XYZ3, xy | uint64_t(z) << 32);
  }

  void primitive() {
    static const uint32_t kTypes[] = {kTriangle, kTriangle, kTriangle, kTriangleStrip, kTriangleFan,
                                      kSprite,   kSprite,   kLine,     kLineStrip,     kPoint};
    uint32_t type = r_.pick(kTypes);
    uint64_t prim = type | uint64_t(r_.chance(70)) << 3 | uint64_t(r_.chance(60)) << 4 |
                    uint64_t(r_.chance(15)) << 5 | uint64_t(r_.chance(50)) << 6 |
                    uint64_t(r_.chance(50)) << 8 | uint64_t(r_.below(2)) << 9;
    reg(PRIM, prim);
    bool fog = r_.chance(30);
    // Mostly small primitives, some across the whole frame.
    int32_t spread = r_.chance(75) ? 2 + int32_t(r_.below(14)) : 100;
    int32_t cx = int32_t(r_.below(160)) * 16, cy = int32_t(r_.below(130)) * 16;
    int vertices = type == kTriangleStrip || type == kTriangleFan ? 3 + int(r_.below(5))
                   : type == kLineStrip                           ? 2 + int(r_.below(4))
                   : type == kPoint                               ? 1 + int(r_.below(3))
                   : type == kTriangle                            ? 3
                                                                  : 2;
    for (int i = 0; i < vertices; ++i) vertex(cx, cy, spread, !r_.chance(5), fog);
  }

  // Draws into a buffer, then reads it as a texture or colour table at once.
  void renderToTexture() {
    uint32_t c = r_.below(2), page = 8 + r_.below(2) * 2;
    reg(uint8_t(FRAME_1 + c), uint64_t(page) | uint64_t(1) << 16 | uint64_t(PSMCT32) << 24);
    reg(uint8_t(TEST_1 + c), 0);
    reg(uint8_t(SCISSOR_1 + c), uint64_t(63) << 16 | uint64_t(31) << 48);
    reg(uint8_t(XYOFFSET_1 + c), 0);
    reg(PRIM, kSprite | uint64_t(c) << 9);
    for (int i = 0; i < 2; ++i) {
      reg(RGBAQ, r_.any() & 0xFFFFFFFF);
      reg(XYZ2, uint64_t(i * 64 * 16) | uint64_t(i * 32 * 16) << 16);
    }
    context(1 - c);
    bool clut = r_.chance(50);
    uint64_t tex0 = uint64_t(page * 32) | uint64_t(1) << 14 | uint64_t(clut ? PSMT8 : PSMCT32) << 20 |
                    uint64_t(5) << 26 | uint64_t(5) << 30 | uint64_t(1) << 35;
    if (clut) tex0 = uint64_t(64 * 32) | uint64_t(2) << 14 | uint64_t(PSMT8) << 20 | uint64_t(5) << 26 |
                     uint64_t(5) << 30 | uint64_t(1) << 35 | uint64_t(page * 32) << 37 | uint64_t(1) << 61;
    reg(uint8_t(TEX0_1 + 1 - c), tex0);
    reg(uint8_t(TEX1_1 + 1 - c), 0);
    reg(uint8_t(CLAMP_1 + 1 - c), 0);
    reg(PRIM, kSprite | 1 << 4 | 1 << 8 | uint64_t(1 - c) << 9);
    for (int i = 0; i < 2; ++i) {
      reg(RGBAQ, r_.any() & 0xFFFFFFFF);
      reg(UV, uint64_t(i * 32 * 16) | uint64_t(i * 32 * 16) << 16);
      reg(XYZ2, uint64_t(16 * 16 + i * 48 * 16) | uint64_t(16 * 16 + i * 40 * 16) << 16);
    }
  }

  // More textures than the texture cache has slots, each on a small sprite:
  // queued sprites still read the slots the later ones decode into.
  void manyTextures() {
    uint32_t c = r_.below(2);
    context(c);
    reg(uint8_t(TEST_1 + c), 0);
    reg(uint8_t(TEX1_1 + c), 0);
    reg(uint8_t(CLAMP_1 + c), 0);
    for (uint32_t i = 0; i < 40; ++i) {
      reg(uint8_t(TEX0_1 + c), uint64_t(64 * 32 + i * 4) | uint64_t(1) << 14 | uint64_t(PSMCT32) << 20 |
                                   uint64_t(3) << 26 | uint64_t(3) << 30 | uint64_t(1) << 35);
      reg(PRIM, kSprite | 1 << 4 | 1 << 8 | uint64_t(c) << 9);
      for (int k = 0; k < 2; ++k) {
        reg(RGBAQ, 0x80808080u);
        reg(UV, uint64_t(k * 8 * 16) | uint64_t(k * 8 * 16) << 16);
        reg(XYZ2, uint64_t(((i % 12) * 10 + k * 8) * 16) | uint64_t(((i / 12) * 10 + k * 8) * 16) << 16);
      }
    }
  }

  void upload() {
    static const uint32_t kPsm[] = {PSMCT32, PSMCT24, PSMCT16, PSMT8, PSMT4};
    static const uint32_t kBlocks[] = {64 * 32, 66 * 32, 70 * 32, 0, 2 * 32, 5 * 32};
    uint32_t psm = r_.pick(kPsm);
    uint32_t w = 16 * (1 + r_.below(3)), h = 1 + r_.below(24);
    reg(BITBLTBUF, uint64_t(r_.pick(kBlocks)) << 32 | uint64_t(1 + r_.below(2)) << 48 | uint64_t(psm) << 56);
    reg(TRXPOS, uint64_t(r_.below(64)) << 32 | uint64_t(r_.below(64)) << 48);
    reg(TRXREG, uint64_t(w) | uint64_t(h) << 32);
    reg(TRXDIR, 0);
    Op image(Op::Image);
    image.data.resize((w * h * transferBitsOf(psm) + 63) / 64);
    for (uint64_t& d : image.data) d = r_.any();
    ops_.push_back(std::move(image));
  }

  void readBack() {
    static const uint32_t kPsm[] = {PSMCT32, PSMCT16, PSMZ24, PSMT8};
    uint32_t psm = r_.pick(kPsm);
    uint32_t w = 16 * (1 + r_.below(4)), h = 1 + r_.below(32);
    reg(BITBLTBUF, uint64_t(r_.below(12) * 32) | uint64_t(1 + r_.below(2)) << 16 | uint64_t(psm) << 24);
    reg(TRXPOS, uint64_t(r_.below(64)) | uint64_t(r_.below(64)) << 16);
    reg(TRXREG, uint64_t(w) | uint64_t(h) << 32);
    reg(TRXDIR, 1);
    Op back(Op::ReadBack);
    back.data.resize((w * h * transferBitsOf(psm) + 63) / 64);
    ops_.push_back(std::move(back));
  }

  void copyLocal() {
    static const uint32_t kPsm[] = {PSMCT32, PSMCT16};
    uint32_t psm = r_.pick(kPsm);
    reg(BITBLTBUF, uint64_t(r_.below(12) * 32) | uint64_t(2) << 16 | uint64_t(psm) << 24 |
                       uint64_t(r_.pick(kTextureBlocks)) << 32 | uint64_t(2) << 48 | uint64_t(psm) << 56);
    reg(TRXPOS, uint64_t(r_.below(64)) | uint64_t(r_.below(64)) << 16 | uint64_t(r_.below(64)) << 32 |
                    uint64_t(r_.below(64)) << 48);
    reg(TRXREG, uint64_t(8 + r_.below(40)) | uint64_t(1 + r_.below(40)) << 32);
    reg(TRXDIR, 2);
  }

  Random r_;
  std::vector<Op> ops_;
};

// What a stream leaves: local memory, and what was read back on the way.
struct Outcome {
  std::vector<uint8_t> memory;
  std::vector<uint64_t> readBack;
  uint64_t pixels = 0;
};

// With `frontEnd`, the GS takes the register writes on a thread of its own too.
Outcome play(const std::vector<Op>& ops, int threads, bool held, uint32_t seed, bool frontEnd = false) {
  Gs gs;
  if (frontEnd) gs.setThreads(threads);
  else gs.rasterizer().setThreads(threads);
  gs.rasterizer().setQueueHeld(held);
  std::mt19937 fill(seed);
  uint8_t* bytes = gs.memory().bytes();
  for (uint32_t i = 0; i < 160 * kPageBytes; ++i) bytes[i] = uint8_t(fill());
  Outcome out;
  for (const Op& op : ops) {
    switch (op.kind) {
      case Op::Register: gs.writeRegister(op.address, op.value); break;
      case Op::Image: gs.writeImage(op.data.data(), op.data.size()); break;
      case Op::ReadBack: {
        std::vector<uint64_t> data(op.data.size());
        data.resize(gs.readImage(data.data(), data.size()));
        out.readBack.insert(out.readBack.end(), data.begin(), data.end());
        break;
      }
      case Op::Peek: {
        // Local memory read in the middle of the stream sees every primitive before.
        const uint8_t* m = gs.memory().bytes();
        uint64_t h = 1469598103934665603ull;
        for (uint32_t i = 0; i < 80 * kPageBytes; ++i) h = (h ^ m[i]) * 1099511628211ull;
        out.readBack.push_back(h);
        break;
      }
    }
  }
  out.pixels = gs.rasterizer().pixelsDrawn();
  const uint8_t* m = gs.memory().bytes();
  out.memory.assign(m, m + kLocalMemoryBytes);
  return out;
}

long firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return long(i);
  return -1;
}

TEST(QueuedDrawing, AnyNumberOfBandsLeavesTheSameMemory) {
#if defined(__SANITIZE_THREAD__)
  constexpr int kStreams = 3, kSteps = 160;  // races show in any stream; each is slow here
#else
  constexpr int kStreams = 12, kSteps = 160;
#endif
  uint64_t pixels = 0;
  for (int s = 0; s < kStreams; ++s) {
    uint32_t seed = 4242u + uint32_t(s) * 7919u;
    std::vector<Op> ops = Stream(seed).make(kSteps);
    Outcome one = play(ops, 1, false, seed);
    pixels += one.pixels;
    // Held: the bands draw only when something waits, so that a missing wait
    // shows whatever the timing. Front end: the writes are taken on a thread
    // of their own, which every read waits for.
    struct Variant {
      int bands;
      bool held, frontEnd;
    };
    for (Variant v : {Variant{2, false, false}, Variant{3, false, false}, Variant{8, false, false},
                      Variant{3, true, false}, Variant{2, false, true}, Variant{3, false, true},
                      Variant{8, false, true}}) {
      Outcome many = play(ops, v.bands, v.held, seed, v.frontEnd);
      std::string what = "stream " + std::to_string(s) + ", " + std::to_string(v.bands) + " bands" +
                         (v.held ? " held" : "") + (v.frontEnd ? " with a front end" : "");
      long at = firstDifference(one.memory, many.memory);
      EXPECT_EQ(at, -1) << what << ": first difference at byte " << at << " (page " << at / long(kPageBytes) << ")";
      EXPECT_TRUE(one.readBack == many.readBack) << what << ": read-backs differ";
      EXPECT_EQ(one.pixels, many.pixels) << what;
      if (HasFailure()) return;
    }
  }
  // The streams must draw, not just agree on drawing nothing.
  EXPECT_GT(pixels, uint64_t(kStreams) * 10000);
}

// A stream's start: a 64 x 32 PSMCT32 frame at page 0, drawn without tests.
std::vector<Op> smallFrame() {
  std::vector<Op> ops;
  auto reg = [&](uint8_t address, uint64_t value) { ops.emplace_back(Op::Register, address, value); };
  reg(PRMODECONT, 1);
  reg(FRAME_1, uint64_t(0) | uint64_t(1) << 16 | uint64_t(PSMCT32) << 24);
  reg(TEST_1, 0);
  reg(SCISSOR_1, uint64_t(63) << 16 | uint64_t(31) << 48);
  reg(XYOFFSET_1, 0);
  return ops;
}

// More states than the queue keeps at once, each drawn by a pixel of its own
// with its own blend factor: the queue must not reuse a state's place before
// the sprites under it are drawn (while held, none is drawn before the end).
TEST(QueuedDrawing, MoreStatesThanTheQueueKeepsDrawUnderTheirOwn) {
  std::vector<Op> ops = smallFrame();
  auto reg = [&](uint8_t address, uint64_t value) { ops.emplace_back(Op::Register, address, value); };
  reg(PRIM, kSprite | 1 << 6);
  for (uint32_t i = 0; i < 700; ++i) {
    // (Cs - Cd) * FIX >> 7 + Cd, FIX changing with every sprite.
    reg(ALPHA_1, 0 | 1 << 2 | 2 << 4 | 1 << 6 | uint64_t(i % 127) << 32);
    reg(RGBAQ, 0x80000000u | (i * 0x2F1D0Bu & 0xFFFFFF));
    uint32_t x = i % 64, y = i / 64 * 3;
    reg(XYZ2, uint64_t(x * 16) | uint64_t(y * 16) << 16);
    reg(XYZ2, uint64_t((x + 1) * 16) | uint64_t((y + 1) * 16) << 16);
  }
  ops.emplace_back(Op::Peek);
  Outcome one = play(ops, 1, false, 99);
  for (int bands : {3, 8}) {
    for (bool held : {false, true}) {
      Outcome many = play(ops, bands, held, 99);
      long at = firstDifference(one.memory, many.memory);
      EXPECT_EQ(at, -1) << bands << " bands" << (held ? " held" : "") << ": first difference at byte " << at;
    }
  }
}

// Sprites of one state that each copy, as a texture, the block the sprite
// before drew: every copy sees the one before it, with any number of bands.
TEST(QueuedDrawing, SpritesReadWhatTheSpriteBeforeDrewUnderOneState) {
  std::vector<Op> ops = smallFrame();
  auto reg = [&](uint8_t address, uint64_t value) { ops.emplace_back(Op::Register, address, value); };
  // The frame's own page as a 64 x 32 texture, texels as they are (DECAL).
  reg(TEX0_1, uint64_t(0) | uint64_t(1) << 14 | uint64_t(PSMCT32) << 20 | uint64_t(6) << 26 | uint64_t(5) << 30 |
                  uint64_t(1) << 34 | uint64_t(1) << 35);
  reg(TEX1_1, 0);
  reg(CLAMP_1, 0);
  reg(PRIM, kSprite | 1 << 4 | 1 << 8);
  for (uint32_t k = 1; k < 8; ++k) {
    reg(UV, uint64_t((k - 1) * 8 * 16));
    reg(XYZ2, uint64_t(k * 8 * 16));
    reg(UV, uint64_t(k * 8 * 16) | uint64_t(8 * 16) << 16);
    reg(XYZ2, uint64_t((k + 1) * 8 * 16) | uint64_t(8 * 16) << 16);
  }
  for (int bands : {1, 3, 8}) {
    for (bool held : {false, true}) {
      Outcome out = play(ops, bands, held, 7);
      auto at = [&](uint32_t x, uint32_t y) {
        uint32_t v;
        std::memcpy(&v, &out.memory[LocalMemory::pixelAddress(PSMCT32, 0, 1, x, y)], 4);
        return v;
      };
      int wrong = 0;
      for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 8; x < 64; ++x) wrong += at(x, y) != at(x % 8, y);
      EXPECT_EQ(wrong, 0) << bands << " bands" << (held ? " held" : "");
    }
  }
}

// Triangles of one state that each read the rows of a texture whose image
// data came in just before them, with no register written between: each sees
// its rows as they arrived, with any number of bands.
TEST(QueuedDrawing, TrianglesOfOneStateReadATextureAsItsImageArrives) {
  std::vector<Op> ops = smallFrame();
  auto reg = [&](uint8_t address, uint64_t value) { ops.emplace_back(Op::Register, address, value); };
  constexpr uint64_t kTexture = 64 * 32;  // blocks: page 64
  reg(TEX0_1, kTexture | uint64_t(1) << 14 | uint64_t(PSMCT32) << 20 | uint64_t(6) << 26 | uint64_t(5) << 30 |
                  uint64_t(1) << 34 | uint64_t(1) << 35);
  reg(TEX1_1, 0);
  reg(CLAMP_1, 0);
  // A 64 x 32 upload into the texture, its data eight rows at a time.
  reg(BITBLTBUF, kTexture << 32 | uint64_t(1) << 48 | uint64_t(PSMCT32) << 56);
  reg(TRXPOS, 0);
  reg(TRXREG, uint64_t(64) | uint64_t(32) << 32);
  reg(TRXDIR, 0);
  reg(PRIM, kTriangle | 1 << 4 | 1 << 8);
  std::mt19937 texels(5);
  std::vector<uint32_t> image(64 * 32);
  for (uint32_t& t : image) t = uint32_t(texels()) | 0x80000000u;
  auto vertex = [&](uint32_t x, uint32_t y) {
    reg(UV, uint64_t(x * 16) | uint64_t(y * 16) << 16);
    reg(XYZ2, uint64_t(x * 16) | uint64_t(y * 16) << 16);
  };
  for (uint32_t rows = 0; rows < 32; rows += 8) {
    Op data(Op::Image);
    data.data.resize(64 * 8 / 2);
    std::memcpy(data.data.data(), &image[rows * 64], 64 * 8 * 4);
    ops.push_back(std::move(data));
    // Two triangles over the frame's rows `rows` to `rows + 7`, texels as they lie.
    for (uint32_t corner : {0u, 1u, 2u, 1u, 2u, 3u}) vertex(corner & 1 ? 64 : 0, rows + (corner & 2 ? 8 : 0));
  }
  for (int bands : {1, 3, 8}) {
    for (bool frontEnd : {false, true}) {
      Outcome out = play(ops, bands, false, 11, frontEnd);
      int wrong = 0;
      for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
          uint32_t v;
          std::memcpy(&v, &out.memory[LocalMemory::pixelAddress(PSMCT32, 0, 1, x, y)], 4);
          wrong += v != image[y * 64 + x];
        }
      EXPECT_EQ(wrong, 0) << bands << " bands" << (frontEnd ? " with a front end" : "");
    }
  }
}

// With a front end, a write returns before it is taken: each read of what the
// writes change sees every write before it, whichever comes first.
TEST(QueuedDrawing, ReadsThroughAFrontEndSeeEveryWriteBeforeThem) {
  struct Read {
    const char* what;
    uint64_t (*read)(Gs& gs);
  };
  const Read reads[] = {
      {"the last RGBAQ", [](Gs& gs) { return gs.readRegister(RGBAQ); }},
      {"the state's frame", [](Gs& gs) { return gs.drawState(0).frame.raw; }},
      {"primitives drawn", [](Gs& gs) { return gs.primitivesDrawn(); }},
      {"the last sprite's pixel",
       [](Gs& gs) {
         uint32_t v;
         gs.settlePages(0, 1);
         std::memcpy(&v, gs.memoryAsIs().bytes() + LocalMemory::pixelAddress(PSMCT32, 0, 1, 63, 31), 4);
         return uint64_t(v);
       }},
      {"the FINISH event", [](Gs& gs) {
         gs.writeRegister(FINISH, 0);
         return gs.readPrivileged(CSR) & kCsrFinish;
       }}};
  std::vector<Op> ops = smallFrame();
  auto reg = [&](uint8_t address, uint64_t value) { ops.emplace_back(Op::Register, address, value); };
  reg(PRIM, kSprite);
  constexpr uint32_t kSprites = 3000;
  for (uint32_t i = 0; i < kSprites; ++i) {
    reg(RGBAQ, 0x80000000u | i);
    reg(XYZ2, 0);
    reg(XYZ2, uint64_t(64 * 16) | uint64_t(32 * 16) << 16);
  }
  const uint64_t expected[] = {0x80000000u | (kSprites - 1), uint64_t(1) << 16 | uint64_t(PSMCT32) << 24, kSprites,
                               0x80000000u | (kSprites - 1), kCsrFinish};
  for (std::size_t r = 0; r < std::size(reads); ++r) {
    for (int bands : {2, 8}) {
      Gs gs;
      gs.setThreads(bands);
      for (const Op& op : ops) gs.writeRegister(op.address, op.value);
      EXPECT_EQ(reads[r].read(gs), expected[r]) << reads[r].what << ", " << bands << " bands";
    }
  }
}

}  // namespace
}  // namespace gs
