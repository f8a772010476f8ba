// The kernel services the game calls on the main processor: interrupt
// handlers (add, remove, enable, disable), cache flushes, and the DMA
// library's reset.
//
// Handlers are plain functions run on the main thread at the stand-in's poll
// points (no register save, no memory sync): cause 2, the start of a vertical
// blank, runs from the GS's vertical-blank handlers; cause 5, VIF1, from the
// VIF's interrupt handler. A disabled cause runs none of its handlers.
#pragma once

#include <cstdint>

constexpr int INTC_VBLANK_S = 2;
constexpr int INTC_VIF1 = 5;

using IntcHandler = int (*)(int cause);

// Adds a handler for the cause; its id (> 0), or -1 when the cause is not
// served here or its handlers are full.
int AddIntcHandler(int cause, IntcHandler handler, int next);
// Removes the handler of that id; 0, or -1 when there is none.
int RemoveIntcHandler(int cause, int id);
// 1 when the cause was disabled (and is now enabled), else 0.
int EnableIntc(int cause);
// 1 when the cause was enabled (and is now disabled), else 0.
int DisableIntc(int cause);
// Data and instruction caches do not exist here: nothing to flush.
void FlushCache(int mode);
void iFlushCache(int mode);

// The DMA library's reset: every channel stopped and its registers cleared,
// the controller enabled.
int sceDmaReset(int mode);

namespace kernel {

// One turn of a busy wait on a word that an interrupt handler sets: the
// stand-in delivers the next vertical blank (at once on the virtual clock,
// at its time on the real one) and runs the handlers due.
void waitForInterrupt();

}  // namespace kernel
