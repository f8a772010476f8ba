/*
 * Builds DMA chains at a moving cursor and sends them. A DMA tag, VIF code or GIF tag is written
 * with its count missing, its place is remembered, and closing it measures the distance to the
 * cursor and adds the count. Inner headers must therefore be closed before the tag around them,
 * and that tag before sending. Large data stays where it is and is reached by reference tags,
 * which are tallied apart from the buffer's own bytes.
 */
#include "lib/platform/Packet.h"

#include "console/dma/Channel.h"
#include "lib/platform/DmaDump.h"
#include "console/ee/Console.h"
#include "console/ee/GuestMemory.h"
#include "lib/util/ErrorStream.h"

namespace Psx2 {

void PacketBuffer::overflow(std::size_t bytes) const {
  if (report_) report_(*this, bytes);
  FATAL_ERROR("DMA packet %s%s%sat %p overflows its buffer of %u qwords (%u bytes): %zu more bytes at offset %zu",
              name_ ? "\"" : "", name_ ? name_ : "", name_ ? "\" " : "", static_cast<const void*>(start_),
              capacityQwords(), capacityQwords() * 16, bytes, static_cast<std::size_t>(cursor_ - start_));
}

// Adds zero words, which VIF reads as no-operations, until the word address modulo 2^n is k. With
// n = 2 and k = 3, a cursor on a qword boundary gets three words and one at the last word gets
// none.
void PacketBuffer::align(uint32_t n, uint32_t k) {
  uintptr_t word = reinterpret_cast<uintptr_t>(cursor_) / 4;
  uintptr_t period = uintptr_t(1) << n;
  uintptr_t pad = (k + period - (word & (period - 1))) & (period - 1);
  room(pad * 4);
  std::memset(cursor_, 0, pad * 4);
  cursor_ += pad * 4;
}

// DMA tags.

void Dma::closeTag() {
  if (!openTag_) return;
  std::size_t pad = (16 - (cursor_ - start_) % 16) % 16;
  room(pad);
  std::memset(cursor_, 0, pad);
  cursor_ += pad;
  uint32_t w0;
  std::memcpy(&w0, openTag_, 4);
  // The tag's own qword is not counted: with the tag at offset 0 and the cursor at 48, 2 is added.
  // Adding works because the tag was opened with a count of 0.
  w0 += static_cast<uint32_t>((cursor_ - openTag_) / 16 - 1);
  std::memcpy(openTag_, &w0, 4);
  openTag_ = nullptr;
}

// Only half of the tag's qword is written. The other half is free for two VIF codes, which reach
// the VIF when the packet is sent with tag transfer.
void Dma::openTag(uint64_t tag) {
  closeTag();
  room(8);
  openTag_ = cursor_;
  put64(tag);
}

void Dma::cnt() { openTag(0x10000000); }
void Dma::end() { openTag(0x70000000); }

// The count is known at once, so nothing stays open. The mask clears address bits 29 and 30, which
// select uncached views of memory: 0x20100000 becomes 0x00100000. Bit 31, the scratchpad flag,
// survives. The data must stay valid until the transfer is done.
void Dma::ref(uint32_t address, uint32_t qwc) {
  closeTag();
  put128(qwc | 0x30000000, address & 0x9FFFFFFF, 0, 0);
  referenced_ += static_cast<int32_t>(qwc);
}

void Dma::wait() {
  if (channel_->sync() != 0) dumpDmaState(ee::consoleOut());
}

// VIF codes.

void Vif::vifStmask(uint32_t mask, bool interrupt) {
  put32(0x20000000 | (interrupt ? 0x80000000u : 0));
  put32(mask);
}

void Vif::vifStrow(const uint32_t row[4], bool interrupt) {
  // Puts the code in the last word of a qword, so the four row values after it start on a qword
  // boundary.
  align(2, 3);
  put32(0x30000000 | (interrupt ? 0x80000000u : 0));
  add128(row, 1);
}

void Vif::vifStcycl(uint32_t cl, uint32_t wl) {
  put32(cl | wl << 8 | 0x01000000);
  // Remembered so that a following beginUnpack with the same cycle need not write it again.
  cl_ = cl;
  wl_ = wl;
}

void Vif::beginBlock(uint32_t code, bool interrupt) {
  align(2, 3);
  room(4);
  openCode_ = cursor_;
  put32(code | (interrupt ? 0x80000000u : 0));
}

uint32_t Vif::endBlock() {
  // Counts whole qwords after the 4-byte code: a cursor 68 bytes past the code's start gives 4.
  uint32_t count = static_cast<uint32_t>((cursor_ - openCode_ - 4) / 16);
  uint32_t code;
  std::memcpy(&code, openCode_, 4);
  code += count;
  std::memcpy(openCode_, &code, 4);
  openCode_ = nullptr;
  return count;
}

// Packs two numbers: the elements written per group in the upper half, the source bits per group
// in the lower. Format 0xC has 4 fields of 32 bits, so cl = wl = 1 gives 1 and 128. When wl
// exceeds cl the VIF fills in the rest: cl = 1, wl = 4 gives 4 elements from the same 128 bits. A
// cycle value of 0 stands for 256.
uint32_t Vif::grouping(uint32_t format, uint32_t cl, uint32_t wl) {
  uint32_t vn = format >> 2 & 3, vl = format & 3;
  uint32_t bits = (32 >> vl) * (vn + 1);
  uint32_t c = cl ? cl : 256, w = wl ? wl : 256;
  if (c < w) return w << 16 | (bits * c);
  return 1u << 16 | bits;
}

void Vif::beginUnpack(uint32_t vuAddress, uint32_t format, uint32_t cl, uint32_t wl, bool mask, bool relative,
                      bool isUnsigned) {
  if (cl != cl_ || wl != wl_) {
    put32(cl | wl << 8 | 0x01000000);
    cl_ = cl;
    wl_ = wl;
  }
  grouping_ = grouping(format, cl, wl);
  room(4);
  openCode_ = cursor_;
  put32(format << 24 | 0x60000000 | (mask ? 0x10000000u : 0) | (relative ? 0x8000u : 0) |
        (isUnsigned ? 0x4000u : 0) | (vuAddress & 0xFFFF));
}

uint32_t Vif::endUnpack() {
  uint32_t bits = 32 * static_cast<uint32_t>((cursor_ - openCode_ - 4) / 4);
  uint32_t perGroup = grouping_ & 0xFFFF, elements = grouping_ >> 16;
  // Rounded up, so padding or a partial group counts as one more: 5 words of 96-bit elements are
  // 160 bits, hence 2 groups.
  uint32_t groups = (bits + perGroup - 1) / perGroup;
  uint32_t code;
  std::memcpy(&code, openCode_, 4);
  code += (groups * elements) << 16;
  std::memcpy(openCode_, &code, 4);
  openCode_ = nullptr;
  return groups;
}

// GIF tags.

void Gif::gifBegin(uint64_t low, uint64_t high) {
  room(16);
  openGifTag_ = cursor_;
  put64(low);
  put64(high);
}

void Gif::gifEnd() {
  if (!openGifTag_) return;
  std::size_t pad = (16 - (cursor_ - start_) % 16) % 16;
  room(pad);
  std::memset(cursor_, 0, pad);
  cursor_ += pad;
  uint64_t low;
  std::memcpy(&low, openGifTag_, 8);
  uint64_t units = static_cast<uint64_t>((cursor_ - openGifTag_) / 8 - 2);
  // Packed data (format 0) is counted in qwords, other formats in doublewords.
  if (((low >> 58) & 3) == 0) units /= 2;
  uint64_t nreg = (low >> 60) & 0xF;
  if (nreg == 0) nreg = 16;
  // The loop count is the units divided by registers per loop, rounded up: 6 packed qwords with 3
  // registers give 2. A register count of 0 means 16.
  low += (units + nreg - 1) / nreg;
  std::memcpy(openGifTag_, &low, 8);
  openGifTag_ = nullptr;
}

// The packet.

Packet::Packet(uint32_t qwords, int channel, const char* name) {
  raw_ = new uint8_t[size_t(qwords) * 16];
  // The start is rounded up to a qword and the end down, so a poorly aligned block loses room: 4
  // qwords allocated at address 8 leave 3 usable, from 16 to 64.
  start_ = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw_) + 15) & ~uintptr_t(15));
  end_ = start_ + ((raw_ + size_t(qwords) * 16 - start_) & ~std::ptrdiff_t(15));
  name_ = name;
  init(channel);
}

// Uses the caller's buffer as it is, without rounding, so it should begin on a qword boundary.
Packet::Packet(void* buffer, int channel, uint32_t qwords, const char* name) {
  start_ = static_cast<uint8_t*>(buffer);
  end_ = start_ + size_t(qwords) * 16;
  name_ = name;
  init(channel);
}

Packet::~Packet() { delete[] raw_; }

void Packet::init(int channel) {
  channelNumber_ = channel;
  channel_ = &dma::channel(channel);
  reset();
}

// Open headers are forgotten, not completed, and the old bytes remain until overwritten. The zero
// cycle makes the first unpack with any other cycle write its own.
void Packet::reset() {
  cursor_ = start_;
  openTag_ = nullptr;
  openCode_ = nullptr;
  openGifTag_ = nullptr;
  referenced_ = 0;
  cl_ = wl_ = 0;
}

// Skips 32 bytes, a DMA tag and a GIF tag, so this fits packets that begin with those two. Pair 2
// lies at offset 64.
void Packet::setAdData(uint32_t n, uint64_t value) { std::memcpy(start_ + 32 + 16 * size_t(n), &value, 8); }

void Packet::setAdContext(uint32_t first, uint32_t count, bool secondContext) {
  for (uint32_t i = first; i < first + count; ++i) {
    uint8_t* address = start_ + 32 + 16 * size_t(i) + 8;
    // The two contexts' twin registers differ in bit 0 of their number, such as 0x06 and 0x07. The
    // range must hold registers that have such a twin.
    if (secondContext)
      *address |= 1;
    else
      *address &= ~1;
  }
}

void Packet::refUnpack(uint32_t source, uint32_t qwc, uint32_t vuAddress, uint32_t format, uint32_t cl,
                       uint32_t wl, bool mask, bool relative, bool isUnsigned) {
  closeTag();
  // The cycle code is sent even when unchanged, as it fills a fixed word of the tag. Both codes
  // sit in the tag's upper half, so this needs a send with tag transfer.
  uint32_t stcycl = cl | wl << 8 | 0x01000000;
  if (cl != cl_ || wl != wl_) {
    cl_ = cl;
    wl_ = wl;
  }
  grouping_ = grouping(format, cl, wl);
  uint32_t perGroup = grouping_ & 0xFFFF, elements = grouping_ >> 16;
  // For 48-bit elements and 3 qwords, 384 / 48 gives 8.
  uint32_t num = (128 * qwc + perGroup - 1) / perGroup * elements;
  uint32_t code = format << 24 | 0x60000000 | (mask ? 0x10000000u : 0) | (relative ? 0x8000u : 0) |
                  (isUnsigned ? 0x4000u : 0) | (vuAddress & 0xFFFF);
  put128(qwc | 0x30000000, source & 0x9FFFFFFF, stcycl, code + (num << 16));
  referenced_ += static_cast<int32_t>(qwc);
}

void Packet::addImageAt(uint32_t basePointer, uint32_t psm, uint32_t bufferWidth, uint32_t source, uint32_t qwc,
                        uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  closeTag();
  // The 5 qwords are one GIF tag and the four register pairs below; the direct code in the tag's
  // last word carries the same count.
  put128(0x10000005, 0, 0, 0x51000005);
  put64(0x1000000000008004ull);
  put64(0xE);
  adPair(uint64_t(basePointer & 0xFFFF) << 32 | uint64_t(bufferWidth & 0xFFFF) << 48 | uint64_t(psm & 0xFF) << 56,
         0x50);
  adPair(uint64_t(x) << 32 | uint64_t(y) << 48, 0x51);
  adPair(uint64_t(width) | uint64_t(height) << 32, 0x52);
  // Has to come last: writing register 0x53 starts the transfer that the three registers before it
  // describe.
  adPair(0, 0x53);
  while (qwc > 0) {
    // A GIF tag's loop count has 15 bits, so 0x8000 qwords go as 0x7FFF and 1. The end-of-packet
    // bit is set in the last piece alone.
    uint32_t piece = qwc < 0x7FFF ? qwc : 0x7FFF;
    put128(0x10000001, 0, 0, 0x51000001);
    put64(uint64_t(piece) | uint64_t(2) << 58 | (piece == qwc ? 0x8000ull : 0));
    put64(0);
    put128(piece | 0x30000000, source & 0x9FFFFFFF, 0, piece | 0x51000000);
    referenced_ += static_cast<int32_t>(piece);
    source += 16 * piece;
    qwc -= piece;
  }
}

void Packet::addImageCall() { ee::consoleOut() << "Packet::addImageCall BROKEN.....\n"; }

void Packet::addMicroProgram(uint32_t vuAddress, uint32_t codeAddress, uint32_t doublewords) {
  // An odd count is rounded up: 5 doublewords send 3 qwords, so the 8 bytes after the program must
  // be readable.
  uint32_t qwords = (doublewords + 1) / 2;
  while (qwords > 0) {
    // One upload code takes at most 256 instructions, or 128 qwords; that full count is written as
    // 0 in its 8-bit field.
    uint32_t piece = qwords < 128 ? qwords : 128;
    referenced_ += static_cast<int32_t>(piece);
    closeTag();
    put128(piece | 0x30000000, codeAddress & 0x9FFFFFFF, 0,
           0x4A000000 | ((2 * piece) & 0xFF) << 16 | (vuAddress & 0xFFFF));
    codeAddress += 16 * piece;
    // Micro-memory addresses count doublewords, so they advance by 2 where the source advances by
    // 16 bytes.
    vuAddress = (vuAddress + 2 * piece) & 0xFFFF;
    qwords -= piece;
  }
}

// The tag-transfer bit is set before the channel starts and the register's other bits are kept. No
// open tag is closed here, so the chain must already be complete.
void Packet::send(bool tagTransfer) {
  // The data cache needs no write-back here: the DMA reads the same memory.
  volatile uint32_t* chcr =
      ee::fromGuest<volatile uint32_t>(dma::kChannelRegs[channelNumber_] + dma::kChcr);
  *chcr = (*chcr & ~dma::kChcrTte) | (tagTransfer ? dma::kChcrTte : 0);
  channel_->sendChain(static_cast<uint32_t>(ee::toGuest(start_)) & 0x0FFFFFFF);
}

void Packet::printUsage(std::ostream& out) const {
  float inBuffer = static_cast<float>(cursor_ - start_) / 1024.0f;
  float referenced = static_cast<float>(16u * static_cast<uint32_t>(referenced_)) / 1024.0f;
  // Prints the total first, then the buffer's share and the referenced share.
  out << formatString("%6.1fKB (%6.1f,%6.1f)", inBuffer + referenced, inBuffer, referenced);
}

void Packet::dumpChain(std::ostream& out) const {
  dumpDmaChain(out, start_, static_cast<uint32_t>((cursor_ - start_) / 16));
}

void Packet::dumpVifCodes(std::ostream& out) const {
  Psx2::dumpVifCodes(out, reinterpret_cast<const uint32_t*>(start_), static_cast<uint32_t>((cursor_ - start_) / 4));
}

void Packet::dumpQwords() const {
  Psx2::dumpQwords(ee::consoleOut(), start_, static_cast<uint32_t>((cursor_ - start_) / 16), false);
}

void Packet::dumpWords(std::ostream& out) const {
  for (const uint8_t* q = start_; q < cursor_; q += 16) {
    uint32_t w[4];
    std::memcpy(w, q, 16);
    // The row label is an offset in words, so the second qword is shown as 4.
    out << formatString("%08x : %08x %08x %08x %08x\n", static_cast<unsigned>((q - start_) / 4), w[0], w[1], w[2],
                        w[3]);
  }
}

}  // namespace Psx2
