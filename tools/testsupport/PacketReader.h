// Reads a VIF1 DMA packet back into its parts: the DMA tags, the VIF codes
// (with the words each one carries), the GS register writes of its DIRECT and
// DIRECTHL blocks (A+D pairs, PACKED registers), and its UNPACK targets.
//
//   lumotest::PacketReader reader(*rs.currentPacket);
//   EXPECT_EQ(reader.fault(), "");
//   EXPECT_EQ(reader.lastWrite(0x47), 0x50002u);            // TEST_1
//   auto uploads = reader.unpacksTo(0x008);                  // VU1 qword 8
//
// The chain is followed as the DMA would: cnt tags carry their data, ref tags
// the data at their address, an end tag stops the reading. What cannot be read
// (an unknown tag or VIF code, a count past the data) is not guessed: the
// reading stops and `fault` says where.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Psx2 {
class Packet;
}

namespace lumotest {

struct DmaTag {
  uint32_t id;        // 1 cnt, 3 ref, 7 end, ...
  uint32_t qwc;
  uint32_t address;   // ref tags
  uint32_t vif[2];    // the VIF words of the tag's upper half
  std::size_t qword;  // position of the tag in the packet
};

struct VifCode {
  uint32_t code;
  uint32_t command;  // bits 24 to 30
  uint32_t immediate;
  uint32_t num;
  std::vector<uint32_t> data;  // the words that follow the code and belong to it
  std::size_t tag;             // index of the DMA tag it was read under
};

struct GsRegisterWrite {
  uint8_t address;
  uint64_t value;
  bool operator==(const GsRegisterWrite& o) const { return address == o.address && value == o.value; }
};

// The values written to one register, in order; the last one (`fallback`
// when none).
std::vector<uint64_t> valuesOf(const std::vector<GsRegisterWrite>& writes, uint8_t address);
uint64_t lastValue(const std::vector<GsRegisterWrite>& writes, uint8_t address, uint64_t fallback);

struct Unpack {
  uint32_t address;  // VU address in qwords (without TOPS)
  uint32_t format;   // vn * 4 + vl
  uint32_t num;
  uint32_t cl, wl;
  bool masked, isUnsigned, relative;
  std::vector<uint32_t> data;
};

// A GIF tag met in a DIRECT block, with what it carried.
struct GifPacket {
  uint64_t tag[2];
  uint32_t nloop, nreg, flg;
  bool eop, pre;
  uint32_t prim;
  // PACKED: one qword per register per loop; REGLIST: one doubleword each.
  std::vector<uint64_t> data;
};

class PacketReader {
 public:
  // The packet from its start to its cursor.
  explicit PacketReader(const Psx2::Packet& packet);
  PacketReader(const void* start, std::size_t bytes);

  const std::string& fault() const { return fault_; }
  const std::vector<DmaTag>& tags() const { return tags_; }
  const std::vector<VifCode>& codes() const { return codes_; }
  const std::vector<GifPacket>& gifPackets() const { return gif_; }
  // Every A+D write in order.
  const std::vector<GsRegisterWrite>& writes() const { return writes_; }
  const std::vector<Unpack>& unpacks() const { return unpacks_; }

  std::vector<uint64_t> writesTo(uint8_t address) const { return valuesOf(writes_, address); }
  uint64_t lastWrite(uint8_t address, uint64_t fallback = ~uint64_t(0)) const {
    return lastValue(writes_, address, fallback);
  }
  // The UNPACKs that start at a VU address.
  std::vector<const Unpack*> unpacksTo(uint32_t address) const;
  // The VIF codes of one command (0x01 STCYCL, 0x30 STROW, ...).
  std::vector<const VifCode*> codesOf(uint32_t command) const;

 private:
  void read(const uint8_t* start, std::size_t bytes);
  void vifWords(const uint32_t* words, std::size_t count, std::size_t tag);
  void gifData(const uint32_t* words, std::size_t qwords);
  void fail(const std::string& what);

  std::string fault_;
  std::vector<DmaTag> tags_;
  std::vector<VifCode> codes_;
  std::vector<GifPacket> gif_;
  std::vector<GsRegisterWrite> writes_;
  std::vector<Unpack> unpacks_;
  // VIF state carried between tags.
  uint32_t cl_ = 1, wl_ = 1;
};

}  // namespace lumotest
