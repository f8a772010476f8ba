// Interrupt handlers on the stand-in's causes: added, enabled, run at the
// poll points, disabled and removed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "console/dma/Channel.h"
#include "console/ee/Clock.h"
#include "console/ee/GuestMemory.h"
#include "console/ee/Heap.h"
#include "console/kernel/Kernel.h"
#include "console/vif/Vif.h"

namespace {

// Runs per cause, indexed by the cause number the handler receives.
int calls[16];
int count(int cause) {
  ++calls[cause];
  return 0;
}

class Intc : public testing::Test {
 protected:
  void SetUp() override {
    // On the virtual clock a wait delivers its vertical blank at once, so the tests do not depend
    // on real time.
    ee::setClockMode(ee::ClockMode::Virtual);
    for (int& c : calls) c = 0;
  }
  // The clock mode outlives the fixture, so the real clock is put back for other tests.
  void TearDown() override { ee::setClockMode(ee::ClockMode::Real); }
};

TEST_F(Intc, VerticalBlankHandlersRunWhileTheCauseIsEnabled) {
  int id = AddIntcHandler(INTC_VBLANK_S, &count, 0);
  ASSERT_GT(id, 0);
  EXPECT_EQ(EnableIntc(INTC_VBLANK_S), 1);
  // The second call changes nothing, which its 0 tells the caller.
  EXPECT_EQ(EnableIntc(INTC_VBLANK_S), 0);
  kernel::waitForInterrupt();
  kernel::waitForInterrupt();
  EXPECT_EQ(calls[INTC_VBLANK_S], 2);
  EXPECT_EQ(DisableIntc(INTC_VBLANK_S), 1);
  // The handler is still registered here; the disabled cause alone keeps the count at 2.
  kernel::waitForInterrupt();
  EXPECT_EQ(calls[INTC_VBLANK_S], 2);
  EXPECT_EQ(EnableIntc(INTC_VBLANK_S), 1);
  EXPECT_EQ(RemoveIntcHandler(INTC_VBLANK_S, id), 0);
  EXPECT_EQ(RemoveIntcHandler(INTC_VBLANK_S, id), -1);
  // Now the reverse: the cause is enabled but its handler is gone, so the count still stays at 2.
  kernel::waitForInterrupt();
  EXPECT_EQ(calls[INTC_VBLANK_S], 2);
  // The handler table belongs to the process, not the fixture, so each test must leave its cause
  // disabled and its slots empty.
  DisableIntc(INTC_VBLANK_S);
}

// Counts, then cancels the VIF's stall as the viewer's handler does.
int countAndCancelStall(int cause) {
  ++calls[cause];
  *ee::fromGuest<volatile uint32_t>(vif::kVif1Regs + vif::kFbrst) = vif::kFbrstStc;
  return 0;
}

TEST_F(Intc, Vif1HandlersRunAtTheEndOfTheSendThatRaisedTheInterrupt) {
  int id = AddIntcHandler(INTC_VIF1, &countAndCancelStall, 0);
  ASSERT_GT(id, 0);
  EnableIntc(INTC_VIF1);
  // The counter may already stand above zero, so the test compares with its value before the send.
  const uint32_t cancels = vif::vif(1).stallCancels();
  // A MARK with the interrupt bit: the handler runs as the send ends, once;
  // the DMA wait after it has nothing left to run.
  uint32_t* chain = static_cast<uint32_t*>(ee::heapMemalign(16, 16));
  // The MARK sits in the second half of the 16-byte tag. The channel sends that half to the VIF
  // only with the tag transfer bit, which is set before the send.
  const uint32_t words[4] = {0x70000000, 0, 0x87000001, 0};
  std::memcpy(chain, words, 16);
  *ee::fromGuest<volatile uint32_t>(dma::kChannelRegs[1] + dma::kChcr) = dma::kChcrTte;
  dma::channel(1).sendChain(ee::toGuest(chain));
  EXPECT_EQ(calls[INTC_VIF1], 1);
  EXPECT_EQ(vif::vif(1).stallCancels(), cancels + 1);
  EXPECT_EQ(*ee::fromGuest<volatile uint32_t>(vif::kVif1Regs + vif::kFbrst), 0u) << "the cancel was taken";
  EXPECT_EQ(dma::channel(1).sync(), 0);
  EXPECT_EQ(calls[INTC_VIF1], 1);
  // Without the bit: no interrupt.
  const uint32_t plain[4] = {0x70000000, 0, 0x07000002, 0};
  // The same block is reused. The MARK's top byte is now 0x07 where it was 0x87, so the interrupt
  // bit is clear and the count must stay at 1.
  std::memcpy(chain, plain, 16);
  dma::channel(1).sendChain(ee::toGuest(chain));
  EXPECT_EQ(calls[INTC_VIF1], 1);
  ee::heapFree(chain);
  RemoveIntcHandler(INTC_VIF1, id);
  DisableIntc(INTC_VIF1);
}

TEST_F(Intc, CausesThatAreNotServedRefuseHandlers) {
  // Cause 3 lies inside the table of 16 but has no event source here, so it is refused like a null
  // handler.
  EXPECT_EQ(AddIntcHandler(3, &count, 0), -1);
  EXPECT_EQ(AddIntcHandler(INTC_VBLANK_S, nullptr, 0), -1);
  EXPECT_EQ(RemoveIntcHandler(9, 1), -1);
  int ids[8];
  // Filling all eight slots works only if earlier tests removed their handlers; a leftover would
  // make the last id -1 and its removal below fail.
  for (int& i : ids) i = AddIntcHandler(INTC_VBLANK_S, &count, 0);
  EXPECT_EQ(AddIntcHandler(INTC_VBLANK_S, &count, 0), -1) << "eight handlers at most";
  for (int i : ids) EXPECT_EQ(RemoveIntcHandler(INTC_VBLANK_S, i), 0);
}

TEST_F(Intc, DmaResetClearsTheChannelRegisters) {
  *ee::fromGuest<volatile uint32_t>(dma::kChannelRegs[1] + dma::kQwc) = 5;
  // The register was set to 5 above, so reading 0 afterwards shows that the reset cleared it.
  EXPECT_EQ(sceDmaReset(1), 0);
  EXPECT_EQ(*ee::fromGuest<volatile uint32_t>(dma::kChannelRegs[1] + dma::kQwc), 0u);
  EXPECT_EQ(*ee::fromGuest<volatile uint32_t>(dma::kDCtrl), 1u);
}

}  // namespace
