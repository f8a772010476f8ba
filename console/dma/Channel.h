// DMA channels 0 (VIF0), 1 (VIF1) and 2 (GIF) of the DMA controller. A send
// runs the whole transfer at once: normal mode, or source-chain mode following
// CNT, NEXT, REF, REFS, REFE, CALL, RET and END tags, with tag transfer, the
// call stack, interrupts on tags and address checks. A fault stops the chain;
// the wait reports it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dma {

constexpr uint32_t kChannelRegs[3] = {0x10008000, 0x10009000, 0x1000A000};
enum RegisterOffset : uint32_t {
  kChcr = 0x00, kMadr = 0x10, kQwc = 0x20, kTadr = 0x30, kAsr0 = 0x40, kAsr1 = 0x50, kSadr = 0x80,
};
constexpr uint32_t kDCtrl = 0x1000E000;
constexpr uint32_t kDStat = 0x1000E010;
// D_STAT: status bits below (a channel's end sets its bit), mask bits above.
constexpr uint32_t kDStatStatusBits = 0xFFFF;

// CHCR bits.
constexpr uint32_t kChcrDir = 1u << 0;  // from memory
constexpr uint32_t kChcrChain = 1u << 2;
constexpr uint32_t kChcrTte = 1u << 6;
constexpr uint32_t kChcrTie = 1u << 7;
constexpr uint32_t kChcrStr = 1u << 8;

// Tag IDs.
enum TagId : uint32_t { REFE = 0, CNT = 1, NEXT = 2, REF = 3, REFS = 4, CALL = 5, RET = 6, END = 7 };

class Channel {
 public:
  // More tags than this in one send is taken for a chain that loops.
  static constexpr uint32_t kMaxTags = 1u << 20;

  explicit Channel(int index);
  int index() const { return index_; }

  // Starts the channel as its registers say (CHCR, MADR, QWC, TADR): what
  // setting STR does on the console. The transfer runs to its end here, and
  // the end of a send to a VIF is a poll point of the VIFs' interrupts.
  void start();
  // Writes the registers and starts: source chain from `tadr` (TTE and TIE as
  // CHCR has them), or normal mode from `madr` (towards the peripheral unless
  // `toMemory`).
  void sendChain(uint32_t tadr);
  void sendNormal(uint32_t madr, uint32_t qwc, bool toMemory = false);

  // The wait: runs the interrupt handlers that the transfer raised, then
  // returns 0, or -1 after printing the fault that stopped the transfer.
  int sync();
  const char* error() const { return error_[0] ? error_ : nullptr; }

  uint64_t qwordsMoved() const { return moved_; }
  uint32_t tagsRead() const { return tags_; }

 private:
  volatile uint32_t* reg(uint32_t offset) const;
  void fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The host memory behind a DMA address, or null (and a fault) when
  // [address, address + 16 * qwc) is not main RAM or the scratch pad.
  const uint8_t* resolve(uint32_t address, bool scratchpad, uint32_t qwc, const char* what);
  uint8_t* resolveWritable(uint32_t address, uint32_t qwc);
  bool deliver(const uint8_t* data, uint32_t qwc);
  bool deliverTagWords(const uint8_t* tag);
  void runChain();
  void runNormal();
  void finish();

  int index_;
  uint32_t regs_;
  mutable volatile uint32_t* regsHost_ = nullptr;
  char error_[200] = {};
  uint64_t moved_ = 0;
  uint32_t tags_ = 0;
};

Channel& channel(int index);

// A store to D_STAT as the console takes it: a 1 clears a status bit (write one
// to clear) and reverses a mask bit; a 0 leaves the bit. Guest code stores the
// register through this.
void writeDStat(uint32_t value);

}  // namespace dma
