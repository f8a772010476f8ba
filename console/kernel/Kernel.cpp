/*
 * Keeps a table of interrupt handlers per cause and runs them when the GS or the VIF reports an
 * event. Adding the first handler of a cause connects it to its event source; enabling is
 * separate, and both are needed before a handler runs. The DMA reset and the wait for the next
 * vertical blank work directly on the emulated hardware.
 */
#include "console/kernel/Kernel.h"

#include "console/dma/Channel.h"
#include "console/ee/GuestMemory.h"
#include "console/gs/Screen.h"
#include "console/vif/Vif.h"

namespace {

constexpr int kCauses = 16;
constexpr int kHandlersPerCause = 8;

struct Slot {
  int id;
  IntcHandler handler;
};

// `hooked` is never cleared, so removing all handlers and adding new ones does not connect the
// source twice.
struct Cause {
  Slot slots[kHandlersPerCause] = {};
  bool enabled = false;
  bool hooked = false;
};

Cause causes[kCauses];
// Shared by all causes and starting at 1, so 0 marks an unused slot.
int nextId = 1;

// Also the range check for adding and removing: a cause outside the table is refused before it is
// used as an index.
bool served(int cause) { return cause == INTC_VBLANK_S || cause == INTC_VIF1; }

void run(int cause) {
  Cause& c = causes[cause];
  if (!c.enabled) return;
  // Handlers run in slot order, and a freed slot is filled first: after A, B, remove A, add C, the
  // order is C, B.
  for (const Slot& s : c.slots)
    if (s.handler) s.handler(cause);
}

void vblankStarted(void*) { run(INTC_VBLANK_S); }
void vif1Raised(int, void*) { run(INTC_VIF1); }

void hook(int cause) {
  Cause& c = causes[cause];
  if (c.hooked) return;
  c.hooked = true;
  if (cause == INTC_VBLANK_S) gs::addVblankHandler(&vblankStarted, nullptr);
  if (cause == INTC_VIF1) vif::setInterruptHandler(1, &vif1Raised, nullptr);
}

}  // namespace

int AddIntcHandler(int cause, IntcHandler handler, int) {
  if (!served(cause) || !handler) return -1;
  for (Slot& s : causes[cause].slots) {
    if (s.handler) continue;
    s.handler = handler;
    s.id = nextId++;
    hook(cause);
    return s.id;
  }
  return -1;
}

int RemoveIntcHandler(int cause, int id) {
  if (!served(cause)) return -1;
  for (Slot& s : causes[cause].slots) {
    // The handler test keeps id 0 from matching an empty slot.
    if (s.handler && s.id == id) {
      s = Slot{};
      return 0;
    }
  }
  return -1;
}

int EnableIntc(int cause) {
  // Any cause in the table can be enabled, even one that takes no handlers. Out of range gives 0,
  // the same as no change.
  if (cause < 0 || cause >= kCauses || causes[cause].enabled) return 0;
  causes[cause].enabled = true;
  return 1;
}

int DisableIntc(int cause) {
  if (cause < 0 || cause >= kCauses || !causes[cause].enabled) return 0;
  causes[cause].enabled = false;
  return 1;
}

void FlushCache(int) {}
void iFlushCache(int) {}

// The mode is ignored. The controller is enabled last, once the channel registers are zero.
int sceDmaReset(int) {
  for (uint32_t base : dma::kChannelRegs)
    for (uint32_t offset : {dma::kChcr, dma::kMadr, dma::kQwc, dma::kTadr, dma::kAsr0, dma::kAsr1, dma::kSadr})
      *ee::fromGuest<volatile uint32_t>(base + offset) = 0;
  *ee::fromGuest<volatile uint32_t>(dma::kDStat) = 0;
  *ee::fromGuest<volatile uint32_t>(dma::kDCtrl) = 1;  // DMAE
  return 0;
}

namespace kernel {

void waitForInterrupt() { gs::waitVblank(); }

}  // namespace kernel
