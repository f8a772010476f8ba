// VIF0 and VIF1: decode the VIF codes and data that DMA channels 0 and 1 bring,
// unpack into VU data memory, upload micro-programs, start them, and (VIF1)
// pass DIRECT/DIRECTHL data to the GIF on path 2.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vif {

constexpr uint32_t kVif0Regs = 0x10003800;
constexpr uint32_t kVif1Regs = 0x10003C00;
// Register offsets inside a VIF's block.
enum RegisterOffset : uint32_t {
  kStat = 0x00, kFbrst = 0x10, kErr = 0x20, kMark = 0x30, kCycle = 0x40, kMode = 0x50, kNum = 0x60,
  kMask = 0x70, kCode = 0x80, kItops = 0x90, kBase = 0xA0, kOfst = 0xB0, kTops = 0xC0, kItop = 0xD0,
  kTop = 0xE0, kRow0 = 0x100, kCol0 = 0x140,
};

// STAT bits the stand-in keeps.
constexpr uint32_t kStatMark = 1u << 6;
constexpr uint32_t kStatDbf = 1u << 7;
constexpr uint32_t kStatInt = 1u << 11;
constexpr uint32_t kStatEr1 = 1u << 13;
// FBRST's stall cancel.
constexpr uint32_t kFbrstStc = 1u << 3;

// The register block's size (through COL3).
constexpr uint32_t kRegisterBytes = 0x180;

class Vif {
 public:
  explicit Vif(int index);

  int index() const { return index_; }
  // The words of the stream, in order, in pieces of any size.
  void write(const uint32_t* words, std::size_t count);
  // The same without bringing the guest's register block up to date, for a
  // DMA send, which publishes once it has delivered its last piece.
  void take(const uint32_t* words, std::size_t count);
  void publish() { mirror(); }
  // True between a code and the end of its data.
  bool busy() const { return pending_ != Pending::None; }

  // A fault in the stream (an unknown command, a command this VIF lacks): the
  // VIF stops taking data until `reset`. Null when none.
  const char* error() const { return error_[0] ? error_ : nullptr; }
  void reset();

  // The interrupt bit of a code raises the VIF's interrupt; the handler runs at
  // the next poll point.
  bool interruptPending() const { return interrupt_; }
  bool takeInterrupt();
  // After a handler: a stall cancel (8) that it stored into FBRST is taken
  // and counted, and the register reads 0 again. The transfer never stalls
  // here, so the cancel changes nothing else.
  void takeFbrst();
  uint32_t stallCancels() const { return stallCancels_; }

  uint32_t row(int i) const { return row_[i]; }
  uint32_t col(int i) const { return col_[i]; }
  uint32_t tops() const { return tops_; }
  uint32_t top() const { return top_; }
  uint32_t mark() const { return mark_; }

 private:
  enum class Pending { None, Stmask, Strow, Stcol, Mpg, Direct, Unpack };

  void command(uint32_t code);
  void fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void startUnpack(uint32_t code);
  void unpackWords(const uint32_t* words, std::size_t count);
  // Decodes the element at `data`; `available` bytes of the unpack's data start
  // there (a V3 element takes its w from the value after its z).
  void unpackElement(const uint8_t* data, uint32_t available);
  void fillElement();
  void writeElement(const uint32_t value[4], bool fromData);
  void startProgram(uint32_t code);
  void mirror();
  volatile uint32_t* reg(uint32_t offset) const;

  int index_;
  uint32_t regs_;
  volatile uint32_t* regsHost_ = nullptr;
  uint8_t* dataMem_;
  uint32_t dataQwords_;
  uint8_t* microMem_;
  uint32_t microBytes_;

  Pending pending_ = Pending::None;
  uint32_t left_ = 0;  // words (or qwords for DIRECT) still to come
  uint32_t got_ = 0;
  uint32_t mpgAddress_ = 0, mpgStart_ = 0, mpgDoublewords_ = 0;
  uint32_t directBuffer_[4] = {};
  uint32_t directFill_ = 0;

  // UNPACK in progress.
  struct Unpack {
    uint32_t vn, vl, address, num, element, dataWordsLeft;
    bool masked, usn;
    uint32_t elementBytes;
    uint8_t bytes[24];
    uint32_t have;
  } unpack_{};

  uint32_t cl_ = 1, wl_ = 1, mode_ = 0, mask_ = 0;
  uint32_t row_[4] = {}, col_[4] = {};
  uint32_t base_ = 0, ofst_ = 0, tops_ = 0, top_ = 0, itops_ = 0, itop_ = 0, mark_ = 0;
  bool dbf_ = false;
  bool interrupt_ = false;
  bool mskpath3_ = false;
  uint32_t stat_ = 0;
  uint32_t stallCancels_ = 0;
  char error_[160] = {};
};

Vif& vif(int index);

// Interrupt handlers of the VIFs (VIF1 completion and the like), run on the
// main thread at the stand-in's poll points.
using InterruptHandler = void (*)(int vifIndex, void* context);
void setInterruptHandler(int vifIndex, InterruptHandler handler, void* context);
// Runs the handlers of pending interrupts; returns how many ran.
int pollInterrupts();

}  // namespace vif
