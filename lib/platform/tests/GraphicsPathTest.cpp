// Image uploads built with the packet API, sent through the DMA, VIF1 and GIF
// into GS local memory, and read back out.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "console/dma/Channel.h"
#include "console/ee/GuestMemory.h"
#include "console/ee/Heap.h"
#include "console/gif/Gif.h"
#include "console/gif/GsSink.h"
#include "console/gs/LocalMemory.h"
#include "console/gs/Transfer.h"
#include "lib/platform/Packet.h"

namespace {

// A GS for the tests: transfers go to a Transfer, other writes are recorded.
struct RecordingGs : gif::GsSink {
  // Must stay declared before transfer, whose initializer dereferences it; members are initialized
  // in declaration order.
  std::unique_ptr<gs::LocalMemory> memory = std::make_unique<gs::LocalMemory>();
  gs::Transfer transfer{*memory};
  std::vector<std::pair<uint8_t, uint64_t>> writes;
  // The transfer returns true for the registers it handles itself. Only the rest are recorded, so
  // an empty list after an image test means that nothing but transfer registers was written.
  void writeRegister(uint8_t address, uint64_t value) override {
    if (!transfer.writeRegister(address, value)) writes.emplace_back(address, value);
  }
  void writeImage(const uint64_t* data, std::size_t doublewords) override { transfer.writeImage(data, doublewords); }
  std::size_t readImage(uint64_t* out, std::size_t doublewords) override {
    return transfer.readImage(out, doublewords);
  }
};

// Zeroed guest memory, aligned to 64 bytes and freed by the destructor. It is passed by reference
// because a copy would free the same block again.
struct GuestBuffer {
  uint8_t* p;
  explicit GuestBuffer(std::size_t bytes) : p(static_cast<uint8_t*>(ee::heapMemalign(64, bytes))) {
    std::memset(p, 0, bytes);
  }
  ~GuestBuffer() { ee::heapFree(p); }
  uint32_t address() const { return ee::toGuest(p); }
};

// The sink is a global pointer to a member of this fixture, so TearDown has to clear it before gs
// is destroyed. The GIF is reset so that no state carries over from an earlier test.
struct GraphicsPath : ::testing::Test {
  RecordingGs gs;
  void SetUp() override {
    gif::setGsSink(&gs);
    gif::instance().reset();
  }
  void TearDown() override { gif::setGsSink(nullptr); }

  // qwc counts 16-byte quadwords: a 64 by 64 image of 4-byte pixels is 16384 bytes, so 1024. The
  // tag must be ended and closed before sending, and the sync makes sure the data has arrived
  // before a test looks at it.
  void upload(uint32_t bp, gs::Psm psm, uint32_t bw, const GuestBuffer& pixels, uint32_t qwc, uint32_t w,
              uint32_t h) {
    Psx2::Packet packet(64, 1, "upload");
    packet.addImage(bp, psm, bw, pixels.address(), qwc, w, h);
    packet.end();
    packet.closeTag();
    packet.send(true);
    ASSERT_EQ(dma::channel(1).sync(), 0);
  }
  // A local-to-host transfer: the registers through VIF1, the data over DMA
  // channel 2 from the GIF into main memory.
  void download(uint32_t bp, gs::Psm psm, uint32_t bw, const GuestBuffer& out, uint32_t qwc, uint32_t w,
                uint32_t h) {
    Psx2::Packet packet(16, 1, "read-out");
    packet.cnt();
    packet.beginDirectHL();
    packet.gifBeginAD();
    // The source buffer goes in the low half of the register: base 0x200 and width 1 with PSMCT32
    // give 0x10200.
    packet.adPair(uint64_t(bp) | uint64_t(bw) << 16 | uint64_t(psm) << 24, 0x50);
    packet.adPair(0, 0x51);
    packet.adPair(uint64_t(w) | uint64_t(h) << 32, 0x52);
    // Writing the direction starts the transfer, so buffer, position and size have to be set
    // before it.
    packet.adPair(1, 0x53);
    packet.gifEnd();
    packet.endDirectHL();
    packet.end();
    packet.closeTag();
    packet.send(true);
    ASSERT_EQ(dma::channel(1).sync(), 0);
    // Channel 2 can fetch data only once the registers sent over channel 1 have set up the read,
    // hence the sync above.
    dma::channel(2).sendNormal(out.address(), qwc, true);
    ASSERT_EQ(dma::channel(2).sync(), 0);
  }
};

TEST_F(GraphicsPath, Psmct32ImageRoundTrips) {
  const uint32_t w = 64, h = 64, bytes = w * h * 4;
  GuestBuffer pixels(bytes), back(bytes);
  // Adding i >> 8 makes each 256-byte run differ from the one before: byte 0 is 0 and byte 256 is
  // 1.
  for (uint32_t i = 0; i < bytes; ++i) pixels.p[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  upload(0x200, gs::PSMCT32, 1, pixels, bytes / 16, w, h);
  // Looks into local memory directly, because a layout error made the same way in both directions
  // would still round-trip. Pixel (1, 0) is bytes 4 to 7, lowest first.
  EXPECT_EQ(gs.memory->readPixel(gs::PSMCT32, 0x200, 1, 1, 0), uint32_t(pixels.p[4]) | pixels.p[5] << 8 |
                                                                    pixels.p[6] << 16 | uint32_t(pixels.p[7]) << 24);
  download(0x200, gs::PSMCT32, 1, back, bytes / 16, w, h);
  EXPECT_EQ(std::memcmp(pixels.p, back.p, bytes), 0);
  EXPECT_TRUE(gs.writes.empty());
}

TEST_F(GraphicsPath, Psmt8ImageAndItsColourTableRoundTrip) {
  const uint32_t w = 64, h = 64;
  GuestBuffer indices(w * h), clut(256 * 4), backIndices(w * h), backClut(256 * 4);
  // Mixes the column with the row, i >> 6, so rows differ: the index at (9, 3) is 201 ^ 3 = 202.
  for (uint32_t i = 0; i < w * h; ++i) indices.p[i] = static_cast<uint8_t>(i ^ (i >> 6));
  for (uint32_t i = 0; i < 256 * 4; ++i) clut.p[i] = static_cast<uint8_t>(255 - i);
  upload(0x400, gs::PSMT8, 2, indices, w * h / 16, w, h);
  // 64 quadwords are the 1024 bytes of 256 colours, laid out 16 by 16. Both uploads are done
  // before either is read back, so an overlap would show.
  upload(0x500, gs::PSMCT32, 1, clut, 64, 16, 16);
  // The index at (x, y) is where PSMT8 keeps it.
  EXPECT_EQ(gs.memory->readPixel(gs::PSMT8, 0x400, 2, 9, 3), indices.p[3 * w + 9]);
  download(0x400, gs::PSMT8, 2, backIndices, w * h / 16, w, h);
  download(0x500, gs::PSMCT32, 1, backClut, 64, 16, 16);
  EXPECT_EQ(std::memcmp(indices.p, backIndices.p, w * h), 0);
  EXPECT_EQ(std::memcmp(clut.p, backClut.p, 256 * 4), 0);
}

TEST_F(GraphicsPath, PackedRegistersAreConvertedOnTheirWay) {
  Psx2::Packet packet(16, 1);
  packet.cnt();
  packet.beginDirect();
  // PACKED with PRE: PRIM from the tag, then ST, RGBAQ (taking ST's Q), XYZF2
  // with ADC (becomes XYZF3).
  packet.gifBegin(0x3000400000000000ull | 1ull << 46 | 6ull << 47 | 0x8000, 0x412);
  packet.put128(0x3F000000, 0x3E800000, 0x40000000, 0);  // S 0.5, T 0.25, Q 2.0
  // Each component sits in its own word and is packed to one byte, red lowest: 10, 20, 30, 40
  // become 0x281E140A. The Q of 2.0 from the ST before it fills the upper half.
  packet.put128(10, 20, 30, 40);
  // Z and fog are stored shifted left by 4, and 0x8000 in the last word is ADC. That bit sends the
  // vertex to register 0x0C, which does not start drawing.
  packet.put128(0x100, 0x200, 0x12345 << 4, 0x8000 | 0x7F << 4);
  packet.gifEnd();
  packet.endDirect();
  packet.end();
  packet.closeTag();
  packet.send(true);
  ASSERT_EQ(dma::channel(1).sync(), 0);
  ASSERT_EQ(gs.writes.size(), 4u);
  EXPECT_EQ(gs.writes[0], (std::pair<uint8_t, uint64_t>{0x00, 6}));
  EXPECT_EQ(gs.writes[1], (std::pair<uint8_t, uint64_t>{0x02, 0x3E8000003F000000ull}));
  EXPECT_EQ(gs.writes[2], (std::pair<uint8_t, uint64_t>{0x01, 0x40000000281E140Aull}));
  EXPECT_EQ(gs.writes[3].first, 0x0C);
  EXPECT_EQ(gs.writes[3].second, 0x100ull | 0x200ull << 16 | 0x12345ull << 32 | 0x7Full << 56);
}

}  // namespace
