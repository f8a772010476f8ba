// The GS: general and privileged registers, the vertex queue and drawing kick,
// the colour-table buffer, image transfers and the display's read-out.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "console/gif/GsSink.h"
#include "console/gs/ClutBuffer.h"
#include "console/gs/FrontEnd.h"
#include "console/gs/LocalMemory.h"
#include "console/gs/Rasterizer.h"
#include "console/gs/Registers.h"
#include "console/gs/Transfer.h"

namespace gs {

// CSR bits.
constexpr uint64_t kCsrSignal = 1u << 0, kCsrFinish = 1u << 1, kCsrHsync = 1u << 2,
                   kCsrVsync = 1u << 3, kCsrEdw = 1u << 4, kCsrReset = 1u << 9,
                   kCsrNField = 1u << 12, kCsrField = 1u << 13;

// Bytes of the privileged register page (the console maps 8 KB at 0x12000000).
constexpr uint32_t kPrivilegedPageBytes = 0x2000;

class Gs final : public gif::GsSink {
 public:
  Gs();
  ~Gs() override;
  Gs(const Gs&) = delete;
  Gs& operator=(const Gs&) = delete;

  // With a front end (setThreads), a general register write goes to its
  // thread and returns at once; SIGNAL, FINISH and LABEL, whose events the
  // game's thread sees, wait for the writes before them and take effect here.
  void writeRegister(uint8_t address, uint64_t value) override;
  void writeImage(const uint64_t* data, std::size_t doublewords) override;
  std::size_t readImage(uint64_t* out, std::size_t doublewords) override;
  // The last value written to a general register.
  uint64_t readRegister(uint8_t address) const {
    settle();
    return regs_[address];
  }

  // Draws with `threads` worker bands (Rasterizer::setThreads); with more than
  // one, the general register writes are also taken (decoded, primitives set
  // up and queued) on a front-end thread of their own. Every call below that
  // reads or writes what the writes change (registers, local memory, the
  // colour table, the rasteriser) first waits until the front end has taken
  // the writes before it.
  void setThreads(int threads);

  // Privileged registers by offset from their base (PMODE 0x0000 ... SIGLBLID 0x1080).
  // A write first takes the guest's stores to the bound page (below).
  void writePrivileged(uint32_t offset, uint64_t value);
  uint64_t readPrivileged(uint32_t offset) const;

  // The guest's view of the privileged registers: a page of kPrivilegedPageBytes
  // laid out as the console's (PMODE at byte 0, CSR at 0x1000), which guest code
  // reads and writes with 64-bit loads and stores; the console's GS is bound to
  // the page at 0x12000000. Binding (nullptr unbinds) takes a register word that
  // is not zero as a store made before it (the console's page starts zeroed),
  // then publishes the registers into the page: each register's word holds
  // readPrivileged(offset), so loads see CSR's events and field, and the other
  // registers as last written.
  void bindPrivilegedPage(void* page);
  // A poll point: a register word of the page that differs from what the GS last
  // published there is a guest write of that register with the word's value (CSR
  // first, so that a reset comes before the set-up stored after it), then the GS
  // publishes again. Storing a value twice is one write; storing 1 to a CSR event
  // bit clears it, as on the console. writePrivileged, reset, vblank and the
  // SIGNAL, FINISH and LABEL events poll before they change anything, then
  // publish. A store of exactly the value published is not seen (it changes
  // nothing but CSR, where it would clear the events read with it), and a load
  // before the next poll point reads back the guest's own store.
  void syncPrivilegedPage();
  // Told of each privileged register write the GS takes, in order (from
  // writePrivileged and from the bound page), before it takes effect: a stream
  // recorder writes them. One observer; clearing names its argument.
  using PrivilegedObserver = void (*)(void* argument, uint32_t offset, uint64_t value);
  void setPrivilegedObserver(PrivilegedObserver observer, void* argument);
  void clearPrivilegedObserver(void* argument);
  // True when a display register (offset below 0x100) was written since the last
  // call: the screen then presents a new frame.
  bool takeDisplayWritten();

  // Power-on state of every register, the vertex queue and the colour table;
  // local memory keeps its contents.
  void reset();
  // A vertical blank: the field changes and the VSINT event is raised; queued
  // drawing goes on.
  void vblank();
  // Events of CSR not masked by IMR.
  uint32_t pendingInterrupts() const;


  // The state a primitive of context `context` is drawn with now.
  DrawState drawState(uint32_t context) const {
    settle();
    return stateOf(context);
  }

  // Local memory, once every queued primitive is drawn.
  LocalMemory& memory() {
    settle();
    rasterizer_.releaseHold();
    rasterizer_.finish();
    return memory_;
  }
  const LocalMemory& memory() const {
    settle();
    rasterizer_.finish();
    return memory_;
  }
  // Waits until queued primitives that read or write pages `first` to
  // `first + count - 1` are drawn; the rest go on. Then memoryAsIs holds
  // those pages as drawn.
  void settlePages(uint32_t first, uint32_t count) const {
    settle();
    rasterizer_.settlePages(first, count);
  }
  const LocalMemory& memoryAsIs() const {
    settle();
    return memory_;
  }
  // Pages as drawn by everything written so far, captured without waiting
  // for that drawing: before anything later changes one of them (a
  // primitive, a transfer, a caller taking memory or the transfer unit),
  // `hold` waits for the drawing and captures them from memoryAsIs, on the
  // thread that meets the change; releasePages makes that happen now. Up to
  // Rasterizer::kHolds at a time. With a front end the hold goes to its
  // thread in order with the writes, and the call returns at once.
  void holdPages(const uint32_t first[2], const uint32_t count[2], Rasterizer::PageHold* hold);
  void releasePages() {
    settle();
    rasterizer_.releaseHold();
  }
  ClutBuffer& clut() {
    settle();
    return clut_;
  }
  Transfer& transfer() {
    settle();
    rasterizer_.releaseHold();
    return transfer_;
  }
  // The rasteriser, for calls made before the next register write.
  Rasterizer& rasterizer() {
    settle();
    return rasterizer_;
  }
  uint64_t primitivesDrawn() const {
    settle();
    return primitives_;
  }

 private:
  static constexpr int kPageRegisters = 20;

  // Waits until the front end has taken every write (nothing without one).
  void settle() const {
    if (frontEnd_) frontEnd_->drain();
  }
  static void takeRegisters(void* self, const FrontEnd::Entry* writes, std::size_t count);
  // Holds on their way through the front end: the game's thread fills one
  // and puts its number; the front end's thread places it and counts it.
  struct PendingHold {
    uint32_t first[2], count[2];
    Rasterizer::PageHold* hold;
  };
  static constexpr uint64_t kPendingHolds = 16;
  PendingHold pendingHolds_[kPendingHolds] = {};
  uint64_t holdsPut_ = 0;
  std::atomic<uint64_t> holdsPlaced_{0};
  static void frontEndIdle(void* self);
  void applyRegister(uint8_t address, uint64_t value);
  DrawState stateOf(uint32_t context) const;
  void resetState();
  void applyPrivileged(uint32_t offset, uint64_t value);
  void publishPrivilegedPage();
  PrimAttributes attributes() const;
  void addVertex(uint64_t value, bool fog, bool kick);
  void storeVertex(Vertex& v, uint64_t value, bool fog) const;
  void takeKickState();
  void kick();
  void loadClut(uint32_t context);

  LocalMemory memory_;
  ClutBuffer clut_;
  Rasterizer rasterizer_;
  Transfer transfer_{memory_};
  uint64_t regs_[256] = {};
  uint64_t priv_[16] = {};
  uint64_t csr_ = 0, imr_ = 0, busdir_ = 0, siglblid_ = 0;
  uint32_t cbp0_ = 0, cbp1_ = 0;
  // The queued vertices, x and y less the offset of kickState_'s context:
  // queue_[slot_[i]] is the i-th. Each on a 16-byte boundary of its own, and
  // written a 16-byte word at a time: the rasteriser reads them so.
  struct alignas(16) QueuedVertex {
    Vertex v;
  };
  QueuedVertex queue_[3] = {};
  uint8_t slot_[3] = {0, 1, 2};
  int queued_ = 0;
  // drawState(kickContext_) and XYOFFSET as the vertices last took them; -1
  // once a register they read may have changed.
  DrawState kickState_;
  int kickContext_ = -1;
  int32_t offsetX_ = 0, offsetY_ = 0;
  uint64_t kickSerial_ = 0;  // numbers kickState_ for the rasteriser
  uint64_t primitives_ = 0;
  volatile uint64_t* page_ = nullptr;
  uint64_t published_[kPageRegisters] = {};
  PrivilegedObserver observer_ = nullptr;
  void* observerArgument_ = nullptr;
  bool displayWritten_ = false;
  FrontEnd* frontEnd_ = nullptr;
};

}  // namespace gs
