/*
 * Checks the guest memory map: the views that share its RAM, the limits of its ranges, and the
 * conversions between guest addresses and host pointers. Checks that extend the map or halt run
 * outside the main test process, so the other tests keep the initial map.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "console/ee/Console.h"
#include "console/ee/GuestMemory.h"
#include "console/ee/tests/OwnProcess.h"

namespace {

TEST(GuestMemory, UncachedViewsShowTheSameRam) {
  // volatile makes each store and load happen, so a value written through one view is really read
  // back through another.
  auto* cached = ee::fromGuest<volatile uint32_t>(0x00200000);
  auto* uncached = ee::fromGuest<volatile uint32_t>(ee::kUncachedView | 0x00200000);
  auto* accel = ee::fromGuest<volatile uint32_t>(ee::kUncachedAccelView | 0x00200000);
  *cached = 0x12345678;
  EXPECT_EQ(*uncached, 0x12345678u);
  *accel = 0xCAFEF00Du;
  EXPECT_EQ(*cached, 0xCAFEF00Du);
  EXPECT_EQ(ee::physicalAddress(ee::kUncachedView | 0x00200000), 0x00200000u);
}

TEST(GuestMemory, RangesOfTheMap) {
  struct Case {
    uint32_t address;
    uint32_t size;
    bool inside;
  };
  // A range must fit up to its end, not just start inside: the two-byte scratchpad case starts at
  // offset 0x3FFF and is refused because it would end at 0x4001.
  const Case cases[] = {
      {ee::kProgramBase, 4, true},
      {ee::kProgramBase - 4, 4, false},          // the kernel's area is not mapped
      {ee::kStackTop - 4, 4, true},              // top of the stack
      {ee::kStackTop, 4, false},                 // the development map is not on yet
      {ee::kScratchpadBase, ee::kScratchpadSize, true},
      {ee::kScratchpadBase + 0x3FFF, 2, false},
      {ee::kVu1DataMem, 0x4000, true},
      {ee::kHwRegBase + 0x9000, 16, true},
      {0x50000000, 1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ee::isGuestRange(c.address, c.size), c.inside) << std::hex << c.address;
}

// The map stays once made: the check runs in a process of its own.
TEST(GuestMemoryDeathTest, DevelopmentMapExtendsTheRam) {
  // The returned text names the first check that failed; an empty one means that all passed.
  expectInOwnProcess([]() -> std::string {
    ee::mapDevelopmentMemory();
    if (!ee::isGuestRange(ee::kStackTop, 4)) return "the stack's top is not mapped";
    // Starts 8 bytes below the old end and stops 8 above it, so both parts must count as one
    // range.
    if (!ee::isGuestRange(ee::kStackTop - 8, 16)) return "a range across the old end is not mapped";
    if (!ee::isGuestRange(ee::kUncachedView | (ee::kDevRamSize - 4), 4)) return "the uncached view stops short";
    // Only the first 4 of these 8 bytes lie below the new end.
    if (ee::isGuestRange(ee::kDevRamSize - 4, 8)) return "a range past the end is mapped";
    *ee::fromGuest<volatile uint32_t>(ee::kStackTop + 64) = 77;
    if (*ee::fromGuest<volatile uint32_t>(ee::kUncachedView | (ee::kStackTop + 64)) != 77u)
      return "the uncached view shows other RAM";
    return "";
  });
}

TEST(GuestMemory, PointerRoundTrip) {
  void* p = ee::fromGuest(ee::kScratchpadBase + 0x40);
  EXPECT_EQ(ee::toGuest(p), ee::kScratchpadBase + 0x40);
  // Null and address 0 stand for each other in both directions.
  EXPECT_EQ(ee::toGuest(nullptr), 0u);
  EXPECT_EQ(ee::fromGuest(0), nullptr);
}

TEST(GuestMemoryDeathTest, HostPointerIsNotTruncated) {
  // A host stack address has no guest form, so the conversion must halt instead of returning its
  // low 32 bits.
  int onHostStack = 0;
  EXPECT_EXIT(ee::toGuest(&onHostStack), testing::ExitedWithCode(ee::kHaltStatus),
              "outside the guest memory map");
  EXPECT_EXIT(ee::fromGuest(0x50000000), testing::ExitedWithCode(ee::kHaltStatus),
              "0x50000000 is outside");
}

}  // namespace
