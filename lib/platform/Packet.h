// DMA packets: a source chain built in one buffer of quadwords, with DMA tags,
// VIF codes and GIF tags written side by side at one cursor. Header counts
// (a tag's QWC, a VIF block's size, a GIF tag's NLOOP) are patched once the
// data behind them is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>

namespace dma {
class Channel;
}

namespace Psx2 {

// A packet's chain as the dumps take it: its first tag and the end of what
// was written.
struct ChainRecord {
  const void* start;
  const void* end;
};

class PacketBuffer {
 public:
  uint8_t* start() const { return start_; }
  uint8_t* cursor() const { return cursor_; }
  uint32_t capacityQwords() const { return static_cast<uint32_t>((end_ - start_) / 16); }
  ChainRecord chainRecord() const { return {start_, cursor_}; }

  // The report of a write past the end, in place of the fatal error that
  // names the packet; it must not return.
  using OverflowReport = void (*)(const PacketBuffer& packet, std::size_t bytes);
  void setOverflowReport(OverflowReport report) { report_ = report; }

  // Zero words until the cursor lies k words past a multiple of 2^n words.
  void align(uint32_t n, uint32_t k);
  void add32(const void* source, uint32_t n) { append(source, 4 * size_t(n)); }
  void add64(const void* source, uint32_t n) { append(source, 8 * size_t(n)); }
  void add128(const void* source, uint32_t n) { append(source, 16 * size_t(n)); }
  void put32(uint32_t w) { append(&w, 4); }
  void put64(uint64_t d) { append(&d, 8); }
  void put128(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
    const uint32_t q[4] = {w0, w1, w2, w3};
    append(q, 16);
  }

 protected:
  PacketBuffer() = default;
  // Makes room for `bytes` more at the cursor; past the end of the buffer is
  // a fatal error naming the packet.
  void room(std::size_t bytes) {
    if (bytes > static_cast<std::size_t>(end_ - cursor_)) overflow(bytes);
  }
  void append(const void* source, std::size_t bytes) {
    room(bytes);
    std::memcpy(cursor_, source, bytes);
    cursor_ += bytes;
  }
  [[noreturn]] void overflow(std::size_t bytes) const;

  uint8_t* raw_ = nullptr;
  uint8_t* start_ = nullptr;
  uint8_t* cursor_ = nullptr;
  uint8_t* end_ = nullptr;
  const char* name_ = nullptr;
  OverflowReport report_ = nullptr;
};

class Dma : public virtual PacketBuffer {
 public:
  // Pads the open tag's data to a qword and patches its QWC.
  void closeTag();
  void cnt();
  void end();
  void ref(uint32_t address, uint32_t qwc);

  // Waits for the channel; a failure dumps the DMA, VIF1 and GIF registers to
  // the standard output stream.
  void wait();
  int32_t referencedQwords() const { return referenced_; }

 protected:
  void openTag(uint64_t tag);

  uint8_t* openTag_ = nullptr;
  dma::Channel* channel_ = nullptr;
  int32_t referenced_ = 0;
};

class Vif : public virtual PacketBuffer {
 public:
  void vifStmask(uint32_t mask, bool interrupt = false);
  void vifStrow(const uint32_t row[4], bool interrupt = false);
  // STCYCL at the cursor, remembered as the cycle the next UNPACKs assume.
  void vifStcycl(uint32_t cl, uint32_t wl);
  void beginDirect(bool interrupt = false) { beginBlock(0x50000000, interrupt); }
  void beginDirectHL(bool interrupt = false) { beginBlock(0x51000000, interrupt); }
  uint32_t endDirect() { return endBlock(); }
  void endDirectHL() { endBlock(); }
  void beginUnpack(uint32_t vuAddress, uint32_t format, uint32_t cl, uint32_t wl, bool mask, bool relative,
                   bool isUnsigned);
  uint32_t endUnpack();

  uint32_t unpackGrouping() const { return grouping_; }

 protected:
  void beginBlock(uint32_t code, bool interrupt);
  uint32_t endBlock();
  // Elements per group << 16 | bits per group, for an UNPACK format and cycle.
  static uint32_t grouping(uint32_t format, uint32_t cl, uint32_t wl);

  uint8_t* openCode_ = nullptr;
  uint32_t grouping_ = 0;
  uint32_t cl_ = 0, wl_ = 0;
};

class Gif : public virtual PacketBuffer {
 public:
  void gifBegin(uint64_t low, uint64_t high);
  void gifBeginAD() { gifBegin(0x1000000000008000ull, 0xE); }
  void gifEnd();
  void adPair(uint64_t data, uint64_t address) {
    put64(data);
    put64(address);
  }

 protected:
  uint8_t* openGifTag_ = nullptr;
};

class Packet : public Dma, public Vif, public Gif {
 public:
  // A buffer of `qwords` of its own, sent on channel 0 (VIF0) or 1 (VIF1).
  Packet(uint32_t qwords, int channel, const char* name = nullptr);
  // The caller's 16-byte aligned buffer of `qwords`; never freed here.
  Packet(void* buffer, int channel, uint32_t qwords, const char* name = nullptr);
  ~Packet();
  Packet(const Packet&) = delete;
  Packet& operator=(const Packet&) = delete;

  void reset();

  void setAdData(uint32_t n, uint64_t value);
  void setAdContext(uint32_t first, uint32_t count, bool secondContext);

  void refUnpack(uint32_t source, uint32_t qwc, uint32_t vuAddress, uint32_t format, uint32_t cl, uint32_t wl,
                 bool mask, bool relative, bool isUnsigned);
  void addImage(uint32_t basePointer, uint32_t psm, uint32_t bufferWidth, uint32_t source, uint32_t qwc,
                uint32_t width, uint32_t height) {
    addImageAt(basePointer, psm, bufferWidth, source, qwc, 0, 0, width, height);
  }
  void addImageAt(uint32_t basePointer, uint32_t psm, uint32_t bufferWidth, uint32_t source, uint32_t qwc,
                  uint32_t x, uint32_t y, uint32_t width, uint32_t height);
  void addImageCall();
  void addMicroProgram(uint32_t vuAddress, uint32_t codeAddress, uint32_t doublewords);

  void send(bool tagTransfer);
  void sendInterrupt(bool tagTransfer) { send(tagTransfer); }

  uint32_t totalBytes() const {
    return static_cast<uint32_t>(cursor_ - start_) + 16u * static_cast<uint32_t>(referenced_);
  }
  void printUsage(std::ostream& out) const;

  void dumpChain(std::ostream& out) const;
  void dumpVifCodes(std::ostream& out) const;
  void dumpQwords() const;
  void dumpWords(std::ostream& out) const;

  int channelNumber() const { return channelNumber_; }

 private:
  void init(int channel);
  int channelNumber_ = 1;
};

}  // namespace Psx2
