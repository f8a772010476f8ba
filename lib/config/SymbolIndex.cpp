/*
 * Grows, fills and empties an open-addressed table of entry pointers that is probed linearly. The
 * slot count is a power of two, so a mask picks the slot, and insert and reserve leave at least
 * half the slots null, which is what ends a probe.
 */
#include "lib/config/SymbolIndex.h"

#include "lib/config/ConfigPool.h"

namespace {

constexpr std::size_t kFirstSlots = 8;

}  // namespace

std::size_t SymbolIndex::slotsFor(std::size_t n) {
  // Doubling from 8 gives 8 slots for 4 entries and 16 for 5.
  std::size_t slots = kFirstSlots;
  while (slots < n * 2) slots *= 2;
  return slots;
}

void SymbolIndex::rehash(std::size_t slots) {
  Entry** old = slots_;
  std::size_t oldSlots = old ? mask_ + 1 : 0;
  slots_ = static_cast<Entry**>(ConfigPool::alloc(slots * sizeof(Entry*)));
  mask_ = slots - 1;
  for (std::size_t i = 0; i < slots; ++i) slots_[i] = nullptr;
  for (std::size_t i = 0; i < oldSlots; ++i)
    if (old[i]) place(old[i]);
  ConfigPool::free(old);
}

void SymbolIndex::reserve(std::size_t n) {
  std::size_t slots = slotsFor(n);
  if (!slots_ || slots > mask_ + 1) rehash(slots);
}

void SymbolIndex::insert(Entry* entry) {
  if (!slots_ || (count_ + 1) * 2 > mask_ + 1) rehash(slotsFor(count_ + 1));
  place(entry);
  ++count_;
}

void SymbolIndex::clear() {
  ConfigPool::free(slots_);
  slots_ = nullptr;
  mask_ = 0;
  count_ = 0;
}
