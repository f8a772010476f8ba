/*
 * Collects the transparent parts of one layer and draws them in ascending key order. Callers fill
 * the slots that add hands out; draw then sorts them, joins neighbours with the same item and
 * model record into one drawTransparent call, and sends a new matrix when the record changes.
 */
#include "lib/Lumo/TransparentDrawList.h"

#include <new>

#include "console/ee/GuestMemory.h"
#include "lib/Lumo/Memory.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/util/ErrorStream.h"

TransparentDrawList::TransparentDrawList(int32_t layer_, int32_t capacity_)
    : layer(layer_), entries(nullptr), capacity(capacity_ > 0 ? capacity_ : 0), count(0) {
  std::size_t bytes = sizeof(Entry) * static_cast<std::size_t>(capacity);
  void* storage = bytes <= Memory::kScratchpadSize ? Memory::allocScratchpad(static_cast<uint32_t>(bytes)) : nullptr;
  // The storage is raw and no constructor runs, so a caller of add must fill in the whole entry.
  if (!storage) storage = ::operator new(bytes ? bytes : 1);
  entries = static_cast<Entry*>(storage);
}

TransparentDrawList::~TransparentDrawList() {
  const uint32_t at = ee::toGuest(entries);
  // The address alone tells where the entries came from; scratchpad memory must not reach operator
  // delete.
  if (at < Memory::kScratchpadBase || at >= Memory::kScratchpadBase + Memory::kScratchpadSize) ::operator delete(entries);
}

TransparentDrawList::Entry& TransparentDrawList::add() {
  if (count >= capacity)
    FATAL_ERROR("TransparentDrawList::add - the list of layer %d holds %d entries: entry %d asked for", layer,
                capacity, count + 1);
  return entries[count++];
}

void TransparentDrawList::sort() {
  quickSortRange(entries, 0, count - 1, [](const Entry& a, const Entry& b) { return a.key < b.key; });
}

void TransparentDrawList::draw(Lumo::RenderState& rs) {
  sort();
  if (count <= 0) return;
  // Shared by every list and kept from frame to frame.
  static Array<int> parts;
  TransformStack& stack = *rs.transformStack;
  // The stack may have moved since the entries were added while a record
  // stayed current: no record is current, so the first group restores its own.
  stack.setModelRecord(nullptr);
  bool first = true;
  for (int i = 0; i < count;) {
    parts.clear();
    const Entry& head = entries[i];
    parts.append(head.part);
    // Only neighbours are joined, since key order must hold: items A, A, B, A under one record
    // make three calls.
    for (++i; i < count && entries[i].item == head.item && entries[i].record == head.record; ++i)
      parts.append(entries[i].part);
    // setModelRecord stands on the left so that it also runs for the first group. The flag covers
    // a list that opens with a null record, where the call returns 0 and no matrix would be sent.
    if (stack.setModelRecord(head.record) || first) {
      first = false;
      rs.appendVu1(4, stack.getModelViewProjection().m, 4);
    }
    head.item->drawTransparent(rs, parts);
  }
}
