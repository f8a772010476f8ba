#include "console/ee/Heap.h"

#include <sys/single_threaded.h>

#include <atomic>
#include <bit>
#include <cstring>

#include "console/ee/Console.h"
#include "console/ee/GuestMemory.h"

#if defined(DRAV_SANITIZE)
#include <sanitizer/asan_interface.h>
#define HEAP_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define HEAP_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define HEAP_POISON(p, n) ((void)(p), (void)(n))
#define HEAP_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// The heap's own code reads headers and links inside poisoned memory.
#define HEAP_INTERNAL __attribute__((no_sanitize("address")))

namespace ee {
namespace {

constexpr uint32_t kAlign = 16;
constexpr uint32_t kHeader = 16;
constexpr uint32_t kMinChunk = 32;
constexpr uint32_t kInUse = 1;
constexpr uint32_t kPrevInUse = 2;
// A freed small chunk parked on its size's quick list: it keeps kInUse, so its
// neighbours do not merge with it until the quick lists are consolidated.
constexpr uint32_t kParked = 4;
constexpr uint32_t kFlags = 15;

// Small bins hold one chunk size each: 32, 48, ... 1024.
constexpr uint32_t kSmallLimit = 1024;
constexpr int kSmallBins = kSmallLimit / kAlign - 1;  // sizes 32..1024
// Large bins: four per power of two from 1024 up.
constexpr int kLargeBins = 4 * 20;
constexpr int kBins = kSmallBins + kLargeBins;
// Freed chunks up to this size go on quick lists, one per size: a free and the
// next malloc of that size take no boundary-tag walk and no bin search.
constexpr uint32_t kQuickLimit = kSmallLimit;
// A freed small chunk joins its quick list only this many frees later, when its
// header has reached the cache: a free whose header is not in the cache does
// not hold up the next malloc or free (the list it joins depends on that header).
constexpr uint32_t kPendingFrees = 8;

struct Chunk {
  uint32_t sizeFlags;  // chunk bytes including this header, and flags
  uint32_t prevSize;   // size of the previous chunk while that one is free
  uint32_t next;       // free: next chunk of the bin; in use: the size asked for
  uint32_t prev;       // free: previous chunk of the bin
};

struct Region {
  uint32_t base = 0;
  uint32_t limit = 0;
  uint32_t top = 0;  // start of the wilderness: everything from here to limit is unused
};

struct State {
  bool ready = false;
  Region regions[2];
  int regionCount = 0;
  uint32_t bins[kBins] = {};
  uint64_t binMap[(kBins + 63) / 64] = {};
  // Free chunks and bytes in the bins (parked ones are not counted).
  int32_t freeChunks = 0;
  int64_t freeBytes = 0;
};

State g;

// The quick lists: what a quick malloc or free touches.
struct Quick {
  // List heads by chunk size / kAlign (the first two are never used).
  uint32_t heads[kQuickLimit / kAlign + 1] = {};
  // Parked chunks on their way to the lists (address | size << 32, 0 for none),
  // filled in turn from pendingNext, which holds the oldest.
  uint64_t pending[kPendingFrees] = {};
  uint32_t pendingNext = 0;
  uint32_t pendingCount = 0;
  // Bytes parked on the lists.
  int64_t bytes = 0;
};

Quick q;
std::atomic_flag lock = ATOMIC_FLAG_INIT;

// The lock is taken only once the process has a second thread: until then
// nothing can run the heap concurrently, and an atomic exchange (a full fence)
// would be the costliest part of a quick malloc or free.
struct Guard {
  bool locked = !__libc_single_threaded;
  Guard() {
    if (locked)
      while (lock.test_and_set(std::memory_order_acquire)) {
      }
  }
  ~Guard() {
    if (locked) lock.clear(std::memory_order_release);
  }
};

inline Chunk* at(uint32_t a) { return reinterpret_cast<Chunk*>(static_cast<uintptr_t>(a)); }
inline uint32_t addr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
HEAP_INTERNAL inline uint32_t sizeOf(const Chunk* c) { return c->sizeFlags & ~kFlags; }

int binIndex(uint32_t size) {
  if (size <= kSmallLimit) return static_cast<int>(size / kAlign) - 2;
  int log = 31 - __builtin_clz(size);  // >= 10
  int sub = static_cast<int>((size >> (log - 2)) & 3);
  int idx = kSmallBins + (log - 10) * 4 + sub;
  return idx < kBins ? idx : kBins - 1;
}

HEAP_INTERNAL void binInsert(Chunk* c) {
  int i = binIndex(sizeOf(c));
  c->next = g.bins[i];
  c->prev = 0;
  if (g.bins[i]) at(g.bins[i])->prev = addr(c);
  g.bins[i] = addr(c);
  g.binMap[i / 64] |= uint64_t(1) << (i % 64);
  g.freeChunks++;
  g.freeBytes += sizeOf(c);
}

HEAP_INTERNAL void binRemove(Chunk* c) {
  int i = binIndex(sizeOf(c));
  if (c->prev)
    at(c->prev)->next = c->next;
  else
    g.bins[i] = c->next;
  if (c->next) at(c->next)->prev = c->prev;
  if (!g.bins[i]) g.binMap[i / 64] &= ~(uint64_t(1) << (i % 64));
  g.freeChunks--;
  g.freeBytes -= sizeOf(c);
}

HEAP_INTERNAL inline Region* regionOf(uint32_t a) {
  if (a - g.regions[0].base < g.regions[0].limit - g.regions[0].base) return &g.regions[0];
  for (int i = 1; i < g.regionCount; ++i)
    if (a >= g.regions[i].base && a < g.regions[i].limit) return &g.regions[i];
  return nullptr;
}

HEAP_INTERNAL void addRegion(uint32_t base, uint32_t limit) {
  Region& r = g.regions[g.regionCount++];
  r.base = base;
  r.limit = limit;
  r.top = base;
  HEAP_POISON(at(base), limit - base);
}

HEAP_INTERNAL void init() {
  if (g.ready) return;
  mapGuestMemory();
  addRegion(kProgramBase, kStackBottom);
  g.ready = true;
}

// Marks the chunk following c (or the wilderness) as having an in-use or free predecessor.
HEAP_INTERNAL void setNextPrevInUse(Chunk* c, bool inUse) {
  uint32_t nextAddr = addr(c) + sizeOf(c);
  Region* r = regionOf(addr(c));
  if (nextAddr >= r->top) return;  // the wilderness keeps no header
  Chunk* n = at(nextAddr);
  if (inUse)
    n->sizeFlags |= kPrevInUse;
  else {
    n->sizeFlags &= ~kPrevInUse;
    n->prevSize = sizeOf(c);
  }
}

HEAP_INTERNAL void* hand(Chunk* c, std::size_t asked) {
  c->sizeFlags |= kInUse;
  c->next = static_cast<uint32_t>(asked);
  c->prev = 0;
  setNextPrevInUse(c, true);
  void* p = reinterpret_cast<char*>(c) + kHeader;
  HEAP_UNPOISON(p, asked);
  return p;
}

// Splits c to `need` bytes when the rest makes a chunk; the rest goes to a bin.
HEAP_INTERNAL void splitOff(Chunk* c, uint32_t need) {
  uint32_t size = sizeOf(c);
  if (size - need < kMinChunk) return;
  Chunk* rest = at(addr(c) + need);
  Region* r = regionOf(addr(c));
  if (addr(c) + size >= r->top) {
    // The rest borders the wilderness: it joins it.
    c->sizeFlags = need | (c->sizeFlags & kFlags);
    r->top = addr(rest);
    return;
  }
  rest->sizeFlags = (size - need) | kPrevInUse;
  c->sizeFlags = need | (c->sizeFlags & kFlags);
  setNextPrevInUse(rest, false);
  binInsert(rest);
}

HEAP_INTERNAL Chunk* fromBins(uint32_t need) {
  int i = binIndex(need);
  // An exact small bin: take its first chunk.
  if (need <= kSmallLimit && g.bins[i]) {
    Chunk* c = at(g.bins[i]);
    binRemove(c);
    return c;
  }
  // The bin of this size may hold chunks both smaller and larger: first fit.
  if (need > kSmallLimit) {
    for (uint32_t a = g.bins[i]; a; a = at(a)->next) {
      Chunk* c = at(a);
      if (sizeOf(c) >= need) {
        binRemove(c);
        splitOff(c, need);
        return c;
      }
    }
  }
  // Any chunk of a higher bin is large enough.
  for (int w = (i + 1) / 64; w < static_cast<int>(sizeof g.binMap / sizeof g.binMap[0]); ++w) {
    uint64_t bits = g.binMap[w];
    if (w == (i + 1) / 64) bits &= ~uint64_t(0) << ((i + 1) % 64);
    if (!bits) continue;
    int j = w * 64 + __builtin_ctzll(bits);
    Chunk* c = at(g.bins[j]);
    binRemove(c);
    splitOff(c, need);
    return c;
  }
  return nullptr;
}

HEAP_INTERNAL Chunk* fromWilderness(uint32_t need) {
  for (int i = 0; i < g.regionCount; ++i) {
    Region& r = g.regions[i];
    if (r.limit - r.top < need) continue;
    // A free chunk never borders the wilderness (it merges into it), so the
    // chunk before the wilderness is in use.
    Chunk* c = at(r.top);
    c->sizeFlags = need | kPrevInUse;
    c->prevSize = 0;
    r.top += need;
    return c;
  }
  return nullptr;
}

HEAP_INTERNAL uint32_t chunkSizeFor(std::size_t n) {
  if (n > 0x7FFFFFF0u - kHeader) return 0;
  uint32_t need = (static_cast<uint32_t>(n) + kHeader + kAlign - 1) & ~(kAlign - 1);
  return need < kMinChunk ? kMinChunk : need;
}

HEAP_INTERNAL Chunk* allocChunk(uint32_t need) {
  Chunk* c = fromBins(need);
  if (!c) c = fromWilderness(need);
  return c;
}

// A block of a region other than the first, or no block at all (fatal).
__attribute__((noinline)) HEAP_INTERNAL Chunk* checkedChunkSlow(const void* p, const char* op) {
  uint32_t a = addr(p);
  Region* r = reinterpret_cast<uintptr_t>(p) <= 0xFFFFFFFFu ? regionOf(a) : nullptr;
  Chunk* c = at(a - kHeader);
  if (!r || (a & (kAlign - 1)) || a - kHeader < r->base || a >= r->top ||
      (c->sizeFlags & (kInUse | kParked)) != kInUse) {
    fatalHostError("heap: %s of %p, which is not an allocated heap block", op, p);
  }
  return c;
}

// The header before p when p could be a block of the first region, else null.
inline Chunk* firstRegionHeader(const void* p) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  // The first region starts at kProgramBase; its top is 0 until the heap is set up.
  if (a >= uintptr_t(kProgramBase) + kHeader && a < g.regions[0].top && !(a & (kAlign - 1)))
    return at(static_cast<uint32_t>(a) - kHeader);
  return nullptr;
}

HEAP_INTERNAL inline Chunk* checkedChunk(const void* p, const char* op) {
  Chunk* c = firstRegionHeader(p);
  if (c && (c->sizeFlags & (kInUse | kParked)) == kInUse) return c;
  return checkedChunkSlow(p, op);
}

// Merges a chunk that is no longer in use with its free neighbours and bins it
// (or gives it back to the wilderness).
HEAP_INTERNAL void coalesce(Chunk* c) {
  uint32_t size = sizeOf(c);
  c->sizeFlags &= ~(kInUse | kParked);
  Region* r = regionOf(addr(c));
  // Merge with the previous chunk when it is free.
  if (!(c->sizeFlags & kPrevInUse)) {
    Chunk* p = at(addr(c) - c->prevSize);
    binRemove(p);
    p->sizeFlags = (sizeOf(p) + size) | (p->sizeFlags & kPrevInUse);
    c = p;
    size = sizeOf(c);
  }
  uint32_t nextAddr = addr(c) + size;
  if (nextAddr >= r->top) {
    // Back into the wilderness.
    r->top = addr(c);
    HEAP_POISON(c, kHeader);
    return;
  }
  Chunk* n = at(nextAddr);
  if (!(n->sizeFlags & kInUse)) {
    binRemove(n);
    size += sizeOf(n);
    c->sizeFlags = size | (c->sizeFlags & kPrevInUse);
    HEAP_POISON(n, kHeader);
  }
  setNextPrevInUse(c, false);
  binInsert(c);
}

HEAP_INTERNAL void freeChunk(Chunk* c) {
  HEAP_POISON(reinterpret_cast<char*>(c) + kHeader, sizeOf(c) - kHeader);
  coalesce(c);
}

HEAP_INTERNAL inline void pushQuick(uint64_t entry) {
  uint32_t a = static_cast<uint32_t>(entry);
  uint32_t size = static_cast<uint32_t>(entry >> 32);
  uint32_t& head = q.heads[size / kAlign];
  at(a)->next = head;
  head = a;
  q.bytes += size;
}

// A freed small chunk is marked parked at once (a second free of it fails at
// once) and joins its quick list kPendingFrees frees later.
HEAP_INTERNAL inline void park(Chunk* c, uint32_t size) {
  HEAP_POISON(reinterpret_cast<char*>(c) + kHeader, size - kHeader);
  c->sizeFlags |= kParked;
  uint32_t i = q.pendingNext;
  uint64_t oldest = q.pending[i];
  q.pending[i] = addr(c) | uint64_t(size) << 32;
  q.pendingNext = (i + 1) % kPendingFrees;
  if (oldest)
    pushQuick(oldest);
  else
    q.pendingCount++;
}

// Every pending chunk onto its quick list, the oldest first.
HEAP_INTERNAL void flushPending() {
  if (!q.pendingCount) return;
  for (uint32_t k = 0; k < kPendingFrees; ++k) {
    uint64_t& entry = q.pending[(q.pendingNext + k) % kPendingFrees];
    if (entry) pushQuick(entry);
    entry = 0;
  }
  q.pendingCount = 0;
}

// The head of need's quick list, or else the chunk of that size freed last.
HEAP_INTERNAL inline Chunk* unpark(uint32_t need) {
  uint32_t& head = q.heads[need / kAlign];
  if (uint32_t a = head) {
    Chunk* c = at(a);
    head = c->next;
    // The next block of this size is likely cold: fetch it while this one is used
    // (not the null address: a fetch from nothing mapped costs a page walk each time).
    if (head) __builtin_prefetch(at(head), 1);
    c->sizeFlags &= ~kParked;
    q.bytes -= need;
    return c;
  }
  if (!q.pendingCount) return nullptr;  // a heap that only grows
  for (uint32_t k = 1; k <= kPendingFrees; ++k) {
    uint64_t& entry = q.pending[(q.pendingNext - k) % kPendingFrees];
    if (entry >> 32 == need) {  // an empty slot has size 0
      Chunk* c = at(static_cast<uint32_t>(entry));
      entry = 0;
      q.pendingCount--;
      c->sizeFlags &= ~kParked;
      return c;
    }
  }
  return nullptr;
}

// Every parked chunk back into the bins, merged with its free neighbours.
HEAP_INTERNAL void consolidate() {
  flushPending();
  if (q.bytes == 0) return;
  for (uint32_t& head : q.heads) {
    while (head) {
      Chunk* c = at(head);
      head = c->next;
      coalesce(c);
    }
  }
  q.bytes = 0;
}

// A chunk from the bins or the wilderness. A large request merges the parked
// chunks before it takes from the wilderness, so the heap grows only when they
// cannot serve it; any request does before it fails.
HEAP_INTERNAL Chunk* takeChunk(uint32_t need) {
  flushPending();
  // A heap that has only grown so far serves from the wilderness at once.
  Chunk* c = g.freeChunks ? fromBins(need) : nullptr;
  if (!c && need > kQuickLimit && q.bytes) {
    consolidate();
    c = fromBins(need);
  }
  if (!c) c = fromWilderness(need);
  if (!c && q.bytes) {
    consolidate();
    c = allocChunk(need);
  }
  return c;
}

}  // namespace

namespace {

// An unparked chunk handed out: it is marked in use already, and so is its
// successor's predecessor bit.
HEAP_INTERNAL inline void* handParked(Chunk* c, std::size_t size) {
  c->next = static_cast<uint32_t>(size);
  void* p = reinterpret_cast<char*>(c) + kHeader;
  HEAP_UNPOISON(p, size);
  return p;
}

// quickTried: the caller found nothing for this size on the quick list or pending.
__attribute__((noinline)) HEAP_INTERNAL void* mallocSlow(std::size_t size, bool quickTried) {
  uint32_t need = chunkSizeFor(size);
  if (!need) return nullptr;
  Guard guard;
  init();
  if (!quickTried && need <= kQuickLimit) {
    if (Chunk* c = unpark(need)) return handParked(c, size);
  }
  Chunk* c = takeChunk(need);
  return c ? hand(c, size) : nullptr;
}

__attribute__((noinline)) HEAP_INTERNAL void freeSlow(void* p) {
  Guard guard;
  Chunk* c = checkedChunk(p, "free");
  uint32_t size = sizeOf(c);
  if (size <= kQuickLimit)
    park(c, size);
  else
    freeChunk(c);
}

}  // namespace

// The quick paths serve a process with one thread (no lock) and a small block
// whose list has one; anything else takes the slow path, which locks.
HEAP_INTERNAL void* heapMalloc(std::size_t size) {
  if (size - 1 < kQuickLimit - kHeader && __libc_single_threaded) {
    uint32_t need = (static_cast<uint32_t>(size) + kHeader + kAlign - 1) & ~(kAlign - 1);
    if (Chunk* c = unpark(need)) return handParked(c, size);
    return mallocSlow(size, true);
  }
  return mallocSlow(size, false);
}

void* heapCalloc(std::size_t count, std::size_t size) {
  if (size && count > SIZE_MAX / size) return nullptr;
  void* p = heapMalloc(count * size);
  if (p) std::memset(p, 0, count * size);
  return p;
}

HEAP_INTERNAL void heapFree(void* p) {
  if (!p) return;
  Chunk* c = firstRegionHeader(p);
  if (__libc_single_threaded && c) {
    // In use, not parked and small: x is the size with its low bits clear,
    // kMinChunk to kQuickLimit (any low bit left rotates to the top).
    uint32_t x = (c->sizeFlags & ~kPrevInUse) ^ kInUse;
    if (std::rotr(x - kMinChunk, 4) <= (kQuickLimit - kMinChunk) / kAlign) return park(c, x);
  }
  freeSlow(p);
}

HEAP_INTERNAL std::size_t heapUsableSize(const void* p) {
  if (!p) return 0;
  Guard guard;
  return checkedChunk(p, "size query")->next;
}

HEAP_INTERNAL bool heapOwns(const void* p) {
  if (!p || reinterpret_cast<uintptr_t>(p) > 0xFFFFFFFFu) return false;
  Guard guard;
  uint32_t a = addr(p);
  Region* r = regionOf(a);
  if (!r || (a & (kAlign - 1)) || a - kHeader < r->base || a >= r->top) return false;
  // Walk the chunks of the region: a pointer into the middle of a block is not a block.
  for (uint32_t c = r->base; c < r->top; c += sizeOf(at(c))) {
    if (c + kHeader == a) return (at(c)->sizeFlags & (kInUse | kParked)) == kInUse;
    if (c + kHeader > a) return false;
  }
  return false;
}

HEAP_INTERNAL void* heapRealloc(void* p, std::size_t size) {
  if (!p) return heapMalloc(size);
  if (size == 0) {
    heapFree(p);
    return nullptr;
  }
  std::size_t old;
  {
    Guard guard;
    Chunk* c = checkedChunk(p, "realloc");
    old = c->next;
    if (sizeOf(c) - kHeader >= size) {
      // Fits in place: adjust the addressable part.
      HEAP_POISON(static_cast<char*>(p), sizeOf(c) - kHeader);
      HEAP_UNPOISON(p, size);
      c->next = static_cast<uint32_t>(size);
      return p;
    }
  }
  void* q = heapMalloc(size);
  if (!q) return nullptr;
  const char* from = static_cast<const char*>(p);
  char* to = static_cast<char*>(q);
  for (std::size_t i = 0; i < old; ++i) to[i] = from[i];
  heapFree(p);
  return q;
}

HEAP_INTERNAL void* heapMemalign(std::size_t alignment, std::size_t size) {
  if (alignment <= kAlign) return heapMalloc(size);
  if (alignment & (alignment - 1) || alignment > 0x1000000) return nullptr;
  uint32_t need = chunkSizeFor(size);
  if (!need || need > 0x7FFFFFF0u - alignment - kMinChunk) return nullptr;
  Guard guard;
  init();
  uint32_t align = static_cast<uint32_t>(alignment);
  Chunk* c = takeChunk(need + align + kMinChunk);
  if (!c) return nullptr;
  uint32_t start = addr(c);
  uint32_t payload = (start + kHeader + align - 1) & ~(align - 1);
  if (payload - kHeader != start && payload - kHeader - start < kMinChunk) payload += align;
  uint32_t lead = payload - kHeader - start;
  if (lead) {
    // Give the leading part back as a free chunk of its own.
    Chunk* a = at(payload - kHeader);
    uint32_t total = sizeOf(c);
    a->sizeFlags = (total - lead) | kInUse;  // in use while the lead is freed
    a->prevSize = lead;
    c->sizeFlags = lead | (c->sizeFlags & kPrevInUse) | kInUse;
    c->next = 0;
    HEAP_POISON(reinterpret_cast<char*>(c) + kHeader, lead - kHeader);
    freeChunk(c);
    a->sizeFlags &= ~kInUse;
    c = a;
  }
  splitOff(c, need);
  return hand(c, size);
}

HEAP_INTERNAL HeapInfo heapInfo() {
  Guard guard;
  init();
  // The statistics describe the merged heap, as if nothing were parked.
  consolidate();
  HeapInfo info{};
  int64_t arena = 0, wild = 0;
  for (int i = 0; i < g.regionCount; ++i) {
    arena += g.regions[i].top - g.regions[i].base;
    wild += g.regions[i].limit - g.regions[i].top;
  }
  info.arena = static_cast<int32_t>(arena);
  info.ordblks = g.freeChunks;
  info.hblks = 0;
  info.fordblks = static_cast<int32_t>(g.freeBytes);
  info.uordblks = static_cast<int32_t>(arena - g.freeBytes);
  info.keepcost = static_cast<int32_t>(wild);
  return info;
}

HEAP_INTERNAL void heapEnableDevelopmentRegion() {
  Guard guard;
  init();
  mapDevelopmentMemory();
  if (g.regionCount < 2) addRegion(kStackTop, kDevRamSize);
}

HEAP_INTERNAL bool heapReserveTop(uint32_t address) {
  Guard guard;
  init();
  Region& r = g.regions[0];
  if (address >= r.limit) return true;
  if (address < r.top) return false;
  HEAP_UNPOISON(at(address), r.limit - address);
  r.limit = address;
  return true;
}

uint32_t heapBase() { return kProgramBase; }
uint32_t heapLimit() {
  Guard guard;
  init();
  return g.regions[0].limit;
}

}  // namespace ee
