// The GS's image transfers: host to local memory (from the GIF's IMAGE data or
// HWREG), local memory to host, and local to local.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/gs/LocalMemory.h"

namespace gs {

// Register addresses of the transfer registers.
constexpr uint8_t kRegBitbltbuf = 0x50;
constexpr uint8_t kRegTrxpos = 0x51;
constexpr uint8_t kRegTrxreg = 0x52;
constexpr uint8_t kRegTrxdir = 0x53;
constexpr uint8_t kRegHwreg = 0x54;

// Bits per pixel of a format as transfers pack it.
uint32_t transferBits(Psm psm);

class Transfer {
 public:
  enum Direction : uint32_t { HostToLocal = 0, LocalToHost = 1, LocalToLocal = 2, None = 3 };

  explicit Transfer(LocalMemory& memory) : memory_(memory) {}

  // Takes BITBLTBUF, TRXPOS, TRXREG, TRXDIR and HWREG; false for any other
  // register. Writing TRXDIR starts the transfer it names (a local-to-local
  // copy runs at once).
  bool writeRegister(uint8_t address, uint64_t value);

  // Host-to-local data, packed as the destination format's pixels in raster
  // order. Data past the end of the rectangle is ignored (and counted).
  void writeImage(const uint64_t* data, std::size_t doublewords);

  // Local-to-host read-out after TRXDIR = 1: fills `out` with the source
  // rectangle's packed pixels and returns the doublewords written (fewer once
  // the rectangle is done; the last one is padded with zeros).
  std::size_t readImage(uint64_t* out, std::size_t doublewords);

  // Pixels of the current host-to-local or local-to-host transfer still to move.
  uint32_t pixelsLeft() const { return active_ ? total_ - done_ : 0; }
  bool active() const { return active_; }
  Direction direction() const { return direction_; }
  // Host-to-local doublewords that arrived with no transfer to take them.
  uint64_t droppedDoublewords() const { return dropped_; }

  uint64_t bitbltbuf() const { return bitbltbuf_; }
  uint64_t trxpos() const { return trxpos_; }
  uint64_t trxreg() const { return trxreg_; }

 private:
  void start(Direction direction);
  void copyLocal();
  void putPixel(uint32_t value);
  void endPixels();
  void writeRow();
  uint32_t takePixel();

  LocalMemory& memory_;
  uint64_t bitbltbuf_ = 0, trxpos_ = 0, trxreg_ = 0;
  Direction direction_ = None;
  bool active_ = false;
  // The running transfer.
  Psm psm_ = PSMCT32;
  uint32_t bp_ = 0, bw_ = 0, x0_ = 0, y0_ = 0, width_ = 0, height_ = 0, bits_ = 32;
  uint32_t total_ = 0, done_ = 0;
  // Host-to-local pixels of the current row not yet written: they go to
  // local memory a row (or a full buffer) at a time, and always before
  // writeImage returns.
  static constexpr uint32_t kRowPixels = 256;
  uint32_t row_[kRowPixels] = {};
  uint32_t rowPixels_ = 0, column_ = 0;
  // Bits carried between doublewords (24-bit pixels straddle them).
  uint64_t carry_ = 0;
  uint32_t carryBits_ = 0;
  uint64_t dropped_ = 0;
};

}  // namespace gs
