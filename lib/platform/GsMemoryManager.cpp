/*
 * Hands out ranges of an address area from a list of blocks that covers it without gaps. Blocks
 * are linked in address order; free ones are also threaded through a free list in the same order,
 * and evictable ones through an age list, oldest first. allocate tries a pinned place, then first
 * fit, then eviction; release merges free neighbours and take splits off what is left over.
 * Records come from two fixed pools, so running out of them is an ordinary case. reset must run
 * before allocate can succeed.
 */
#include "lib/platform/GsMemoryManager.h"

#include "lib/util/ErrorStream.h"

namespace {
// Shared by all managers; touch reorders the age list without renewing an entry's number.
uint32_t ageCounter = 0;
const void* const kCorrupt = reinterpret_cast<const void*>(uintptr_t(0x55555555));
const char* ptr(const void* p) { return formatString("%p", p); }
}  // namespace

// Hands out the entry at next, but only after finding another free one for the following call. One
// entry therefore stays in reserve: a pool of 400 gives 399 records, then null. On that failure
// the reserve is marked used, so inUse counts it, and it is handed out once another record comes
// back.
template <class T>
T* GsMemoryManager::FixedPool<T>::take() {
  Entry& e = entries[next];
  e.used = 1;
  for (uint32_t i = 1; i < capacity; ++i) {
    uint32_t j = (next + i) % capacity;
    if (!entries[j].used) {
      next = j;
      e.record = T{};
      return &e.record;
    }
  }
  return nullptr;
}

template <class T>
void GsMemoryManager::FixedPool<T>::give(T* record) {
  for (uint32_t i = 0; i < capacity; ++i)
    if (&entries[i].record == record) {
      entries[i].used = 0;
      return;
    }
}

template <class T>
uint32_t GsMemoryManager::FixedPool<T>::inUse() const {
  uint32_t n = 0;
  for (uint32_t i = 0; i < capacity; ++i) n += entries[i].used != 0;
  return n;
}

// The template bodies live here, so these lines provide them to code elsewhere that calls the
// header's inline counters.
template struct GsMemoryManager::FixedPool<GsMemoryManager::Block>;
template struct GsMemoryManager::FixedPool<GsMemoryManager::AgeEntry>;

GsMemoryManager::GsMemoryManager() {
  blocks_.entries = new FixedPool<Block>::Entry[kPoolCapacity]();
  blocks_.capacity = kPoolCapacity;
  ages_.entries = new FixedPool<AgeEntry>::Entry[kPoolCapacity]();
  ages_.capacity = kPoolCapacity;
  failed_.free = 1;
}

GsMemoryManager::~GsMemoryManager() {
  delete[] blocks_.entries;
  delete[] ages_.entries;
}

void GsMemoryManager::reset(uint32_t start, uint32_t end) {
  clear();
  startAddr_ = start;
  endAddr_ = end;
  Block* b = blocks_.take();
  if (!b) FATAL_ERROR("GsMemoryManager: no block record left for the reset");
  *b = Block{};
  b->free = 1;
  b->start = start;
  b->size = end > start ? end - start : 0;
  firstBlock_ = firstFreeBlock_ = b;
  oldest_ = newest_ = nullptr;
  failed_.start = start;
}

void GsMemoryManager::clear() {
  for (Block* b = firstBlock_; b;) {
    Block* next = b->next;
    // The record keeps its contents when given back, so clearing the owner stops an old pointer
    // from still showing one.
    b->owner = 0;
    blocks_.give(b);
    b = next;
  }
  for (AgeEntry* a = oldest_; a;) {
    AgeEntry* next = a->next;
    ages_.give(a);
    a = next;
  }
  // The records are gone: nothing may be reached through the heads any more.
  firstBlock_ = firstFreeBlock_ = nullptr;
  oldest_ = newest_ = nullptr;
}

GsMemoryManager::Block* GsMemoryManager::fail() {
  ++failures_;
  failed_ = Block{};
  failed_.free = 1;
  failed_.start = startAddr_;
  return &failed_;
}

void GsMemoryManager::unlinkFree(Block* b) {
  if (b->prevFree)
    b->prevFree->nextFree = b->nextFree;
  else if (firstFreeBlock_ == b)
    firstFreeBlock_ = b->nextFree;
  if (b->nextFree) b->nextFree->prevFree = b->prevFree;
  b->nextFree = b->prevFree = nullptr;
}

void GsMemoryManager::addAge(Block* b) {
  AgeEntry* a = ages_.take();
  if (!a) return;  // the block stays in use, only never evicted by age
  a->block = b;
  a->counter = ageCounter++;
  a->next = nullptr;
  a->prev = newest_;
  if (newest_)
    newest_->next = a;
  else
    oldest_ = a;
  newest_ = a;
  b->age = a;
}

void GsMemoryManager::dropAge(Block* b) {
  AgeEntry* a = b->age;
  if (!a) return;
  if (a->prev)
    a->prev->next = a->next;
  else
    oldest_ = a->next;
  if (a->next)
    a->next->prev = a->prev;
  else
    newest_ = a->prev;
  ages_.give(a);
  b->age = nullptr;
}

void GsMemoryManager::touch(Block* b) {
  if (!b || !b->age) return;
  AgeEntry* a = b->age;
  if (a == newest_) return;
  if (a->prev)
    a->prev->next = a->next;
  else
    oldest_ = a->next;
  // a is not the newest entry, so it has a next.
  a->next->prev = a->prev;
  a->prev = newest_;
  a->next = nullptr;
  newest_->next = a;
  newest_ = a;
}

// Frees a block and merges it with free neighbours, so two free blocks never touch. The record
// passed in survives and the neighbours' records go back to the pool: free 0 to 9, released 10 to
// 14 and free 15 to 19 become one block with start 0 and size 20. Null, the failed record and
// blocks already free come back unchanged.
GsMemoryManager::Block* GsMemoryManager::release(Block* b) {
  if (!b || b == &failed_ || b->free) return b;
  b->free = 1;
  b->owner = 0;
  b->priority = PRIORITY_FREE;
  dropAge(b);
  Block* found = b->prev;
  while (found && !found->free) found = found->prev;
  if (!found) {
    b->prevFree = nullptr;
    firstFreeBlock_ = b;
  } else if (found == b->prev) {
    b->start = found->start;
    b->size += found->size;
    b->prev = found->prev;
    if (found->prev)
      found->prev->next = b;
    else
      firstBlock_ = b;
    b->prevFree = found->prevFree;
    if (found->prevFree)
      found->prevFree->nextFree = b;
    else
      firstFreeBlock_ = b;
    blocks_.give(found);
  } else {
    b->prevFree = found;
    found->nextFree = b;
  }
  found = b->next;
  while (found && !found->free) found = found->next;
  if (!found) {
    b->nextFree = nullptr;
  } else if (found == b->next) {
    b->size += found->size;
    b->next = found->next;
    if (found->next) found->next->prev = b;
    b->nextFree = found->nextFree;
    if (found->nextFree) found->nextFree->prevFree = b;
    blocks_.give(found);
  } else {
    b->nextFree = found;
    found->prevFree = b;
  }
  return b;
}

GsMemoryManager::Block* GsMemoryManager::claim(Block* b, uint32_t size) {
  if (b->size != size) return take(b, size);
  unlinkFree(b);
  b->free = 0;
  return b;
}

// Cuts size blocks from the low end of the free block b, first releasing the blocks above it until
// it is large enough, whatever their owner or priority. b at 100 with size 50 and a request of 20
// leaves b at 100 with size 20 and a new free block at 120 with size 30.
GsMemoryManager::Block* GsMemoryManager::take(Block* b, uint32_t size) {
  // A range running past the end of the area cannot be made.
  if (b->start + size > endAddr_ || b->start + size < b->start) return nullptr;
  while (b->size < size) {
    if (!b->next) return nullptr;
    // The release merges b into its successor and gives b's old record back, so b must be replaced
    // by the result.
    b = release(b->next);
  }
  if (size < b->size) {
    Block* r = blocks_.take();
    if (r) {
      r->start = b->start + size;
      r->size = b->size - size;
      r->free = 1;
      r->next = b->next;
      r->prev = b;
      if (b->next) b->next->prev = r;
      b->next = r;
      // The remainder takes b's place in the free list, which keeps that list in address order.
      r->prevFree = b->prevFree;
      r->nextFree = b->nextFree;
      if (b->prevFree)
        b->prevFree->nextFree = r;
      else
        firstFreeBlock_ = r;
      if (b->nextFree) b->nextFree->prevFree = r;
      b->size = size;
      b->nextFree = b->prevFree = nullptr;
    } else {
      unlinkFree(b);  // no record for the remainder: the whole range goes
    }
  } else if (b->free) {
    unlinkFree(b);
  }
  b->free = 0;
  b->nextFree = b->prevFree = nullptr;
  return b;
}

// Never returns null: a failure gives the shared record, to be tested with failed. A pinned
// request takes the lowest block that is not pinned, evicting its holder if needed; if every block
// is pinned it falls through to the stages below.
GsMemoryManager::Block* GsMemoryManager::allocate(uint32_t owner, uint32_t size, int32_t priority) {
  if (!firstBlock_ || size == 0 || size > endAddr_ - startAddr_) return fail();
  Block* result = nullptr;
  bool aged = true;
  if (priority == PRIORITY_VERY_HIGH) {
    Block* b = firstBlock_;
    while (b && b->priority >= PRIORITY_VERY_HIGH) b = b->next;
    if (b) {
      // Pinned blocks get no age entry, so the eviction search below cannot pick them.
      aged = false;
      // An exact fit is reused in place: its links stay right, and the new owner number written at
      // the end tells the former holder that it has lost the range.
      if (!b->free && b->size == size) {
        dropAge(b);
        result = b;
      } else {
        if (!b->free) b = release(b);
        result = claim(b, size);
      }
      if (!result) return fail();
    }
  }
  if (!result) {
    for (Block* b = firstFreeBlock_; b; b = b->nextFree)
      if (b->size >= size) {
        result = claim(b, size);
        break;
      }
  }
  if (!result) {
    Block* b = nullptr;
    // Oldest first, but a block too near the end of the area is passed over: with the end at 1000,
    // a block at 900 is skipped for a request of 200.
    for (AgeEntry* a = oldest_; a; a = a->next)
      if (size < endAddr_ - a->block->start) {
        b = a->block;
        break;
      }
    if (!b) return fail();
    if (b->size == size) {
      dropAge(b);
      result = b;
    } else {
      b = release(b);
      result = claim(b, size);
    }
    if (!result) return fail();
  }
  if (aged) addAge(result);
  result->priority = priority;
  result->owner = owner;
  return result;
}

// Returns null when the lists hold together, or the text of the first rule found broken.
const char* GsMemoryManager::check() const {
  if (firstBlock_) {
    if (firstBlock_->start != startAddr_) return "First block doesn't start at startAddr";
    if (firstBlock_->prev) return "First block not pointing to NULL";
    const Block* last = firstBlock_;
    for (const Block* b = firstBlock_; b; b = b->next) {
      if (static_cast<const void*>(b) == kCorrupt) return "Wrong block pointer in ALL";
      // A link equal to kCorrupt is not followed here; the loop's next turn reports it before
      // reading through it.
      if (b->next && static_cast<const void*>(b->next) != kCorrupt && b->next->prev != b) return "Next doesn't point to prev in ALL";
      if (b->free && b->priority != PRIORITY_FREE) return "Block is free but priority is not PRIORITY_FREE";
      last = b;
    }
    if (last->start + last->size != endAddr_) return "Last block doesn't end at endAddr";
  }
  if (firstFreeBlock_) {
    if (firstFreeBlock_->prevFree) return "First Free block not pointing to NULL";
    for (const Block* b = firstFreeBlock_; b; b = b->nextFree) {
      if (static_cast<const void*>(b) == kCorrupt) return "Wrong block pointer in FREE";
      if (!b->free) return "A block in FREE list is not FREE";
      if (b->nextFree && static_cast<const void*>(b->nextFree) != kCorrupt && b->nextFree->prevFree != b) return "Next doesn't point to prev in FREE";
      if (b->age) return "A FREE block points to AGE";
    }
  }
  if (oldest_) {
    if (oldest_->prev) return "First AGE block not pointing to NULL";
    for (const AgeEntry* a = oldest_; a; a = a->next) {
      if (static_cast<const void*>(a) == kCorrupt) return "Wrong block pointer in AGE";
      if (!a->block) return "Age doesn't point to block";
      if (static_cast<const void*>(a->block) == kCorrupt) return "Corrupted pointer to block in Age";
      if (a->block->age != a) return "A block doesn't point to the right Age";
    }
  }
  return nullptr;
}

void GsMemoryManager::writeAge(std::ostream& out, const AgeEntry* a) const {
  if (!a) {
    out << "NULL";
    return;
  }
  out << "[" << ptr(a) << " n=" << ptr(a->next) << " p=" << ptr(a->prev) << " c=" << a->counter
      << " b=" << ptr(a->block) << "]";
}

void GsMemoryManager::writeBlock(std::ostream& out, const Block* b) const {
  if (!b) {
    out << "NULL";
    return;
  }
  out << "[" << ptr(b) << " n=" << ptr(b->next) << " p=" << ptr(b->prev) << " nf=" << ptr(b->nextFree)
      << " pf=" << ptr(b->prevFree) << " st=" << b->start << " sz=" << b->size << " p=" << b->priority
      << (b->free ? " FREE " : " ");
  if (b->age) writeAge(out, b->age);
  out << "]";
}

void GsMemoryManager::dumpBlock(std::ostream& out, const Block* b) const {
  writeBlock(out, b);
  out << std::endl;
}

void GsMemoryManager::dumpAge(std::ostream& out, const AgeEntry* a) const {
  writeAge(out, a);
  out << std::endl;
}

// Sections add up with level: 0 writes all blocks, 1 adds the free list and 2 the age list.
void GsMemoryManager::print(std::ostream& out, int level) const {
  const char* problem = check();
  out << "==========" << std::endl;
  out << "StartAddr=" << startAddr_ << " endAddr=" << endAddr_ << std::endl;
  out << "Check=" << (problem ? problem : "OK") << std::endl;
  out << "All blocks" << std::endl;
  out << "==========" << std::endl;
  out << "firstBlock=";
  dumpBlock(out, firstBlock_);
  for (const Block* b = firstBlock_; b; b = b->next) dumpBlock(out, b);
  if (level >= 1) {
    out << "Free blocks" << std::endl;
    out << "===========" << std::endl;
    out << "FirstFreeBlock=";
    dumpBlock(out, firstFreeBlock_);
    for (const Block* b = firstFreeBlock_; b; b = b->nextFree) dumpBlock(out, b);
  }
  if (level >= 2) {
    out << "Age blocks" << std::endl;
    out << "==========" << std::endl;
    for (const AgeEntry* a = oldest_; a; a = a->next) dumpAge(out, a);
  }
  out << "==========" << std::endl;
}
