/*
 * Turns texture levels in local memory into host arrays of RGBA texels and keeps them in a fixed
 * set of slots. level() builds a key from the draw state and reuses a slot when the key matches
 * and the pages under it still have their recorded versions. Otherwise it picks a slot, waits on
 * the fence if there is one, records the page versions and decodes. fetch() converts a single
 * texel by the same rules without touching the slots.
 */
#include "console/gs/TextureCache.h"

#include <algorithm>
#include <cstdlib>

#include "console/ee/Console.h"
#include "console/gs/Interpolation.h"
#include "console/gs/TexelFormat.h"
#include "console/gs/Transfer.h"

namespace gs {

namespace {
// The format a texture is read in: the GS defines no other formats, and reads
// an undefined one as 32-bit colour here.
uint32_t texturePsm(const DrawState& st) {
  uint32_t psm = st.tex0.psm();
  // transferBits() gives 0 for a format outside its list, which makes it the validity test here.
  return transferBits(Psm(psm)) ? psm : PSMCT32;
}
}  // namespace

TextureCache::~TextureCache() { clear(); }

// Assigning a fresh Slot also nulls the pointer and zeroes the capacity, so a second clear() or
// the destructor frees nothing twice. decodes_ keeps counting, so a Found from before the clear
// cannot match a later decode.
void TextureCache::clear() {
  for (Slot& s : slots_) {
    std::free(s.texels);
    s = Slot();
  }
}

uint32_t TextureCache::fetch(const LocalMemory& mem, const ClutBuffer& clut, const DrawState& st,
                             uint32_t bp, uint32_t bw, int32_t x, int32_t y) {
  uint32_t psm = texturePsm(st);
  uint32_t v = mem.readPixel(Psm(psm), bp, bw, uint32_t(x), uint32_t(y));
  switch (psm) {
    case PSMCT32: return v;
    case PSMCT24: return expand24(v, st.texa);
    case PSMCT16: case PSMCT16S: return expand16(v, st.texa);
    case PSMT8: case PSMT4: case PSMT8H: case PSMT4HL: case PSMT4HH:
      return clut.color(v, st.tex0, st.texa);
    default: return v;  // other formats read as 32-bit colour
  }
}

bool TextureCache::matches(const Slot& s, uint32_t psm, uint32_t bp, uint32_t bw, int32_t w, int32_t h,
                           uint32_t cpsm, uint32_t csa, uint32_t clutVersion, uint64_t texa) const {
  return s.used && s.psm == psm && s.bp == bp && s.bw == bw && s.width == w && s.height == h &&
         s.cpsm == cpsm && s.csa == csa && s.clutVersion == clutVersion && s.texa == texa;
}

bool TextureCache::fresh(const LocalMemory& mem, const Slot& s) const {
  for (uint32_t i = 0; i < s.pageCount; ++i)
    if (s.versions[i] != mem.pageVersion(s.firstPage + i)) return false;
  return true;
}

TextureLevel TextureCache::level(const LocalMemory& mem, const ClutBuffer& clut,
                                 const DrawState& st, uint32_t lv, uint64_t ticket, QueueFence* fence) {
  Found found;
  return level(mem, clut, st, lv, ticket, fence, found);
}

TextureLevel TextureCache::level(const LocalMemory& mem, const ClutBuffer& clut, const DrawState& st,
                                 uint32_t lv, uint64_t ticket, QueueFence* fence, Found& found) {
  uint32_t bp, bw;
  levelBuffer(st, lv, bp, bw);
  uint32_t psm = texturePsm(st);
  int32_t w = levelSize(logWidth(st.tex0), lv), h = levelSize(logHeight(st.tex0), lv);
  bool indexed = isIndexed(psm);
  // Formats without a colour table get zeros here, so loading a new table does not make their
  // slots miss.
  uint32_t cpsm = indexed ? st.tex0.cpsm() : 0, csa = indexed ? st.tex0.csa() : 0;
  uint32_t clutVersion = indexed ? clut.version() : 0;
  uint64_t texa = st.texa.raw;

  ++clock_;
  Slot* victim = &slots_[0];
  Slot* same = nullptr;
  if (matches(slots_[last_], psm, bp, bw, w, h, cpsm, csa, clutVersion, texa)) {
    same = &slots_[last_];
  } else {
    for (Slot& s : slots_) {
      if (matches(s, psm, bp, bw, w, h, cpsm, csa, clutVersion, texa)) {
        same = &s;
        break;
      }
      // The first unused slot wins and is kept, since both replacement tests need a victim in use.
      // With all slots used, the smallest lastUse is taken.
      if (!s.used) {
        if (victim->used) victim = &s;
      } else if (victim->used && s.lastUse < victim->lastUse) {
        victim = &s;
      }
    }
  }
  if (same) {
    if (fresh(mem, *same)) {
      same->lastUse = clock_;
      // The ticket only rises on a hit, because an earlier record may ask after a later one and
      // the slot must outlast both.
      if (ticket > same->ticket) same->ticket = ticket;
      last_ = int(same - slots_);
      found = {last_, same->decode};
      return {same->texels, w, h};
    }
    victim = same;  // the same key covers the same pages: decode again in place
  }

  // The pages the level can read.
  uint32_t first, count;
  LocalMemory::pageSpan(Psm(psm), bp, bw, 0, 0, uint32_t(w), uint32_t(h), first, count);

  Slot& s = *victim;
  // Both waits come before the buffer is freed or overwritten and before the pages are read.
  if (fence) {
    // Queued primitives may still read the slot, or draw into the pages read.
    if (s.used) fence->awaitRecords(s.ticket);
    fence->awaitPages(first, count);
  }
  std::size_t need = std::size_t(w) * std::size_t(h);
  // Buffers grow but do not shrink: a 256x256 level allocates 65536 + 7 texels, and a 64x64 level
  // decoded there later reuses them. The capacity leaves out the slack.
  if (need > s.capacity) {
    std::free(s.texels);
    s.texels = static_cast<uint32_t*>(std::malloc((need + kTexelSlack) * sizeof(uint32_t)));
    if (!s.texels) ee::fatalHostError("no host memory for a %dx%d texture", w, h);
    s.capacity = need;
  }
  // The slack starts right after this level's texels, so its place moves with the size and it is
  // zeroed on each decode.
  std::fill(s.texels + need, s.texels + need + kTexelSlack, 0u);
  s.used = true;
  s.psm = psm;
  s.bp = bp;
  s.bw = bw;
  s.width = w;
  s.height = h;
  s.cpsm = cpsm;
  s.csa = csa;
  s.clutVersion = clutVersion;
  s.texa = texa;
  s.firstPage = first;
  s.pageCount = count;
  for (uint32_t i = 0; i < count; ++i) s.versions[i] = mem.pageVersion(first + i);
  s.checked = mem.touches();
  s.lastUse = clock_;
  s.ticket = ticket;
  last_ = int(&s - slots_);
  // A row's stored bits, then each texel's colour from them as fetch gives it.
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* row = s.texels + std::size_t(y) * w;
    mem.readRow(Psm(psm), bp, bw, 0, uint32_t(y), uint32_t(w), row);
    // Indexed rows stay as raw indexes until the palette pass below.
    if (indexed) continue;
    switch (psm) {
      case PSMCT24:
        for (int32_t x = 0; x < w; ++x) row[x] = expand24(row[x], st.texa);
        break;
      case PSMCT16: case PSMCT16S:
        for (int32_t x = 0; x < w; ++x) row[x] = expand16(row[x], st.texa);
        break;
      default: break;  // 32-bit colour as stored
    }
  }
  if (indexed) {
    // Each index's colour once, not once per texel.
    uint32_t palette[256];
    uint32_t entries = (psm == PSMT8 || psm == PSMT8H) ? 256 : 16;
    for (uint32_t i = 0; i < entries; ++i) palette[i] = clut.color(i, st.tex0, st.texa);
    // The mask keeps the lookup inside the filled entries, 0 to 15 for the 4-bit formats.
    for (std::size_t i = 0; i < need; ++i) s.texels[i] = palette[s.texels[i] & (entries - 1)];
  }
  ++decodes_;
  s.decode = decodes_;
  found = {last_, s.decode};
  return {s.texels, w, h};
}

}  // namespace gs
