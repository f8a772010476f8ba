// The GIF: takes GIF packets from path 1 (VU1 XGKICK), path 2 (VIF1 DIRECT and
// DIRECTHL) and path 3 (DMA channel 2), reads their tags (PACKED, REGLIST,
// IMAGE) and delivers register writes and image data to the GS sink.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gif {

// GIF registers at their console addresses.
constexpr uint32_t kGifCtrl = 0x10003000;
constexpr uint32_t kGifMode = 0x10003010;
constexpr uint32_t kGifStat = 0x10003020;
constexpr uint32_t kGifTag0 = 0x10003040;
constexpr uint32_t kGifCnt = 0x10003080;

// GS register addresses the GIF itself produces.
constexpr uint8_t kRegPrim = 0x00;
constexpr uint8_t kRegRgbaq = 0x01;
constexpr uint8_t kRegSt = 0x02;
constexpr uint8_t kRegUv = 0x03;
constexpr uint8_t kRegXyzf2 = 0x04;
constexpr uint8_t kRegXyz2 = 0x05;
constexpr uint8_t kRegFog = 0x0A;
constexpr uint8_t kRegXyzf3 = 0x0C;
constexpr uint8_t kRegXyz3 = 0x0D;

// One path's reading of its stream of tags and data; packets may arrive in
// pieces of any qword count.
class Path {
 public:
  // Consumes qwords; returns how many were taken (fewer only for path 1, which
  // stops at the end of a packet).
  std::size_t feed(const uint8_t* qwords, std::size_t count, bool stopAtPacketEnd);
  bool inPacket() const { return inPacket_; }
  bool idle() const { return !inTag_ && !inPacket_; }
  void reset();
  uint64_t tagLow() const { return tagLow_; }
  uint64_t tagHigh() const { return tagHigh_; }

 private:
  void startTag(uint64_t low, uint64_t high);
  void packed(const uint8_t* qword);
  void reglist(uint64_t value);
  void nextRegister();

  bool inTag_ = false;     // data of a tag still to come
  bool inPacket_ = false;  // the last tag read had no EOP
  uint64_t tagLow_ = 0, tagHigh_ = 0;
  uint32_t flg_ = 0, nreg_ = 0, loopsLeft_ = 0, reg_ = 0;
  bool eop_ = false;
};

class Gif {
 public:
  Gif();
  Path& path(int n) { return paths_[(n - 1) % 3]; }

  // Path 1: the packet at `offset` of VU1 data memory, wrapping at its end.
  void kick(const uint8_t* memory, uint32_t bytes, uint32_t offset);
  // Path 2 and path 3 data.
  void path2(const uint8_t* qwords, std::size_t count);
  void path3(const uint8_t* qwords, std::size_t count);
  // GS to main memory (a local-to-host transfer) on path 3; returns doublewords.
  std::size_t readImage(uint64_t* out, std::size_t doublewords);

  // PACKED conversions share the Q of the last ST (as float bits).
  uint32_t qBits() const { return qBits_; }
  void setQBits(uint32_t bits) { qBits_ = bits; }

  void reset();
  uint64_t registerWrites() const { return writes_; }
  void countWrite() { ++writes_; }

 private:
  void updateStatus(int path, const Path& p);

  Path paths_[3];
  uint32_t qBits_ = 0x3F800000;  // 1.0
  uint64_t writes_ = 0;
};

Gif& instance();

}  // namespace gif
