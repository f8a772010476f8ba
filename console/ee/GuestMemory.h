// The console's memory map inside the host process.
//
// Main RAM, its uncached views, the scratch pad, the vector units' memories and
// the hardware register pages are mapped at their console addresses, so game
// code can compute with 32-bit console addresses.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ee {

// Main RAM of the retail console; the development map extends it to 128 MB.
constexpr uint32_t kRamSize = 0x02000000;
constexpr uint32_t kDevRamSize = 0x08000000;
// The program area starts here; below it is the kernel's, never mapped.
constexpr uint32_t kProgramBase = 0x00100000;
// The main thread's stack: 160 KB at the top of the 32 MB.
constexpr uint32_t kStackBottom = 0x01FD8000;
constexpr uint32_t kStackTop = 0x02000000;
constexpr uint32_t kStackSize = kStackTop - kStackBottom;

constexpr uint32_t kUncachedView = 0x20000000;
constexpr uint32_t kUncachedAccelView = 0x30000000;

constexpr uint32_t kScratchpadBase = 0x70000000;
constexpr uint32_t kScratchpadSize = 0x4000;

// Hardware registers (DMA, VIF, GIF, ...) and the vector units' memories.
constexpr uint32_t kHwRegBase = 0x10000000;
constexpr uint32_t kHwRegSize = 0x00010000;
constexpr uint32_t kVuMemBase = 0x11000000;
constexpr uint32_t kVuMemSize = 0x00010000;
constexpr uint32_t kVu0MicroMem = 0x11000000;  // 4 KB
constexpr uint32_t kVu0DataMem = 0x11004000;   // 4 KB
constexpr uint32_t kVu1MicroMem = 0x11008000;  // 16 KB
constexpr uint32_t kVu1DataMem = 0x1100C000;   // 16 KB
// GS privileged registers.
constexpr uint32_t kGsPrivBase = 0x12000000;
constexpr uint32_t kGsPrivSize = 0x00002000;

// Maps every region once; later calls do nothing. A region the host cannot give
// is reported on stderr and the process exits.
void mapGuestMemory();
bool guestMemoryMapped();
// The development map: RAM up to 128 MB (with its uncached views).
void mapDevelopmentMemory();

// True when [address, address + size) lies inside one mapped region.
bool isGuestRange(uint32_t address, uint32_t size);
bool isGuestPointer(const void* p, std::size_t size = 1);

namespace detail {
// Set once the map is in place.
extern bool guestMapped;
}  // namespace detail

// Checked conversions between host pointers and console addresses. Null maps to
// 0 and back; anything outside the map is a fatal error naming the value.
uint32_t toGuestChecked(const void* p);
// toGuest, in line for the usual pointer: one into the retail main RAM.
inline uint32_t toGuest(const void* p) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  if (a - kProgramBase < kRamSize - kProgramBase && detail::guestMapped) return static_cast<uint32_t>(a);
  return toGuestChecked(p);
}
void* fromGuestRaw(uint32_t address);
template <class T = void>
T* fromGuest(uint32_t address) {
  return static_cast<T*>(fromGuestRaw(address));
}

// Strips the uncached-view bits: the main RAM address behind any view.
inline uint32_t physicalAddress(uint32_t address) {
  if ((address & 0xF0000000u) == kUncachedView || (address & 0xF0000000u) == kUncachedAccelView)
    return address & 0x0FFFFFFFu;
  return address;
}

}  // namespace ee
