// A DMA wait is a poll point: a guest store to a GS privileged register just
// before it takes effect there.
#include <gtest/gtest.h>

#include <cstdint>

#include "console/dma/Channel.h"
#include "console/ee/GuestMemory.h"
#include "console/gs/Gs.h"
#include "console/gs/Registers.h"
#include "console/gs/Screen.h"

namespace {

TEST(DmaPollPoint, AWaitTakesTheGuestsPrivilegedStores) {
  gs::Gs& g = gs::consoleGs();
  volatile uint64_t* dispfb1 = ee::fromGuest<volatile uint64_t>(ee::kGsPrivBase + gs::DISPFB1);
  const uint64_t value = g.readPrivileged(gs::DISPFB1) ^ 0x1234;
  *dispfb1 = value;
  EXPECT_NE(g.readPrivileged(gs::DISPFB1), value);
  dma::channel(1).sync();
  EXPECT_EQ(g.readPrivileged(gs::DISPFB1), value);
}

}  // namespace
