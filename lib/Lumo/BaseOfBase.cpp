#include "lib/Lumo/Base.h"

#include <cstring>

#include "console/ee/GuestMemory.h"
#include "console/ee/Heap.h"
#include "lib/Lumo/Memory.h"
#include "lib/Lumo/StringAllocator.h"
#include "lib/util/ErrorStream.h"

Lumo::StringAllocator* BaseOfBase::stringAllocator = nullptr;

void BaseOfBase::initStringAllocator() {
  if (stringAllocator) return;
  char* block;
  if (Memory::header()) {
    // The last bytes of the memory pool.
    block = ee::fromGuest<char>(Memory::addressBelowEnd(static_cast<uint32_t>(kStringPoolSize)));
  } else {
    // No pool yet: its end is not known, so the names get a heap block instead.
    block = static_cast<char*>(ee::heapMalloc(static_cast<std::size_t>(kStringPoolSize)));
    if (!block) FATAL_ERROR("BaseOfBase::initStringAllocator - no memory for the string pool");
  }
  stringAllocator = new Lumo::StringAllocator(block, kStringPoolSize, false);
}

bool BaseOfBase::nameFits(const char* text) {
  if (!stringAllocator) initStringAllocator();
  return static_cast<int64_t>(std::strlen(text ? text : "")) + 1 <= stringAllocator->size() - stringAllocator->used();
}

void BaseOfBase::storeName(const char* text) {
  if (!stringAllocator) initStringAllocator();
  name = stringAllocator->copy(text ? text : "");
}
