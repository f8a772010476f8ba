#include "lib/Lumo/TransparentDrawList.h"

#include <new>

#include "lib/Lumo/Memory.h"
#include "lib/util/ErrorStream.h"

TransparentDrawList::TransparentDrawList(int32_t layer_, int32_t capacity_)
    : layer(layer_), entries(nullptr), capacity(capacity_ > 0 ? capacity_ : 0), count(0) {
  std::size_t bytes = sizeof(Entry) * static_cast<std::size_t>(capacity);
  void* storage = bytes <= Memory::kScratchpadSize ? Memory::allocScratchpad(static_cast<uint32_t>(bytes)) : nullptr;
  if (!storage) storage = ::operator new(bytes ? bytes : 1);
  entries = static_cast<Entry*>(storage);
}

TransparentDrawList::Entry& TransparentDrawList::add() {
  if (count >= capacity)
    FATAL_ERROR("TransparentDrawList::add - the list of layer %d holds %d entries: entry %d asked for", layer,
                capacity, count + 1);
  return entries[count++];
}
