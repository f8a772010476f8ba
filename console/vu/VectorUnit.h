// The vector units as the stand-in sees them: their micro and data memories at
// the console's addresses, and micro-programs that are C++ routines registered
// by entry address (in doublewords) and run by the VIF's MSCAL/MSCALF/MSCNT.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vu {

class VectorUnit;

// The unit's registers: vf0 to vf31 (four floats each; vf0 reads (0, 0, 0, 1)),
// the 16-bit vi0 to vi15 (vi0 reads 0) and, on VU0, the start address that
// VCALLMSR calls (CMSAR0).
struct Registers {
  alignas(16) float vf[32][4];
  uint16_t vi[16];
  uint16_t cmsar0;
};

// What a routine gets when the VIF starts it.
struct Call {
  VectorUnit& unit;
  uint32_t entry;  // micro-memory address in doublewords
  uint32_t top;    // VIF1 TOP (the buffer just filled); 0 on VU0
  uint32_t itop;   // ITOP
  bool resumed;    // started by MSCNT
};

using Routine = void (*)(const Call& call);

class VectorUnit {
 public:
  static constexpr std::size_t kMaxEntries = 64;

  explicit VectorUnit(int index);

  int index() const { return index_; }
  uint8_t* micro() const { return micro_; }
  uint8_t* data() const { return data_; }
  uint32_t microBytes() const { return index_ ? 16384 : 4096; }
  uint32_t dataBytes() const { return index_ ? 16384 : 4096; }
  // A qword of data memory by its address in qwords (wrapping as the unit does).
  uint32_t* dataQword(uint32_t address) const {
    return reinterpret_cast<uint32_t*>(data_ + (address * 16) % dataBytes());
  }

  // The program image that the micro memory must hold before any routine runs:
  // the routines stand for this code. Also forgets every registered entry.
  void setProgram(const void* image, uint32_t doublewords);
  void registerEntry(uint32_t entry, Routine routine);
  // Forgets the program and the entries; clears both memories.
  void reset();

  // MPG wrote [address, address + doublewords) of micro memory.
  void noteUpload(uint32_t address, uint32_t doublewords);
  // Runs the routine of `entry`; a fatal error when the micro memory does not
  // hold the program or no routine is registered there.
  void start(uint32_t entry, uint32_t top, uint32_t itop);
  // MSCNT: runs the entry the last routine named with `setContinue`.
  void resume(uint32_t top, uint32_t itop);
  void setContinue(uint32_t entry) { continue_ = entry; hasContinue_ = true; }

  // XGKICK (VU1): the GIF packet at `address` (qwords) of data memory goes to
  // the GS on path 1.
  void xgkick(uint32_t address);

  // The registers the routines compute with; macro mode reaches VU0's (Macro.h).
  float* vf(int i) { return regs_.vf[i & 31]; }
  uint16_t& vi(int i) { return regs_.vi[i & 15]; }
  Registers& registers() { return regs_; }

  uint64_t calls() const { return calls_; }
  uint32_t lastEntry() const { return lastEntry_; }

 private:
  void run(uint32_t entry, uint32_t top, uint32_t itop, bool resumed);
  bool programResident();
  void clearRegisters();

  int index_;
  uint8_t* micro_;
  uint8_t* data_;
  const uint8_t* image_ = nullptr;
  uint32_t imageDoublewords_ = 0;
  bool verified_ = false;
  struct Entry {
    uint32_t address;
    Routine routine;
  };
  Entry entries_[kMaxEntries] = {};
  std::size_t entryCount_ = 0;
  std::size_t lastIndex_ = 0;
  uint32_t continue_ = 0;
  bool hasContinue_ = false;
  uint64_t calls_ = 0;
  uint32_t lastEntry_ = 0;
  Registers regs_ = {};
};

VectorUnit& unit(int index);

}  // namespace vu
