/*
 * Copies colour tables from local memory into a halfword buffer and turns indices back into
 * colours. Writing and reading both place entries through slot, so an entry is found again when
 * load and color are given the same PSM, CPSM and CSA. A 32-bit colour is split over two halfwords
 * 256 apart, and a 16-bit one takes a single halfword.
 */
#include "console/gs/ClutBuffer.h"

#include "console/gs/TexelFormat.h"

namespace gs {
namespace {

bool is32BitClut(Tex0 t) { return t.cpsm() == PSMCT32 || t.cpsm() == PSMCT24; }

// Where entry i of a table of `count` entries goes in the buffer: for 32-bit
// colours the halfword of the low half (the high half is 256 further on).
uint32_t slot(uint32_t i, uint32_t count, Tex0 t) {
  // CSA counts steps of 16 entries. With CSA 3, entry 5 of a 16-entry table takes halfword 53 and
  // its high half 309; a 256-entry table ignores CSA.
  if (is32BitClut(t)) return count == 16 ? ((t.csa() & 15) * 16 + i) : (i & 255);
  return count == 16 ? (t.csa() * 16 + i) & 511 : ((t.csa() & 16) * 16 + i) & 511;
}

}  // namespace

// Must cover the texels that load reads, so a change to the addressing there has to be made here
// too.
void ClutBuffer::pages(Tex0 t, uint64_t texclut, uint32_t& first, uint32_t& count) {
  uint32_t entries = (t.psm() == PSMT8 || t.psm() == PSMT8H) ? 256 : 16;
  Psm cpsm = is32BitClut(t) ? PSMCT32 : Psm(t.cpsm() == PSMCT16S ? PSMCT16S : PSMCT16);
  if (t.csm() == 0) {
    LocalMemory::pageSpan(cpsm, t.cbp(), 1, 0, 0, entries == 256 ? 16 : 8, entries == 256 ? 16 : 2, first, count);
  } else {
    LocalMemory::pageSpan(cpsm, t.cbp(), bits(texclut, 0, 6), bits(texclut, 6, 6) * 16, bits(texclut, 12, 10),
                          entries, 1, first, count);
  }
}

void ClutBuffer::load(const LocalMemory& mem, Tex0 t, uint64_t texclut) {
  uint32_t psm = t.psm();
  uint32_t count = (psm == PSMT8 || psm == PSMT8H) ? 256 : 16;
  Psm cpsm = is32BitClut(t) ? PSMCT32 : Psm(t.cpsm() == PSMCT16S ? PSMCT16S : PSMCT16);
  bool changed = false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t x, y, bw;
    if (t.csm() == 0) {
      if (count == 256) {
        // Bits 3 and 4 of the index are exchanged in the stored table.
        uint32_t p = (i & 0xE7) | ((i & 0x08) << 1) | ((i & 0x10) >> 1);
        // Index 8 gives p = 16, texel (0, 1); index 16 gives p = 8, texel (8, 0).
        x = p & 15;
        y = p >> 4;
      } else {
        x = i & 7;
        y = i >> 3;
      }
      bw = 1;
    } else {
      x = bits(texclut, 6, 6) * 16 + i;
      y = bits(texclut, 12, 10);
      bw = bits(texclut, 0, 6);
    }
    uint32_t v = mem.readPixel(cpsm, t.cbp(), bw, x, y);
    uint32_t s = slot(i, count, t);
    uint16_t lo = uint16_t(v), hi = uint16_t(v >> 16);
    if (halfwords_[s] != lo) changed = true;
    halfwords_[s] = lo;
    if (cpsm == PSMCT32) {
      uint32_t h = (s + 256) & 511;
      if (halfwords_[h] != hi) changed = true;
      halfwords_[h] = hi;
    }
  }
  // Raised once per load at most, and left alone when the table equals what the buffer already
  // held.
  if (changed) ++version_;
}

uint32_t ClutBuffer::color(uint32_t index, Tex0 t, Texa texa) const {
  uint32_t psm = t.psm();
  uint32_t count = (psm == PSMT8 || psm == PSMT8H) ? 256 : 16;
  uint32_t s = slot(index & (count - 1), count, t);
  if (is32BitClut(t)) {
    uint32_t v = uint32_t(halfwords_[s]) | uint32_t(halfwords_[(s + 256) & 511]) << 16;
    return t.cpsm() == PSMCT24 ? expand24(v, texa) : v;
  }
  return expand16(halfwords_[s], texa);
}

}  // namespace gs
