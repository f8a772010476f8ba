/*
 * Turns general register writes into drawing state, queued vertices, colour-table loads and
 * transfers, and keeps the privileged registers in step with a page the guest reads and writes. A
 * write enters at writeRegister and ends in applyRegister, either directly or through the front
 * end's thread, which calls takeRegisters. Vertex writes go through addVertex, which takes the
 * drawing state when it is stale, stores the vertex and kicks a primitive to the rasteriser once
 * enough are queued. While a front end runs, its thread works on the general registers, vertex
 * queue and rasteriser, so a caller must settle() before touching them. The privileged side
 * follows one order: take the guest's stores, change the registers, publish.
 */
#include "console/gs/Gs.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "console/gs/Interpolation.h"
#include "console/gs/TexelFormat.h"

namespace gs {
namespace {

// The registers of the privileged page, CSR first (see syncPrivilegedPage): the
// four of the 0x1000 block and the sixteen words of the display block.
constexpr uint32_t kPageOffsets[] = {CSR,    IMR,    BUSDIR, SIGLBLID, 0x0000, 0x0010, 0x0020,
                                     0x0030, 0x0040, 0x0050, 0x0060,   0x0070, 0x0080, 0x0090,
                                     0x00A0, 0x00B0, 0x00C0, 0x00D0,   0x00E0, 0x00F0};

// How a front-end entry is taken: a vertex's colour and coordinates only set
// their registers, a vertex position adds it, the rest may change the drawing
// state; the owner's own entries place page holds.
enum WriteKind : uint8_t { kStateWrite, kVertexValue, kXyz2, kXyzf2, kXyz3, kXyzf3, kControlEntry };
// Indexed by an entry's address, with one place past the 256 registers for kControl. Whatever is
// not named here stays zero, which is kStateWrite, so an unlisted register counts as one that may
// change the drawing state.
constexpr auto kWriteKinds = [] {
  std::array<uint8_t, FrontEnd::kControl + 1> k{};
  k[FrontEnd::kControl] = kControlEntry;
  k[RGBAQ] = k[ST] = k[UV] = k[FOG] = kVertexValue;
  k[XYZ2] = kXyz2;
  k[XYZF2] = kXyzf2;
  k[XYZ3] = kXyz3;
  k[XYZF3] = kXyzf3;
  return k;
}();

}  // namespace

Gs::Gs() : rasterizer_(memory_, clut_) { resetState(); }

// Destroying the front end drains it, and its last writes still use the registers and the
// rasteriser, so it goes before the members do. The hold is released after that, because one of
// the drained entries may have placed it.
Gs::~Gs() {
  if (gif::gsSink() == this) gif::setGsSink(nullptr);
  FrontEnd::destroy(frontEnd_);
  rasterizer_.releaseHold();
}

// The old front end is drained and ended before the bands change, since its thread calls the
// rasteriser. The pointer is cleared so that settle() does nothing until a new one exists.
void Gs::setThreads(int threads) {
  FrontEnd::destroy(frontEnd_);
  frontEnd_ = nullptr;
  rasterizer_.setThreads(threads);
  if (rasterizer_.threads() > 1) frontEnd_ = FrontEnd::create(&Gs::takeRegisters, &Gs::frontEndIdle, this);
}

void Gs::takeRegisters(void* self, const FrontEnd::Entry* writes, std::size_t count) {
  Gs& gs = *static_cast<Gs*>(self);
  for (const FrontEnd::Entry* w = writes; w != writes + count; ++w) {
    const uint64_t value = w->value;
    switch (kWriteKinds[w->address]) {
      case kVertexValue: gs.regs_[w->address] = value; break;
      case kXyz2: gs.addVertex(value, false, true); break;
      case kXyzf2: gs.addVertex(value, true, true); break;
      case kXyz3: gs.addVertex(value, false, false); break;
      case kXyzf3: gs.addVertex(value, true, false); break;
      case kControlEntry: {
        // The entry carries the hold's running number, not the hold itself; the number modulo
        // kPendingHolds finds its slot.
        const PendingHold& h = gs.pendingHolds_[value % kPendingHolds];
        gs.rasterizer_.holdPages(h.first, h.count, h.hold);
        // Counted only after the slot has been read: the release store pairs with the acquire load
        // in holdPages, which may then fill the slot again.
        gs.holdsPlaced_.store(value + 1, std::memory_order_release);
        break;
      }
      default: gs.applyRegister(uint8_t(w->address), value); break;
    }
  }
}

void Gs::holdPages(const uint32_t first[2], const uint32_t count[2], Rasterizer::PageHold* hold) {
  if (!frontEnd_) {
    rasterizer_.holdPages(first, count, hold);
    return;
  }
  // A full ring of holds waits for the front end to place them.
  if (holdsPut_ - holdsPlaced_.load(std::memory_order_acquire) >= kPendingHolds) settle();
  // With 16 put and none placed, the check above settles first, and hold 16 then reuses slot 0.
  // The slot must be full before putControl, because the thread may read it as soon as it is told.
  PendingHold& h = pendingHolds_[holdsPut_ % kPendingHolds];
  for (int i = 0; i < 2; ++i) {
    h.first[i] = first[i];
    h.count[i] = count[i];
  }
  h.hold = hold;
  frontEnd_->putControl(holdsPut_++);
}

// The front end has taken every write: the bands get what it queued.
void Gs::frontEndIdle(void* self) { static_cast<Gs*>(self)->rasterizer_.flush(); }

// The guest's stores are taken before the reset, so the observer is told of them and the publish
// at the end does not overwrite them unseen.
void Gs::reset() {
  settle();
  syncPrivilegedPage();
  resetState();
  publishPrivilegedPage();
}

// Neither settles nor publishes: the callers do the first beforehand and the second afterwards.
void Gs::resetState() {
  std::memset(regs_, 0, sizeof regs_);
  std::memset(priv_, 0, sizeof priv_);
  // Scissors open, colour clamp on: what drawing expects before any set-up.
  regs_[SCISSOR_1] = regs_[SCISSOR_2] = (uint64_t(2047) << 16) | (uint64_t(2047) << 48);
  regs_[COLCLAMP] = 1;
  regs_[PRMODECONT] = 1;  // attributes from PRIM
  // The upper word is Q, here the bits of the float 1.0.
  regs_[RGBAQ] = uint64_t(0x3F800000) << 32;
  regs_[TEST_1] = regs_[TEST_2] = uint64_t(1) << 16 | uint64_t(1) << 17;  // ZTE on, ALWAYS
  csr_ = 0;
  // Masks all five events: pendingInterrupts reads the mask from bits 8 to 12.
  imr_ = 0xFF00;
  siglblid_ = 0;
  cbp0_ = cbp1_ = 0;
  queued_ = 0;
  kickContext_ = -1;
}

// Only the attributes can come from PRMODE; addVertex and kick read the primitive's type from PRIM
// either way.
PrimAttributes Gs::attributes() const {
  PrimAttributes p;
  p.raw = (regs_[PRMODECONT] & 1) ? regs_[PRIM] : regs_[PRMODE];
  return p;
}

// Context 2's registers directly follow context 1's, so adding `c` (0 or 1) picks the right one.
DrawState Gs::stateOf(uint32_t c) const {
  DrawState s;
  c &= 1;
  s.prim = attributes();
  s.tex0.raw = regs_[TEX0_1 + c];
  s.tex1.raw = regs_[TEX1_1 + c];
  s.clamp.raw = regs_[CLAMP_1 + c];
  s.test.raw = regs_[TEST_1 + c];
  s.alpha.raw = regs_[ALPHA_1 + c];
  s.frame.raw = regs_[FRAME_1 + c];
  s.zbuf.raw = regs_[ZBUF_1 + c];
  s.scissor.raw = regs_[SCISSOR_1 + c];
  s.miptbp1 = regs_[MIPTBP1_1 + c];
  s.miptbp2 = regs_[MIPTBP2_1 + c];
  if (bits(s.tex1.raw, 9, 1)) {
    // MTBA: levels 1 to 3 follow level 0 in memory, each buffer half as wide.
    uint32_t psm = s.tex0.psm();
    uint32_t bpp = psm == PSMT4 ? 4 : psm == PSMT8 ? 8 : is16Bit(psm) ? 16 : 32;
    uint32_t bp = s.tex0.tbp(), bw = s.tex0.tbw();
    uint64_t mip = 0;
    for (uint32_t level = 0; level < 3; ++level) {
      uint32_t w = uint32_t(levelSize(logWidth(s.tex0), level));
      uint32_t h = uint32_t(levelSize(logHeight(s.tex0), level));
      // The blocks level `level` takes, rounded up; added to its base they give the base of the
      // next level.
      uint32_t blocks = (w * h * bpp / 8 + kBlockBytes - 1) / kBlockBytes;
      bp = (bp + blocks) & 0x3FFF;
      bw = bw > 1 ? bw / 2 : 1;
      // Each level takes 20 bits, 14 of base and 6 of width, at bits 0, 20 and 40. A level 0 width
      // of 4 gives 2, 1 and 1.
      mip |= (uint64_t(bp) | uint64_t(bw) << 14) << (20 * level);
    }
    s.miptbp1 = mip;
  }
  s.fba = regs_[FBA_1 + c] & 1;
  s.texa.raw = regs_[TEXA];
  s.fogcol = uint32_t(regs_[FOGCOL] & 0xFFFFFF);
  s.dimx = regs_[DIMX];
  s.dthe = regs_[DTHE] & 1;
  s.colclamp = regs_[COLCLAMP] & 1;
  s.pabe = regs_[PABE] & 1;
  return s;
}

void Gs::writeRegister(uint8_t address, uint64_t value) {
  if (frontEnd_) {
    // These three change csr_ or siglblid_ and the bound page, which the caller's thread uses
    // without settling, so they must not run on the front end's thread.
    if (address != SIGNAL && address != FINISH && address != LABEL) {
      frontEnd_->put(address, value);
      return;
    }
    frontEnd_->drain();
  }
  applyRegister(address, value);
}

void Gs::applyRegister(uint8_t address, uint64_t value) {
  // A vertex's own registers leave the drawing state as it is.
  if (kWriteKinds[address] == kStateWrite) kickContext_ = -1;
  switch (address) {
    case PRIM:
      regs_[PRIM] = value;
      // Vertices left from an unfinished primitive are dropped. slot_ needs no reset, as it stays
      // an ordering of the three places.
      queued_ = 0;
      return;
    case XYZF2: addVertex(value, true, true); return;
    case XYZ2: addVertex(value, false, true); return;
    case XYZF3: addVertex(value, true, false); return;
    case XYZ3: addVertex(value, false, false); return;
    case TEX0_1: case TEX0_2:
      regs_[address] = value;
      loadClut(address - TEX0_1);
      return;
    case TEX2_1: case TEX2_2: {
      // TEX2 replaces the format and colour-table fields of TEX0.
      uint64_t mask = (uint64_t(0x3F) << 20) | (~uint64_t(0) << 37);
      uint8_t tex0 = uint8_t(TEX0_1 + (address - TEX2_1));
      // Bits 20 to 25 and 37 to 63 come from the new value, the rest stay as TEX0 had them.
      // loadClut reads the merged TEX0, so it must come after this.
      regs_[tex0] = (regs_[tex0] & ~mask) | (value & mask);
      regs_[address] = value;
      loadClut(address - TEX2_1);
      return;
    }
    case SIGNAL: {
      rasterizer_.finish();
      // Taken before siglblid_ changes, or the publish below would overwrite a guest store not yet
      // seen.
      syncPrivilegedPage();
      uint32_t id = uint32_t(value), msk = uint32_t(value >> 32);
      uint32_t old = uint32_t(siglblid_);
      // Only the bits set in `msk` change: an old 0x1234 with id 0xFF and mask 0x0F becomes
      // 0x123F. The upper half, which LABEL writes, is kept.
      siglblid_ = (siglblid_ & 0xFFFFFFFF00000000ull) | ((old & ~msk) | (id & msk));
      csr_ |= kCsrSignal;
      regs_[address] = value;
      publishPrivilegedPage();
      return;
    }
    case FINISH:
      rasterizer_.finish();  // everything before it is drawn
      syncPrivilegedPage();
      csr_ |= kCsrFinish;
      regs_[address] = value;
      publishPrivilegedPage();
      return;
    case LABEL: {
      rasterizer_.finish();
      syncPrivilegedPage();
      uint32_t id = uint32_t(value), msk = uint32_t(value >> 32);
      uint32_t old = uint32_t(siglblid_ >> 32);
      siglblid_ = (siglblid_ & 0xFFFFFFFFull) | (uint64_t((old & ~msk) | (id & msk)) << 32);
      regs_[address] = value;
      publishPrivilegedPage();
      return;
    }
    case TRXDIR: case HWREG:
      // Held pages are captured before the transfer can change them.
      rasterizer_.releaseHold();
      rasterizer_.finish();  // transfers read and write local memory in stream order
      regs_[address] = value;
      transfer_.writeRegister(address, value);
      return;
    case BITBLTBUF: case TRXPOS: case TRXREG:
      regs_[address] = value;
      transfer_.writeRegister(address, value);
      return;
    default:
      regs_[address] = value;
      return;
  }
}

// The vertex a write of XYZ2, XYZF2 (`fog`), XYZ3 or XYZF3 of `value` makes
// into `v`, a 16-byte word at a time where the machine has them.
inline void Gs::storeVertex(Vertex& v, uint64_t value, bool fog) const {
  const int32_t x = int32_t(value & 0xFFFF) - offsetX_, y = int32_t((value >> 16) & 0xFFFF) - offsetY_;
  // With fog, the top byte of the value is the fog and z has 24 bits; without it, z has all 32 and
  // the fog comes from the FOG register.
  const uint32_t z = fog ? uint32_t((value >> 32) & 0xFFFFFF) : uint32_t(value >> 32);
  const uint8_t f = fog ? uint8_t(value >> 56) : uint8_t(regs_[FOG] >> 56);
  const uint64_t c = regs_[RGBAQ], st = regs_[ST], uv = regs_[UV];
  const int32_t u = int32_t(uv & 0x3FFF), tv = int32_t((uv >> 16) & 0x3FFF);
#if defined(__x86_64__)
  static_assert(offsetof(Vertex, y) == 4 && offsetof(Vertex, z) == 8 && offsetof(Vertex, r) == 12 &&
                    offsetof(Vertex, g) == 13 && offsetof(Vertex, b) == 14 && offsetof(Vertex, a) == 15 &&
                    offsetof(Vertex, f) == 16 && offsetof(Vertex, s) == 20 && offsetof(Vertex, t) == 24 &&
                    offsetof(Vertex, q) == 28 && offsetof(Vertex, u) == 32 && offsetof(Vertex, v) == 36 &&
                    sizeof(Vertex) == 40 && alignof(QueuedVertex) == 16,
                "a vertex is laid out as the words below: RGBA as RGBAQ has them, Q, S and T as bits");
  // The aligned stores need `v` on a 16-byte boundary, which QueuedVertex gives. _mm_set_epi32
  // names the highest word first, so x lands at byte 0.
  auto* to = reinterpret_cast<__m128i*>(&v);
  _mm_store_si128(to, _mm_set_epi32(int32_t(uint32_t(c)), int32_t(z), y, x));
  _mm_store_si128(to + 1, _mm_set_epi32(int32_t(uint32_t(c >> 32)), int32_t(uint32_t(st >> 32)),
                                        int32_t(uint32_t(st)), f));
  // Stores 8 bytes only, ending exactly at the vertex's 40.
  _mm_storel_epi64(to + 2, _mm_set_epi32(0, 0, tv, u));
#else
  v.x = x;
  v.y = y;
  v.z = z;
  v.f = f;
  v.r = uint8_t(c);
  v.g = uint8_t(c >> 8);
  v.b = uint8_t(c >> 16);
  v.a = uint8_t(c >> 24);
  v.q = floatBits(uint32_t(c >> 32));
  v.s = floatBits(uint32_t(st));
  v.t = floatBits(uint32_t(st >> 32));
  v.u = u;
  v.v = tv;
#endif
}

void Gs::addVertex(uint64_t value, bool fog, bool doKick) {
  uint32_t type = uint32_t(regs_[PRIM] & 7);
  // Type 7 is no primitive: its vertices are dropped, and kNeeded has no entry for it.
  if (type == 7) return;
  // Must come before storeVertex, which subtracts the offset taken here. Taking the state only now
  // lets a run of state writes cost one rebuild.
  if (kickContext_ < 0) takeKickState();
  storeVertex(queue_[slot_[queued_++]].v, value, fog);
  static const int kNeeded[7] = {1, 2, 2, 3, 3, 3, 2};
  if (queued_ < kNeeded[type]) return;
  // Without a kick (XYZ3, XYZF3) nothing is drawn, but the queue still moves on below as if it had
  // been.
  if (doKick) kick();
  // The vertices a strip or fan keeps move up by their slots.
  switch (type) {
    case kLineStrip: std::swap(slot_[0], slot_[1]); queued_ = 1; break;
    // Slots 0, 1, 2 become 1, 2, 0: the two newest vertices move to the front and the next one
    // overwrites the oldest, with no vertex copied.
    case kTriangleStrip: {
      uint8_t first = slot_[0];
      slot_[0] = slot_[1];
      slot_[1] = slot_[2];
      slot_[2] = first;
      queued_ = 2;
      break;
    }
    // The first vertex stays in front; the newest becomes the second, and the next overwrites the
    // old second.
    case kTriangleFan: std::swap(slot_[1], slot_[2]); queued_ = 2; break;
    default: queued_ = 0; break;
  }
}

// The state and offset of the context the next primitive is drawn in; the
// queued vertices move to the new offset.
void Gs::takeKickState() {
  uint32_t ctx = attributes().context();
  kickState_ = stateOf(ctx);
  kickContext_ = int(ctx);
  ++kickSerial_;
  uint64_t off = regs_[XYOFFSET_1 + ctx];
  int32_t x = int32_t(off & 0xFFFF), y = int32_t((off >> 32) & 0xFFFF);
  // A vertex at 150 under offset 100 is held as 50; a new offset of 120 adds 100 - 120 and makes
  // it 30, which is 150 - 120.
  for (int i = 0; i < queued_; ++i) {
    queue_[slot_[i]].v.x += offsetX_ - x;
    queue_[slot_[i]].v.y += offsetY_ - y;
  }
  offsetX_ = x;
  offsetY_ = y;
}

void Gs::kick() {
  // The number changes only when takeKickState rebuilds the state, so primitives kicked under one
  // number share the same kickState_.
  rasterizer_.nameNextState(kickSerial_);
  const DrawState& st = kickState_;
  const Vertex& v0 = queue_[slot_[0]].v;
  const Vertex& v1 = queue_[slot_[1]].v;
  ++primitives_;
  switch (regs_[PRIM] & 7) {
    case kPoint: rasterizer_.drawPoint(st, v0); break;
    case kLine: case kLineStrip: rasterizer_.drawLine(st, v0, v1); break;
    case kTriangle: case kTriangleStrip: case kTriangleFan:
      rasterizer_.drawTriangle(st, v0, v1, queue_[slot_[2]].v);
      break;
    case kSprite: rasterizer_.drawSprite(st, v0, v1); break;
    default: break;
  }
}

void Gs::loadClut(uint32_t context) {
  Tex0 t;
  t.raw = regs_[TEX0_1 + context];
  // Returns before the switch, so a format without a colour table leaves cbp0_ and cbp1_ alone
  // too.
  if (!isIndexed(t.psm())) return;
  bool load = false;
  switch (t.cld()) {
    case 1: load = true; break;
    case 2: load = true; cbp0_ = t.cbp(); break;
    case 3: load = true; cbp1_ = t.cbp(); break;
    // Loads only if the base differs from the one remembered, and compares before remembering the
    // new one.
    case 4: load = t.cbp() != cbp0_; cbp0_ = t.cbp(); break;
    case 5: load = t.cbp() != cbp1_; cbp1_ = t.cbp(); break;
    default: break;
  }
  if (!load) return;
  uint32_t first, count;
  ClutBuffer::pages(t, regs_[TEXCLUT], first, count);
  // Waits just for drawing that touches the pages the table is read from; other queued drawing
  // goes on.
  rasterizer_.settlePages(first, count);
  clut_.load(memory_, t, regs_[TEXCLUT]);
}

void Gs::writeImage(const uint64_t* data, std::size_t doublewords) {
  settle();
  rasterizer_.releaseHold();
  rasterizer_.finish();
  transfer_.writeImage(data, doublewords);
}

// Reading changes no memory, so a hold may stay in place, unlike in writeImage.
std::size_t Gs::readImage(uint64_t* out, std::size_t doublewords) {
  settle();
  rasterizer_.finish();
  return transfer_.readImage(out, doublewords);
}

void Gs::writePrivileged(uint32_t offset, uint64_t value) {
  syncPrivilegedPage();
  applyPrivileged(offset, value);
  publishPrivilegedPage();
}

void Gs::applyPrivileged(uint32_t offset, uint64_t value) {
  if (observer_) observer_(observerArgument_, offset, value);
  switch (offset) {
    case CSR:
      csr_ &= ~(value & 0x1F);  // writing 1 clears an event
      if (value & kCsrReset) {
        // resetState clears registers and the queue that the front end's thread may still be
        // using, so that thread must be idle first.
        settle();
        // Only the field bits outlive a reset; pending events are dropped.
        uint64_t field = csr_ & (kCsrField | kCsrNField);
        resetState();
        csr_ = field;
      }
      return;
    case IMR: imr_ = value & 0x7F00; return;
    case BUSDIR: busdir_ = value & 1; return;
    case SIGLBLID: siglblid_ = value; return;
    default:
      // The display registers lie 16 bytes apart, so 0x70 is priv_[7]. An offset that matches
      // nothing is ignored, though the observer has been told of it.
      if (offset < 0x100 && offset % 16 == 0) {
        priv_[offset / 16] = value;
        displayWritten_ = true;
      }
      return;
  }
}

uint64_t Gs::readPrivileged(uint32_t offset) const {
  switch (offset) {
    case CSR: return csr_ | (uint64_t(1) << 14) | (uint64_t(0x1B) << 16) | (uint64_t(0x55) << 24);
    case IMR: return imr_;
    case BUSDIR: return busdir_;
    case SIGLBLID: return siglblid_;
    default: return offset < 0x100 && offset % 16 == 0 ? priv_[offset / 16] : 0;
  }
}

void Gs::vblank() {
  if (!frontEnd_) rasterizer_.flush();  // else the front end hands its work on as it runs out
  // Comes before the new event is raised: a guest store clearing the last VSYNC would otherwise
  // clear this one.
  syncPrivilegedPage();
  csr_ ^= kCsrField;
  // NFIELD is made equal to the field just toggled.
  csr_ = (csr_ & ~kCsrNField) | ((csr_ & kCsrField) ? kCsrNField : 0);
  csr_ |= kCsrVsync;
  publishPrivilegedPage();
}

void Gs::bindPrivilegedPage(void* page) {
  page_ = static_cast<volatile uint64_t*>(page);
  // The page starts zeroed: a word that is not is a store made before binding.
  std::memset(published_, 0, sizeof published_);
  syncPrivilegedPage();
  publishPrivilegedPage();
}

void Gs::publishPrivilegedPage() {
  static_assert(sizeof kPageOffsets / sizeof kPageOffsets[0] == kPageRegisters);
  if (!page_) return;
  for (int i = 0; i < kPageRegisters; ++i) {
    uint64_t v = readPrivileged(kPageOffsets[i]);
    // What later polls compare against: a word that still equals it counts as not stored to.
    published_[i] = v;
    page_[kPageOffsets[i] / 8] = v;
  }
}

void Gs::syncPrivilegedPage() {
  if (!page_) return;
  // Every store is read before any takes effect: a reset must not hide the
  // stores that follow it.
  uint64_t stored[kPageRegisters];
  bool any = false;
  for (int i = 0; i < kPageRegisters; ++i) {
    stored[i] = page_[kPageOffsets[i] / 8];
    any |= stored[i] != published_[i];
  }
  if (!any) return;
  for (int i = 0; i < kPageRegisters; ++i)
    if (stored[i] != published_[i]) applyPrivileged(kPageOffsets[i], stored[i]);
  // Puts the registers' true values back over the raw stores, so the same store is not taken again
  // at the next poll.
  publishPrivilegedPage();
}

void Gs::setPrivilegedObserver(PrivilegedObserver observer, void* argument) {
  observer_ = observer;
  observerArgument_ = observer ? argument : nullptr;
}

void Gs::clearPrivilegedObserver(void* argument) {
  // An argument other than the current observer's clears nothing, so a former owner cannot remove
  // its successor.
  if (observerArgument_ == argument) setPrivilegedObserver(nullptr, nullptr);
}

bool Gs::takeDisplayWritten() {
  bool written = displayWritten_;
  displayWritten_ = false;
  return written;
}

uint32_t Gs::pendingInterrupts() const {
  // Event bits 0 to 4 line up with mask bits 8 to 12: events 0x9 with IMR 0x100 leave 0x8.
  uint32_t events = uint32_t(csr_ & 0x1F);
  uint32_t masked = uint32_t((imr_ >> 8) & 0x1F);
  return events & ~masked;
}

}  // namespace gs
