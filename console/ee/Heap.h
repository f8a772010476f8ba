// The runtime heap of the console's C library, living inside guest main RAM so
// every block has a 32-bit console address.
//
// Boundary-tagged chunks with exact-size bins for small blocks and size-class
// bins for large ones. A freed small block (up to 1 KB with its header) is
// parked on a quick list of its size, which the next malloc of that size takes
// first; it joins the list a few frees later (so that a free need not wait for
// a cold header before the next call), and a malloc finding its list empty
// takes it before anything else. A freed large block coalesces with its free
// neighbours at once, and parked blocks do when a large request or a failing
// one needs the room, and before the statistics are taken. Freed and
// unallocated bytes are poisoned for AddressSanitizer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ee {

// The heap's statistics, in the form of the C library's mallinfo.
struct HeapInfo {
  int32_t arena;     // bytes of the heap's regions in use (below the wilderness)
  int32_t ordblks;   // free chunks
  int32_t hblks;     // separately mapped blocks (always 0)
  int32_t uordblks;  // bytes in allocated chunks
  int32_t fordblks;  // bytes in free chunks
  int32_t keepcost;  // bytes left in the wilderness
};

void* heapMalloc(std::size_t size);
void* heapCalloc(std::size_t count, std::size_t size);
void* heapRealloc(void* p, std::size_t size);
void* heapMemalign(std::size_t alignment, std::size_t size);
void heapFree(void* p);
// Usable bytes of an allocated block (at least the size asked for).
std::size_t heapUsableSize(const void* p);
HeapInfo heapInfo();
// True when p is the start of a block this heap handed out and has not freed.
bool heapOwns(const void* p);

// The heap's low region runs from the program area to the stack; this adds the
// development map's RAM above the stack as a second region.
void heapEnableDevelopmentRegion();

// Ends the low region at `address` (it only ever shrinks): the memory above
// is the caller's from then on. False, and nothing changed, when the heap
// already uses memory there.
bool heapReserveTop(uint32_t address);

// Where the heap's low region starts and ends.
uint32_t heapBase();
uint32_t heapLimit();

}  // namespace ee
