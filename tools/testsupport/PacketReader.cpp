/*
 * Decodes a packet in two passes. The first follows the DMA tags and flattens their VIF words, in
 * transfer order, into one stream; the second cuts the stream into VIF codes with their operands,
 * passes DIRECT and DIRECTHL data to the GIF decoder and records each UNPACK. Because the stream
 * is flat, a code's operands may run on under the next DMA tag. The first fault is the one kept
 * and ends the loops, while everything decoded before it stays readable.
 */
#include "tools/testsupport/PacketReader.h"

#include <cstring>

#include "console/ee/GuestMemory.h"
#include "lib/platform/Packet.h"

namespace lumotest {

namespace {

// One word of the VIF stream: its value, its place in its memory qword and
// the DMA tag it came under.
struct StreamWord {
  uint32_t value;
  uint32_t phase;
  std::size_t tag;
};

constexpr std::size_t kMaxTags = 1 << 20;

uint32_t wordAt(const uint8_t* q, int i) {
  uint32_t w;
  std::memcpy(&w, q + 4 * i, 4);
  return w;
}

}  // namespace

PacketReader::PacketReader(const Psx2::Packet& packet)
    : PacketReader(packet.start(), static_cast<std::size_t>(packet.cursor() - packet.start())) {}

PacketReader::PacketReader(const void* start, std::size_t bytes) {
  read(static_cast<const uint8_t*>(start), bytes);
}

void PacketReader::fail(const std::string& what) {
  if (fault_.empty()) fault_ = what;
}

void PacketReader::read(const uint8_t* start, std::size_t bytes) {
  // A partial qword sets the fault at once, so neither loop below runs and the lists stay empty.
  if (bytes % 16) fail("the packet is not a whole number of qwords (" + std::to_string(bytes) + " bytes)");
  std::size_t qwords = bytes / 16;
  std::vector<StreamWord> stream;
  std::size_t q = 0;
  while (q < qwords && fault_.empty()) {
    if (tags_.size() >= kMaxTags) {
      fail("more than a million DMA tags");
      break;
    }
    const uint8_t* t = start + 16 * q;
    uint32_t w0 = wordAt(t, 0);
    // The id sits in bits 28 to 30 and the count in the low 16: 0x10000002 is a cnt tag with 2
    // qwords.
    DmaTag tag{(w0 >> 28) & 7, w0 & 0xFFFF, wordAt(t, 1), {wordAt(t, 2), wordAt(t, 3)}, q};
    std::size_t index = tags_.size();
    tags_.push_back(tag);
    // With tag transfer the VIF takes the tag's upper half ahead of its data, so these words come
    // first, at places 2 and 3 of their qword.
    stream.push_back({tag.vif[0], 2, index});
    stream.push_back({tag.vif[1], 3, index});
    if (tag.id == 1) {
      if (q + 1 + tag.qwc > qwords) {
        fail("cnt tag at qword " + std::to_string(q) + " counts " + std::to_string(tag.qwc) +
             " qwords past the end of the packet");
        break;
      }
      for (std::size_t i = 0; i < 4 * std::size_t(tag.qwc); ++i)
        stream.push_back({wordAt(t + 16, int(i)), uint32_t(i % 4), index});
      q += 1 + tag.qwc;
    } else if (tag.id == 3) {
      // The SPR bit names a scratch-pad offset.
      uint32_t address =
          tag.address & 0x80000000u ? ee::kScratchpadBase + (tag.address & 0x3FFF) : tag.address & 0x0FFFFFFF;
      // The range is checked before the address is turned into a pointer and read.
      if (!ee::isGuestRange(address, 16 * tag.qwc)) {
        fail("ref tag at qword " + std::to_string(q) + " points outside guest memory");
        break;
      }
      const uint8_t* data = ee::fromGuest<const uint8_t>(address);
      for (std::size_t i = 0; i < 4 * std::size_t(tag.qwc); ++i)
        stream.push_back({wordAt(data, int(i)), uint32_t(i % 4), index});
      // The data lies elsewhere, so only the tag itself is stepped over.
      q += 1;
    } else if (tag.id == 7) {
      q += 1;
      break;
    } else {
      fail("DMA tag id " + std::to_string(tag.id) + " at qword " + std::to_string(q) + " is not read here");
      break;
    }
  }

  // The VIF codes of the whole stream.
  std::size_t n = 0;
  while (n < stream.size() && fault_.empty()) {
    const StreamWord& sw = stream[n];
    uint32_t code = sw.value;
    VifCode vc{code, (code >> 24) & 0x7F, code & 0xFFFF, (code >> 16) & 0xFF, {}, sw.tag};
    std::size_t words = 0;
    uint32_t c = vc.command;
    if (c <= 0x07 || c == 0x10 || c == 0x11 || c == 0x13 || c == 0x14 || c == 0x15 || c == 0x17) {
      words = 0;
      if (c == 0x01) {
        // The cycle stays in force for every later UNPACK until another STCYCL.
        cl_ = code & 0xFF;
        wl_ = (code >> 8) & 0xFF;
      }
    } else if (c == 0x20) {
      words = 1;
    } else if (c == 0x30 || c == 0x31) {
      words = 4;
    } else if (c == 0x4A) {
      // MPG counts 64-bit instructions, two words each, and a NUM of 0 stands for 256, so 512
      // words.
      words = 2 * std::size_t(vc.num ? vc.num : 256);
    } else if (c == 0x50 || c == 0x51) {
      // GIF data must start on a qword boundary, which holds only when the code fills the last
      // word before it.
      if (sw.phase != 3) {
        fail("DIRECT code at stream word " + std::to_string(n) + " is not the last word of a qword");
        break;
      }
      words = 4 * std::size_t(vc.immediate ? vc.immediate : 65536);
    } else if (c >= 0x60) {
      uint32_t vn = (c >> 2) & 3, vl = c & 3;
      // Bits per element: V4-32 (vn 3, vl 0) has 4 * 32 = 128; vl 3 is the packed 16-bit V4-5.
      uint32_t bits = vl == 3 ? 16 : (vn + 1) * (32u >> vl);
      uint32_t num = vc.num ? vc.num : 256;
      uint32_t cl = cl_ ? cl_ : 256, wl = wl_ ? wl_ : 256;
      // With WL above CL only the first CL of each WL writes take data from the stream. For NUM
      // 10, CL 2, WL 4: two full cycles take 4, the remaining 2 writes take 2, so 6 elements.
      uint32_t elements = wl <= cl ? num : (num / wl) * cl + (num % wl < cl ? num % wl : cl);
      // Rounded up to whole words: three V3-8 elements are 72 bits and take 3 words.
      words = (std::size_t(elements) * bits + 31) / 32;
    } else {
      fail("unknown VIF code " + std::to_string(code) + " at stream word " + std::to_string(n));
      break;
    }
    if (n + 1 + words > stream.size()) {
      fail("VIF code at stream word " + std::to_string(n) + " needs " + std::to_string(words) +
           " words past the end of the packet");
      break;
    }
    for (std::size_t i = 0; i < words; ++i) vc.data.push_back(stream[n + 1 + i].value);
    // Both uses of the data come before the move into `codes_`, which empties `vc`.
    if (c == 0x50 || c == 0x51) gifData(vc.data.data(), words / 4);
    if (c >= 0x60) {
      Unpack u{vc.immediate & 0x3FF, c & 0xF, vc.num ? vc.num : 256, cl_, wl_, ((c >> 4) & 1) != 0,
               ((code >> 14) & 1) != 0, ((code >> 15) & 1) != 0, vc.data};
      unpacks_.push_back(u);
    }
    codes_.push_back(std::move(vc));
    n += 1 + words;
  }
}

// Goes from GIF tag to GIF tag until the block is used up; EOP is recorded but does not stop it.
// Each tag's data must end inside this block.
void PacketReader::gifData(const uint32_t* w, std::size_t qwords) {
  std::size_t q = 0;
  auto dword = [&](std::size_t at) { return uint64_t(w[2 * at]) | uint64_t(w[2 * at + 1]) << 32; };
  while (q < qwords && fault_.empty()) {
    GifPacket g{};
    g.tag[0] = dword(2 * q);
    g.tag[1] = dword(2 * q + 1);
    g.nloop = uint32_t(g.tag[0] & 0x7FFF);
    g.eop = (g.tag[0] >> 15) & 1;
    g.pre = (g.tag[0] >> 46) & 1;
    g.prim = uint32_t((g.tag[0] >> 47) & 0x7FF);
    g.flg = uint32_t((g.tag[0] >> 58) & 3);
    g.nreg = uint32_t(g.tag[0] >> 60);
    // An NREG of 0 stands for 16 registers.
    uint32_t nreg = g.nreg ? g.nreg : 16;
    ++q;
    if (g.flg == 0) {
      std::size_t need = std::size_t(g.nloop) * nreg;
      if (q + need > qwords) {
        fail("PACKED GIF tag needs " + std::to_string(need) + " qwords past its DIRECT block");
        break;
      }
      for (std::size_t i = 0; i < need; ++i) {
        // The descriptors are 4 bits each and start again every loop: with NREG 3, qword 4 uses
        // descriptor 4 % 3 = 1.
        uint32_t reg = uint32_t(g.tag[1] >> (4 * (i % nreg))) & 0xF;
        uint64_t low = dword(2 * (q + i)), high = dword(2 * (q + i) + 1);
        g.data.push_back(low);
        g.data.push_back(high);
        // Descriptor 0xE is A+D: the value is the low half, the register address the low byte of
        // the high half. Other registers are found only in `data`.
        if (reg == 0xE) writes_.push_back({uint8_t(high & 0xFF), low});
      }
      q += need;
    } else if (g.flg == 1) {
      std::size_t dwords = std::size_t(g.nloop) * nreg;
      // An odd count is padded to a qword: 3 doublewords take 2 qwords.
      std::size_t need = (dwords + 1) / 2;
      if (q + need > qwords) {
        fail("REGLIST GIF tag needs " + std::to_string(need) + " qwords past its DIRECT block");
        break;
      }
      for (std::size_t i = 0; i < dwords; ++i) g.data.push_back(dword(2 * q + i));
      q += need;
    } else {
      if (q + g.nloop > qwords) {
        fail("IMAGE GIF tag needs " + std::to_string(g.nloop) + " qwords past its DIRECT block");
        break;
      }
      // NLOOP counts qwords of image data here; they are stepped over and `data` stays empty.
      q += g.nloop;
    }
    gif_.push_back(std::move(g));
  }
}

std::vector<uint64_t> valuesOf(const std::vector<GsRegisterWrite>& writes, uint8_t address) {
  std::vector<uint64_t> out;
  for (const GsRegisterWrite& w : writes)
    if (w.address == address) out.push_back(w.value);
  return out;
}

uint64_t lastValue(const std::vector<GsRegisterWrite>& writes, uint8_t address, uint64_t fallback) {
  for (auto it = writes.rbegin(); it != writes.rend(); ++it)
    if (it->address == address) return it->value;
  return fallback;
}

// The pointers lead into the reader's own list, so they must not outlive the reader.
std::vector<const Unpack*> PacketReader::unpacksTo(uint32_t address) const {
  std::vector<const Unpack*> out;
  for (const Unpack& u : unpacks_)
    if (u.address == address) out.push_back(&u);
  return out;
}

std::vector<const VifCode*> PacketReader::codesOf(uint32_t command) const {
  std::vector<const VifCode*> out;
  for (const VifCode& c : codes_)
    if (c.command == command) out.push_back(&c);
  return out;
}

}  // namespace lumotest
