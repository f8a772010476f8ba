/*
 * Maps the guest's memory regions at host addresses equal to their guest addresses, so converting
 * a pointer is a range check and a cast. mapGuestMemory must run first: until then isGuestRange
 * refuses everything, and the checked conversions halt on any address but null. Main RAM and its
 * two uncached views share one memory file, so a store through one is seen through the others. The
 * development RAM is a later part of the same file, mapped only on request.
 */
#include "console/ee/GuestMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/ee/Console.h"

namespace ee {

namespace detail {
bool guestMapped = false;
}  // namespace detail

namespace {

struct Region {
  uint32_t base;
  uint32_t size;
  const char* name;
  // The file starts at kProgramBase, not at address 0, so the development RAM at kRamSize has
  // offset kRamSize - kProgramBase.
  uint32_t fileOffset;  // into the RAM object; ~0 for anonymous memory
};

constexpr uint32_t kAnonymous = ~0u;
constexpr uint32_t kRetailRam = kRamSize - kProgramBase;
constexpr uint32_t kDevExtra = kDevRamSize - kRamSize;

constexpr Region kRegions[] = {
    {kProgramBase, kRetailRam, "main RAM", 0},
    {kUncachedView + kProgramBase, kRetailRam, "uncached RAM view", 0},
    {kUncachedAccelView + kProgramBase, kRetailRam, "accelerated uncached RAM view", 0},
    {kHwRegBase, kHwRegSize, "hardware registers", kAnonymous},
    {kVuMemBase, kVuMemSize, "vector unit memory", kAnonymous},
    {kGsPrivBase, kGsPrivSize, "GS privileged registers", kAnonymous},
    {kScratchpadBase, kScratchpadSize, "scratch pad", kAnonymous},
};
// The development map's RAM above the retail 32 MB, mapped on request.
constexpr Region kDevRegions[] = {
    {kRamSize, kDevExtra, "development RAM", kRetailRam},
    {kUncachedView + kRamSize, kDevExtra, "uncached development RAM view", kRetailRam},
    {kUncachedAccelView + kRamSize, kDevExtra, "accelerated uncached development RAM view", kRetailRam},
};

bool devMapped = false;
int ramFile = -1;

[[noreturn]] void mapFailure(const Region& r, const char* what) {
  std::fprintf(stderr, "guest memory: cannot map the %s at 0x%08X (0x%X bytes): %s\n", r.name,
               r.base, r.size, what);
  // Name what the host has there.
  if (FILE* maps = std::fopen("/proc/self/maps", "r")) {
    // Lists each host mapping that overlaps the region, to show what is in the way.
    char line[512];
    unsigned long long from, to;
    while (std::fgets(line, sizeof line, maps))
      if (std::sscanf(line, "%llx-%llx", &from, &to) == 2 && from < uint64_t(r.base) + r.size && to > r.base)
        std::fprintf(stderr, "guest memory: in use: %s", line);
    std::fclose(maps);
  }
  std::fprintf(stderr,
               "guest memory: the executable must be linked position-dependent with its text "
               "outside the guest map (0x78000000, or 0x40000000 in sanitizer builds)\n");
  std::_Exit(kHaltStatus);
}

// True when no mapping of the process overlaps [base, base + size).
bool rangeIsFree(uint64_t base, uint64_t size) {
  FILE* maps = std::fopen("/proc/self/maps", "r");
  // An unreadable list counts as occupied, because the caller would go on to map with MAP_FIXED,
  // which replaces whatever is there.
  if (!maps) return false;
  bool free = true;
  unsigned long long from, to;
  char line[512];
  while (std::fgets(line, sizeof line, maps)) {
    if (std::sscanf(line, "%llx-%llx", &from, &to) == 2 && from < base + size && to > base) free = false;
  }
  std::fclose(maps);
  return free;
}

void mapAt(const Region& r) {
  bool anonymous = r.fileOffset == kAnonymous;
  int fd = anonymous ? -1 : ramFile;
  off_t offset = anonymous ? 0 : r.fileOffset;
  // MAP_SHARED is what makes the RAM views alias one another; a private mapping would give each
  // its own copy on the first write.
  int kind = (anonymous ? (MAP_PRIVATE | MAP_ANONYMOUS) : MAP_SHARED) | MAP_NORESERVE;
  void* want = reinterpret_cast<void*>(static_cast<uintptr_t>(r.base));
  // MAP_FIXED_NOREPLACE fails on an overlap instead of silently replacing host mappings.
  void* got = mmap(want, r.size, PROT_READ | PROT_WRITE, kind | MAP_FIXED_NOREPLACE, fd, offset);
  if (got == MAP_FAILED) mapFailure(r, std::strerror(errno));
  if (got != want) {
    // A host without MAP_FIXED_NOREPLACE (valgrind, old kernels) takes it as a hint.
    munmap(got, r.size);
    if (!rangeIsFree(r.base, r.size)) mapFailure(r, "the range is in use by the host");
    got = mmap(want, r.size, PROT_READ | PROT_WRITE, kind | MAP_FIXED, fd, offset);
    if (got == MAP_FAILED) mapFailure(r, std::strerror(errno));
  }
}

bool inside(const Region& r, uint32_t address, uint32_t size) {
  // size <= r.size is tested before the subtraction, which would wrap otherwise. Comparing offsets
  // also avoids address + size, which could overflow near the top of the 32-bit space.
  return address >= r.base && size <= r.size && address - r.base <= r.size - size;
}

}  // namespace

void mapGuestMemory() {
  // Repeated calls return at once, so callers need not know whether another has mapped the memory.
  if (detail::guestMapped) return;
  // One shared object behind main RAM and its two uncached views.
  ramFile = memfd_create("guest-ram", 0);
  if (ramFile < 0) mapFailure(kRegions[0], std::strerror(errno));
  // The file is sized for the development map from the start, so mapDevelopmentMemory only has to
  // add views. Pages take no memory until they are touched.
  if (ftruncate(ramFile, kDevRamSize - kProgramBase) != 0) mapFailure(kRegions[0], std::strerror(errno));
  for (const Region& r : kRegions) mapAt(r);
  detail::guestMapped = true;
}

void mapDevelopmentMemory() {
  mapGuestMemory();
  if (devMapped) return;
  for (const Region& r : kDevRegions) mapAt(r);
  devMapped = true;
}

bool guestMemoryMapped() { return detail::guestMapped; }

bool isGuestRange(uint32_t address, uint32_t size) {
  if (!detail::guestMapped) return false;
  for (const Region& r : kRegions)
    if (inside(r, address, size)) return true;
  // A range may run from the retail RAM on into the development RAM.
  if (devMapped) {
    // Relies on the first three entries of kRegions matching kDevRegions in order: plain,
    // uncached, accelerated. Each pair is adjacent, so a range may start in one and end in the
    // other.
    for (int i = 0; i < 3; ++i) {
      // Widened to 64 bits so that a range at the top of the address space cannot wrap to a small
      // end.
      uint64_t end = uint64_t(address) + size;
      if (address >= kRegions[i].base && end <= uint64_t(kDevRegions[i].base) + kDevRegions[i].size) return true;
    }
  }
  return false;
}

bool isGuestPointer(const void* p, std::size_t size) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  // Checked before the casts below, which would cut a high host pointer down to a value that might
  // look like a guest address.
  if (a > 0xFFFFFFFFu || size > 0xFFFFFFFFu) return false;
  return isGuestRange(static_cast<uint32_t>(a), static_cast<uint32_t>(size));
}

uint32_t toGuestChecked(const void* p) {
  // Null and guest address 0 stand for each other in both directions, without a range check.
  if (p == nullptr) return 0;
  if (!isGuestPointer(p, 1)) {
    fatalHostError("toGuest: host pointer %p is outside the guest memory map", p);
  }
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

void* fromGuestRaw(uint32_t address) {
  if (address == 0) return nullptr;
  // Only the first byte is checked; a caller that needs a longer range has to test it with
  // isGuestRange.
  if (!isGuestRange(address, 1)) {
    fatalHostError("fromGuest: address 0x%08X is outside the guest memory map", address);
  }
  return reinterpret_cast<void*>(static_cast<uintptr_t>(address));
}

}  // namespace ee
