// Texture levels unswizzled into host RGBA arrays, kept until local memory under
// them (or the colour table they were decoded with) changes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/gs/ClutBuffer.h"
#include "console/gs/LocalMemory.h"
#include "console/gs/Registers.h"
#include "console/gs/TexelFormat.h"

namespace gs {

// What the cache waits for, when primitives are queued for drawing: the
// queued records that still read a slot's texels, or that write the pages a
// decode reads.
class QueueFence {
 public:
  // Waits until every record before `ticket` (a record's index + 1) is drawn.
  virtual void awaitRecords(uint64_t ticket) = 0;
  // Waits until queued drawing into pages `first`..`first + count - 1` is done.
  virtual void awaitPages(uint32_t first, uint32_t count) = 0;

 protected:
  ~QueueFence() = default;
};

// Texels readable past a level's last, so that eight from any texel can be
// loaded at once.
constexpr std::size_t kTexelSlack = 7;

struct TextureLevel {
  const uint32_t* texels = nullptr;  // width * height, row by row, and kTexelSlack more
  int32_t width = 0, height = 0;

  bool operator==(const TextureLevel&) const = default;
};

class TextureCache {
 public:
  static constexpr int kSlots = 32;

  TextureCache() = default;
  ~TextureCache();
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  // Level `level` of the texture `st` describes. The texels stay valid until
  // kSlots - 1 further lookups have been made (a primitive needs at most seven);
  // with a fence, until the record of `ticket` is drawn as well.
  TextureLevel level(const LocalMemory& mem, const ClutBuffer& clut, const DrawState& st,
                     uint32_t level, uint64_t ticket = 0, QueueFence* fence = nullptr);

  // Which decode a lookup gave, for renew().
  struct Found {
    int slot = -1;
    uint64_t decode = 0;
  };
  TextureLevel level(const LocalMemory& mem, const ClutBuffer& clut, const DrawState& st,
                     uint32_t level, uint64_t ticket, QueueFence* fence, Found& found);
  // A lookup of what `found` gave, for the same state, without working out its
  // key: true when the texels are unchanged (the level as level() gives it
  // then), false when level() must be asked.
  bool renew(const LocalMemory& mem, const ClutBuffer& clut, const Found& found, uint64_t ticket);
  // renew() with local memory and the colour table as they were at the last
  // renew() or level() that gave `found`: true while its slot holds that decode.
  bool renewHeld(const Found& found, uint64_t ticket) {
    if (found.slot < 0 || found.slot >= kSlots) return false;
    Slot& s = slots_[found.slot];
    if (!s.used || s.decode != found.decode) return false;
    s.lastUse = ++clock_;
    if (ticket > s.ticket) s.ticket = ticket;
    last_ = found.slot;
    return true;
  }
  // After renew() gave true for `found`, with nothing looked up or decoded
  // since and local memory and the colour table as they were: the record of
  // `ticket` reads the texels too. (The slots renewed keep their order of use.)
  void keep(const Found& found, uint64_t ticket) {
    Slot& s = slots_[found.slot];
    if (ticket > s.ticket) s.ticket = ticket;
  }

  // One texel straight from local memory, as RGBA.
  static uint32_t fetch(const LocalMemory& mem, const ClutBuffer& clut, const DrawState& st,
                        uint32_t bp, uint32_t bw, int32_t x, int32_t y);

  // How many levels have been decoded (for tests of the cache).
  uint64_t decodes() const { return decodes_; }
  void clear();

 private:
  struct Slot {
    bool used = false;
    uint32_t psm = 0, bp = 0, bw = 0, cpsm = 0, csa = 0, clutVersion = 0;
    uint64_t texa = 0;
    int32_t width = 0, height = 0;
    uint32_t firstPage = 0, pageCount = 0;
    uint64_t lastUse = 0;
    uint64_t ticket = 0;  // the last record that reads the texels
    uint64_t decode = 0;  // which decode filled the slot (decodes_ after it)
    uint64_t checked = 0;  // local memory's touches() when the slot was last fresh
    uint32_t* texels = nullptr;
    std::size_t capacity = 0;
    uint32_t versions[kPages] = {};
  };
  bool matches(const Slot& s, uint32_t psm, uint32_t bp, uint32_t bw, int32_t w, int32_t h,
               uint32_t cpsm, uint32_t csa, uint32_t clutVersion, uint64_t texa) const;
  bool fresh(const LocalMemory& mem, const Slot& s) const;

  Slot slots_[kSlots];
  int last_ = 0;  // the slot of the last hit, tried first
  uint64_t clock_ = 0;
  uint64_t decodes_ = 0;
};

// Inline: asked for every textured primitive.
inline bool TextureCache::renew(const LocalMemory& mem, const ClutBuffer& clut, const Found& found,
                                uint64_t ticket) {
  if (found.slot < 0 || found.slot >= kSlots) return false;
  Slot& s = slots_[found.slot];
  if (!s.used || s.decode != found.decode) return false;
  if (s.checked != mem.touches()) {
    if (!fresh(mem, s)) return false;
    s.checked = mem.touches();
  }
  if (isIndexed(s.psm) && s.clutVersion != clut.version()) return false;
  s.lastUse = ++clock_;
  if (ticket > s.ticket) s.ticket = ticket;
  last_ = found.slot;
  return true;
}

}  // namespace gs
