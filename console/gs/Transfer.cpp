/*
 * Moves pixel images between host doublewords and local memory, or from one place in local memory
 * to another. Register writes store the setup, and writing the direction starts a transfer with
 * the values held at that moment. Host data then passes through writeImage() or readImage(), while
 * a local copy finishes inside start(). done_ counts the pixels moved and gives the position in
 * the rectangle; carry_ holds the part of a pixel that crosses between doublewords, low bits
 * first.
 */
#include "console/gs/Transfer.h"

#include <algorithm>

#include "console/ee/Console.h"

namespace gs {

uint32_t transferBits(Psm psm) {
  switch (psm) {
    case PSMCT32:
    case PSMZ32:
      return 32;
    case PSMCT24:
    case PSMZ24:
      return 24;
    case PSMCT16:
    case PSMCT16S:
    case PSMZ16:
    case PSMZ16S:
      return 16;
    case PSMT8:
    case PSMT8H:
      return 8;
    case PSMT4:
    case PSMT4HL:
    case PSMT4HH:
      return 4;
  }
  return 0;
}

namespace {
bool knownPsm(uint32_t psm) { return transferBits(static_cast<Psm>(psm)) != 0; }
}  // namespace

// The setup registers must be written before TRXDIR, since start() reads them once and later
// writes leave a running transfer alone. False means the address is not one handled here.
bool Transfer::writeRegister(uint8_t address, uint64_t value) {
  switch (address) {
    case kRegBitbltbuf:
      bitbltbuf_ = value;
      return true;
    case kRegTrxpos:
      trxpos_ = value;
      return true;
    case kRegTrxreg:
      trxreg_ = value;
      return true;
    case kRegTrxdir:
      start(static_cast<Direction>(value & 3));
      return true;
    case kRegHwreg:
      writeImage(&value, 1);
      return true;
    default:
      return false;
  }
}

// A new start abandons the transfer in progress, along with any partly received pixel.
void Transfer::start(Direction direction) {
  direction_ = direction;
  active_ = false;
  carry_ = 0;
  carryBits_ = 0;
  done_ = 0;
  rowPixels_ = 0;
  column_ = 0;
  if (direction == None) return;
  width_ = trxreg_ & 0xFFF;
  height_ = (trxreg_ >> 32) & 0xFFF;
  bool toLocal = direction == HostToLocal;
  // The fields describe the local side: the destination when the host sends, otherwise the source.
  // copyLocal() reads its own destination fields.
  uint32_t psm = toLocal ? (bitbltbuf_ >> 56) & 0x3F : (bitbltbuf_ >> 24) & 0x3F;
  if (!knownPsm(psm))
    ee::fatalHostError("GS transfer: unknown pixel storage format 0x%02X in BITBLTBUF", psm);
  psm_ = static_cast<Psm>(psm);
  bits_ = transferBits(psm_);
  if (toLocal) {
    bp_ = (bitbltbuf_ >> 32) & 0x3FFF;
    bw_ = (bitbltbuf_ >> 48) & 0x3F;
    x0_ = (trxpos_ >> 32) & 0x7FF;
    y0_ = (trxpos_ >> 48) & 0x7FF;
  } else {
    bp_ = bitbltbuf_ & 0x3FFF;
    bw_ = (bitbltbuf_ >> 16) & 0x3F;
    x0_ = trxpos_ & 0x7FF;
    y0_ = (trxpos_ >> 16) & 0x7FF;
  }
  total_ = width_ * height_;
  if (direction == LocalToLocal) {
    copyLocal();
    direction_ = None;
    return;
  }
  // An empty rectangle stays inactive, which also keeps the divisions by width_ from running with
  // zero.
  active_ = total_ != 0;
}

void Transfer::putPixel(uint32_t value) {
  row_[rowPixels_++] = value;
  ++column_;
  ++done_;
  endPixels();
}

// After pixels are added to the row: writes it when it or its buffer is full,
// or the transfer is done.
void Transfer::endPixels() {
  // Column 0 after the wrap means a row has just been completed, so the buffer does not span two
  // rows.
  if (column_ == width_) column_ = 0;
  if (done_ == total_) active_ = false;
  if (column_ == 0 || rowPixels_ == kRowPixels || !active_) writeRow();
}

void Transfer::writeRow() {
  if (rowPixels_ == 0) return;
  // done_ already counts the buffered pixels. With width 100, done_ 250 and 50 buffered, first is
  // 200: column 0 of row 2.
  uint32_t first = done_ - rowPixels_;
  memory_.writeRow(psm_, bp_, bw_, (x0_ + first % width_) & 2047, (y0_ + first / width_) & 2047, rowPixels_, row_);
  rowPixels_ = 0;
}

uint32_t Transfer::takePixel() {
  uint32_t x = (x0_ + done_ % width_) & 2047;
  uint32_t y = (y0_ + done_ / width_) & 2047;
  uint32_t v = memory_.readPixel(psm_, bp_, bw_, x, y);
  if (++done_ == total_) active_ = false;
  return v;
}

void Transfer::writeImage(const uint64_t* data, std::size_t doublewords) {
  uint64_t mask = bits_ == 32 ? 0xFFFFFFFFull : (1ull << bits_) - 1;
  for (std::size_t i = 0; i < doublewords; ++i) {
    if (!active_ || direction_ != HostToLocal) {
      // Counts this doubleword and the rest of the call as dropped.
      dropped_ += doublewords - i;
      return;
    }
    uint64_t d = data[i];
    uint32_t avail = 64;
    // Finish a pixel that began in the previous doubleword.
    if (carryBits_) {
      // In a 24-bit transfer the first doubleword gives two pixels and 16 spare bits, and the
      // second supplies the missing 8. Three doublewords make eight pixels.
      uint32_t need = bits_ - carryBits_;
      uint64_t v = carry_ | (d & ((1ull << need) - 1)) << carryBits_;
      d >>= need;
      avail -= need;
      carryBits_ = 0;
      carry_ = 0;
      putPixel(static_cast<uint32_t>(v));
    }
    while (active_ && avail >= bits_) {
      // The doubleword's pixels that the current row and its buffer take.
      uint32_t n = std::min({avail / bits_, kRowPixels - rowPixels_, width_ - column_, total_ - done_});
      for (uint32_t k = 0; k < n; ++k) {
        row_[rowPixels_++] = static_cast<uint32_t>(d & mask);
        d >>= bits_;
      }
      avail -= n * bits_;
      column_ += n;
      done_ += n;
      endPixels();
    }
    // Bits left over after the last pixel are padding and are not carried.
    if (active_ && avail) {
      carry_ = d & ((1ull << avail) - 1);
      carryBits_ = avail;
    }
  }
  // Flushes a partly filled row, so local memory holds every completed pixel when the call
  // returns.
  writeRow();
}

std::size_t Transfer::readImage(uint64_t* out, std::size_t doublewords) {
  std::size_t written = 0;
  if (direction_ != LocalToHost) return 0;
  // Runs once more after the last pixel if part of it is still carried. The unused high bits of
  // the final doubleword are zero.
  while (written < doublewords && (active_ || carryBits_)) {
    uint64_t d = carry_;
    uint32_t filled = carryBits_;
    carry_ = 0;
    carryBits_ = 0;
    while (filled < 64 && active_) {
      uint64_t v = takePixel();
      d |= v << filled;
      // The shift above dropped the pixel's high bits. For a 24-bit pixel at bit 48, 16 bits fit
      // and the upper 8 go to the next doubleword.
      if (filled + bits_ > 64) {
        carryBits_ = filled + bits_ - 64;
        carry_ = v >> (64 - filled);
      }
      filled += bits_;
    }
    out[written++] = d;
  }
  return written;
}

void Transfer::copyLocal() {
  uint32_t dpsm = (bitbltbuf_ >> 56) & 0x3F;
  if (!knownPsm(dpsm))
    ee::fatalHostError("GS transfer: unknown pixel storage format 0x%02X in BITBLTBUF", dpsm);
  Psm dst = static_cast<Psm>(dpsm);
  uint32_t dbp = (bitbltbuf_ >> 32) & 0x3FFF;
  uint32_t dbw = (bitbltbuf_ >> 48) & 0x3F;
  uint32_t dx0 = (trxpos_ >> 32) & 0x7FF;
  uint32_t dy0 = (trxpos_ >> 48) & 0x7FF;
  uint32_t order = (trxpos_ >> 59) & 3;
  // The order matters when the rectangles overlap, because each pixel is read just before its copy
  // is written. Moving a row one pixel right from left to right would spread its first pixel along
  // the row.
  bool bottomUp = order & 1;
  bool rightToLeft = order & 2;
  for (uint32_t j = 0; j < height_; ++j) {
    uint32_t row = bottomUp ? height_ - 1 - j : j;
    for (uint32_t i = 0; i < width_; ++i) {
      uint32_t col = rightToLeft ? width_ - 1 - i : i;
      uint32_t v = memory_.readPixel(psm_, bp_, bw_, (x0_ + col) & 2047, (y0_ + row) & 2047);
      memory_.writePixel(dst, dbp, dbw, (dx0 + col) & 2047, (dy0 + row) & 2047, v);
    }
  }
}

}  // namespace gs
