/*
 * Turns a stream of qwords into GS register writes and image data. Each path keeps its own parsing
 * state, so feed can stop after any qword and go on at the next call: startTag sets up the counts,
 * packed and reglist convert the data, and nextRegister steps on until the tag is used up. kick
 * runs path 1 to the end of one packet, while path2 and path3 take all they are given.
 */
#include "console/gif/Gif.h"

#include <cstring>
#include <new>

#include "console/ee/Console.h"
#include "console/ee/GuestMemory.h"
#include "console/gif/GsSink.h"

namespace gif {
namespace {

uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The write is counted even when no sink is attached and the value is dropped.
void deliver(uint8_t address, uint64_t value) {
  instance().countWrite();
  if (GsSink* s = gsSink()) s->writeRegister(address, value);
}

volatile uint32_t* reg(uint32_t address) { return ee::fromGuest<volatile uint32_t>(address); }

}  // namespace

void Path::reset() {
  inTag_ = inPacket_ = false;
  tagLow_ = tagHigh_ = 0;
  flg_ = nreg_ = loopsLeft_ = reg_ = 0;
  eop_ = false;
}

// A low half of 0x1400000000000003 gives 3 loops, no EOP, format 1 and one register; a register
// count of 0 stands for 16.
void Path::startTag(uint64_t low, uint64_t high) {
  tagLow_ = low;
  tagHigh_ = high;
  loopsLeft_ = low & 0x7FFF;
  eop_ = (low >> 15) & 1;
  flg_ = (low >> 58) & 3;
  nreg_ = (low >> 60) & 0xF;
  if (nreg_ == 0) nreg_ = 16;
  reg_ = 0;
  // PRE sets PRIM from the tag (PACKED only).
  if (flg_ == 0 && ((low >> 46) & 1)) deliver(kRegPrim, (low >> 47) & 0x7FF);
  inTag_ = loopsLeft_ != 0;
  // With EOP this is false while the tag's data is still to come, so idle() tests both flags.
  inPacket_ = !eop_;
}

// One loop is nreg_ registers: 3 loops of 2 registers take six calls before the tag ends.
void Path::nextRegister() {
  if (++reg_ == nreg_) {
    reg_ = 0;
    if (--loopsLeft_ == 0) inTag_ = false;
  }
}

void Path::packed(const uint8_t* q) {
  uint32_t desc = (tagHigh_ >> (reg_ * 4)) & 0xF;
  uint64_t low = load64(q);
  uint32_t w2 = load32(q + 8), w3 = load32(q + 12);
  Gif& g = instance();
  switch (desc) {
    case 0x0:
      deliver(kRegPrim, low & 0x7FF);
      break;
    case 0x1: {
      // Each colour is the low byte of its own word: words 1, 2, 0x103 and 4 make 0x04030201.
      uint64_t rgba = (low & 0xFF) | ((low >> 32) & 0xFF) << 8 | uint64_t(w2 & 0xFF) << 16 |
                      uint64_t(w3 & 0xFF) << 24;
      deliver(kRegRgbaq, rgba | uint64_t(g.qBits()) << 32);
      break;
    }
    case 0x2:
      // Q lives in the Gif, not in the path, so an ST on one path also sets the Q of a later RGBAQ
      // on another.
      g.setQBits(w2);
      deliver(kRegSt, low);
      break;
    case 0x3:
      deliver(kRegUv, (low & 0x3FFF) | ((low >> 32) & 0x3FFF) << 16);
      break;
    case 0x4: {
      // Z is 24 bits from bit 4 of its word, so a word of 0x10 means 1; fog is 8 bits from bit 4
      // of the last word.
      uint64_t v = (low & 0xFFFF) | ((low >> 32) & 0xFFFF) << 16 | uint64_t((w2 >> 4) & 0xFFFFFF) << 32 |
                   uint64_t((w3 >> 4) & 0xFF) << 56;
      deliver((w3 >> 15) & 1 ? kRegXyzf3 : kRegXyzf2, v);
      break;
    }
    case 0x5: {
      uint64_t v = (low & 0xFFFF) | ((low >> 32) & 0xFFFF) << 16 | uint64_t(w2) << 32;
      deliver((w3 >> 15) & 1 ? kRegXyz3 : kRegXyz2, v);
      break;
    }
    case 0xA:
      deliver(kRegFog, uint64_t((w3 >> 4) & 0xFF) << 56);
      break;
    case 0xE:
      deliver(static_cast<uint8_t>(w2 & 0xFF), low);
      break;
    case 0xB:
    case 0xF:
      break;
    default:  // TEX0_1/2, CLAMP_1/2, XYZF3, XYZ3: the low 64 bits as they are
      deliver(static_cast<uint8_t>(desc), low);
      break;
  }
  nextRegister();
}

void Path::reglist(uint64_t value) {
  uint32_t desc = (tagHigh_ >> (reg_ * 4)) & 0xF;
  if (desc != 0xE && desc != 0xF) deliver(static_cast<uint8_t>(desc), value);
  nextRegister();
}

std::size_t Path::feed(const uint8_t* qwords, std::size_t count, bool stopAtPacketEnd) {
  std::size_t i = 0;
  while (i < count) {
    const uint8_t* q = qwords + i * 16;
    if (!inTag_) {
      if (stopAtPacketEnd && !inPacket_ && i > 0) break;
      startTag(load64(q), load64(q + 8));
      ++i;
      if (stopAtPacketEnd && !inTag_ && !inPacket_) break;
      continue;
    }
    switch (flg_) {
      case 0:
        packed(q);
        break;
      case 1: {
        // Two doublewords per qword; an odd count leaves the last half unused.
        reglist(load64(q));
        // The first half may have ended the tag; without this test the padding would be written as
        // a register.
        if (inTag_) reglist(load64(q + 8));
        break;
      }
      default: {  // IMAGE (and the disabled mode 3, read as IMAGE)
        uint64_t d[2] = {load64(q), load64(q + 8)};
        // Without a sink the data is dropped, but the loop count still falls, so the stream stays
        // in step.
        if (GsSink* s = gsSink()) s->writeImage(d, 2);
        if (--loopsLeft_ == 0) inTag_ = false;
        break;
      }
    }
    ++i;
    if (stopAtPacketEnd && !inTag_ && !inPacket_) break;
  }
  return i;
}

Gif::Gif() = default;

void Gif::reset() {
  for (Path& p : paths_) p.reset();
  qBits_ = 0x3F800000;
  writes_ = 0;
  *reg(kGifStat) = 0;
}

void Gif::updateStatus(int path, const Path& p) {
  for (int i = 0; i < 4; ++i)
    reg(kGifTag0 + 16 * i)[0] =
        static_cast<uint32_t>(i < 2 ? p.tagLow() >> (32 * i) : p.tagHigh() >> (32 * (i - 2)));
  uint32_t stat = *reg(kGifStat) & ~(3u << 10);
  // APATH: the path now transferring, 0 when idle.
  if (!p.idle()) stat |= uint32_t(path) << 10;
  *reg(kGifStat) = stat;
}

// Resets the path first, so nothing left by an earlier kick counts. The offset must lie within the
// memory, since only the later steps wrap.
void Gif::kick(const uint8_t* memory, uint32_t bytes, uint32_t offset) {
  Path& p = path(1);
  p.reset();
  uint32_t qwords = bytes / 16, at = offset / 16;
  // A packet never needs more than the whole memory; a longer one wraps forever.
  for (uint32_t n = 0; n < qwords * 4; ++n) {
    p.feed(memory + at * 16, 1, true);
    at = (at + 1) % qwords;
    if (p.idle()) {
      updateStatus(1, p);
      return;
    }
  }
  ee::fatalHostError("XGKICK at qword %u: the GIF packet never ends", offset / 16);
}

void Gif::path2(const uint8_t* qwords, std::size_t count) {
  path(2).feed(qwords, count, false);
  updateStatus(2, path(2));
}

void Gif::path3(const uint8_t* qwords, std::size_t count) {
  path(3).feed(qwords, count, false);
  updateStatus(3, path(3));
}

std::size_t Gif::readImage(uint64_t* out, std::size_t doublewords) {
  GsSink* s = gsSink();
  return s ? s->readImage(out, doublewords) : 0;
}

Gif& instance() {
  static Gif* gif = nullptr;
  if (!gif) {
    // Built in static storage and never destroyed, so it stays usable while other statics are torn
    // down at exit.
    alignas(Gif) static unsigned char storage[sizeof(Gif)];
    gif = new (storage) Gif();
  }
  return *gif;
}

}  // namespace gif
