/*
 * Tests uploading vector-unit programs through DMA packets and starting them with VIF codes. A
 * MicroProgram adds references to its image to a packet; sending the packet copies the image into
 * micro memory, and MSCAL, MSCALF or MSCNT then runs a C++ routine registered for that entry in
 * place of the instructions. The routines record how they were called in the global seen. The
 * units and VIFs are global too, so the fixture resets them all. A program must be set, its
 * entries registered and its image uploaded before a call.
 */
#include "lib/platform/MicroProgram.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console/dma/Channel.h"
#include "console/ee/GuestMemory.h"
#include "console/ee/Heap.h"
#include "console/gif/Gif.h"
#include "console/gif/GsSink.h"
#include "console/vif/Vif.h"
#include "console/vu/VectorUnit.h"
#include "lib/platform/Packet.h"

namespace {

// Program images of the two units' sizes: 1,494 and 328 instructions.
constexpr uint32_t kVu1Bytes = 11952, kVu0Bytes = 2624;

// A program image in 16-byte aligned heap memory, as DMA transfers need. It owns the block and
// frees it, so it must not be copied. The 16 bytes behind end() are filled as well but are not
// part of the program.
struct Image {
  uint8_t* p;
  uint32_t bytes;
  explicit Image(uint32_t n, uint8_t seed) : p(static_cast<uint8_t*>(ee::heapMemalign(16, n + 16))), bytes(n) {
    // Neighbouring bytes differ and the pattern repeats only after 256 bytes, so a shifted piece
    // shows up. The seed keeps the images of different tests apart.
    for (uint32_t i = 0; i < n + 16; ++i) p[i] = static_cast<uint8_t>(i * 13 + seed);
  }
  ~Image() { ee::heapFree(p); }
  const void* end() const { return p + bytes; }
};

// Keeps the register writes that reach the graphics side and drops image data.
struct Sink : gif::GsSink {
  std::vector<std::pair<uint8_t, uint64_t>> writes;
  void writeRegister(uint8_t a, uint64_t v) override { writes.emplace_back(a, v); }
  void writeImage(const uint64_t*, std::size_t) override {}
};

struct Seen {
  int calls = 0;
  uint32_t entry = 0, top = 0, itop = 0;
  bool resumed = false;
} seen;

void routine(const vu::Call& call) {
  ++seen.calls;
  seen.entry = call.entry;
  seen.top = call.top;
  seen.itop = call.itop;
  seen.resumed = call.resumed;
}

// Writes an A+D GIF packet at TOP and kicks it, as a VU1 program does.
void kickingRoutine(const vu::Call& call) {
  uint32_t* q = call.unit.dataQword(call.top);
  // The first four words are the GIF tag: one loop, end of packet, one register per loop, of kind
  // A+D. The other four are its data: value 0x77 for register 0x4C.
  const uint32_t packet[8] = {0x8001, 0x10000000, 0xE, 0, 0x77, 0, 0x4C, 0};
  std::memcpy(q, packet, 16);
  std::memcpy(call.unit.dataQword(call.top + 1), packet + 4, 16);
  call.unit.xgkick(call.top);
  // Sets the entry at which the next MSCNT continues.
  call.unit.setContinue(9);
}

// Closes the chain, sends it and waits for the channel. The end tag must be closed before sending,
// since closing fills in its count, and nothing may be checked in the units until the sync has
// returned.
void sendAndWait(Psx2::Packet& p) {
  p.end();
  p.closeTag();
  p.send(true);
  ASSERT_EQ(dma::channel(p.channelNumber()).sync(), 0);
}

struct MicroProgramTest : ::testing::Test {
  void SetUp() override {
    vu::unit(0).reset();
    vu::unit(1).reset();
    vif::vif(0).reset();
    vif::vif(1).reset();
    seen = Seen{};
  }
};

TEST_F(MicroProgramTest, UploadsOnceInPiecesAndLeavesTheImageInMicroMemory) {
  // Pieces are in qwords, at most 128 each: 11952 / 16 = 747 = 5 * 128 + 107, and 2624 / 16 = 164
  // = 128 + 36.
  struct Case {
    int unit;
    uint32_t bytes;
    std::vector<uint32_t> pieces;
  } const cases[] = {{1, kVu1Bytes, {128, 128, 128, 128, 128, 107}}, {0, kVu0Bytes, {128, 36}}};
  for (const Case& c : cases) {
    Image image(c.bytes, static_cast<uint8_t>(c.unit + 1));
    MicroProgram program(c.unit, image.p, image.end());
    Psx2::Packet packet(64, c.unit);
    EXPECT_EQ(program.load(packet), 0);
    EXPECT_TRUE(program.loaded());
    // The packet holds one tag of 16 bytes per piece; the program itself is referenced, not
    // copied, so the image must live until the transfer is done.
    ASSERT_EQ(packet.cursor() - packet.start(), static_cast<std::ptrdiff_t>(16 * c.pieces.size()));
    uint32_t address = 0;
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      uint32_t w[4];
      std::memcpy(w, packet.start() + 16 * i, 16);
      EXPECT_EQ(w[0], c.pieces[i] | 0x30000000);
      // The upload code counts instructions of 8 bytes, two to a qword. A full piece has 256,
      // which the 8-bit count stores as 0; the last piece of 107 qwords gives 214.
      EXPECT_EQ(w[3], 0x4A000000 | ((2 * c.pieces[i]) & 0xFF) << 16 | address);
      address += 2 * c.pieces[i];
    }
    // A second load with another packet appends nothing.
    Psx2::Packet other(4, c.unit);
    EXPECT_EQ(program.load(other), 0);
    EXPECT_EQ(other.cursor(), other.start());
    sendAndWait(packet);
    // load() merely fills the packet, so this can hold only after it was sent.
    EXPECT_EQ(std::memcmp(vu::unit(c.unit).micro(), image.p, c.bytes), 0) << "VU" << c.unit;
  }
  // An empty range appends nothing and still counts as loaded.
  Image image(16, 0);
  MicroProgram empty(1, image.p, image.p);
  Psx2::Packet packet(4, 1);
  EXPECT_EQ(empty.load(packet), 0);
  EXPECT_TRUE(empty.loaded());
  EXPECT_EQ(packet.cursor(), packet.start());
}

TEST_F(MicroProgramTest, MscalRunsTheRegisteredRoutineWithTheDoubleBuffersTop) {
  Image image(kVu1Bytes, 3);
  vu::VectorUnit& vu1 = vu::unit(1);
  // The length is in instructions: 11952 / 8 = 1494.
  vu1.setProgram(image.p, kVu1Bytes / 8);
  vu1.registerEntry(689, routine);
  vu1.registerEntry(1091, routine);
  MicroProgram program(1, image.p, image.end());
  Psx2::Packet packet(64, 1);
  program.load(packet);
  // BASE 50, OFFSET 431, ITOP 7; MSCALF 689 and FLUSHE; then MSCAL 1091.
  packet.put128(0x10000000, 0, 0x03000032, 0x020001AF);
  packet.put128(0x10000000, 0, 0x04000007, 0);
  packet.put128(0x10000000, 0, 0x150002B1, 0x10000000);
  sendAndWait(packet);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.entry, 689u);
  EXPECT_EQ(seen.top, 50u);
  EXPECT_EQ(seen.itop, 7u);
  // Each start swaps the double buffer: the first call sees BASE, 50, and the next will see 50 +
  // 431 = 481. The second call below swaps it back to 50.
  EXPECT_EQ(vif::vif(1).tops(), 50u + 431u);
  // The packet can be used again without a new upload, because the program stays in micro memory.
  packet.reset();
  packet.put128(0x10000000, 0, 0x14000443, 0);
  sendAndWait(packet);
  EXPECT_EQ(seen.calls, 2);
  EXPECT_EQ(seen.entry, 1091u);
  EXPECT_EQ(seen.top, 481u);
  EXPECT_EQ(vif::vif(1).tops(), 50u);
}

TEST_F(MicroProgramTest, XgkickSendsTheRoutinesPacketAndMscntContinues) {
  Sink sink;
  gif::setGsSink(&sink);
  Image image(kVu1Bytes, 5);
  vu::VectorUnit& vu1 = vu::unit(1);
  vu1.setProgram(image.p, kVu1Bytes / 8);
  vu1.registerEntry(4, kickingRoutine);
  vu1.registerEntry(9, routine);
  MicroProgram program(1, image.p, image.end());
  Psx2::Packet packet(64, 1);
  program.load(packet);
  packet.put128(0x10000000, 0, 0x03000020, 0x02000100);
  // MSCAL starts entry 4, the kicking routine; the MSCNT behind it has no entry of its own and
  // goes on at 9.
  packet.put128(0x10000000, 0, 0x14000004, 0x17000000);
  sendAndWait(packet);
  // Detached before the checks, since a failing ASSERT would return and leave the global pointer
  // on a local object.
  gif::setGsSink(nullptr);
  ASSERT_EQ(sink.writes.size(), 1u);
  EXPECT_EQ(sink.writes[0], (std::pair<uint8_t, uint64_t>{0x4C, 0x77}));
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.entry, 9u);
  EXPECT_TRUE(seen.resumed);
  // BASE 0x20 plus OFFSET 0x100: the first routine used the buffer at 0x20, and its start swapped
  // them.
  EXPECT_EQ(seen.top, 0x120u);  // the second buffer
}

using MicroProgramDeathTest = MicroProgramTest;

TEST_F(MicroProgramDeathTest, MscalBeforeTheUploadIsReported) {
  // Program and entry are registered, but no upload was sent, so the comparison with micro memory
  // fails.
  EXPECT_EXIT(
      {
        Image image(kVu1Bytes, 3);
        vu::unit(1).setProgram(image.p, kVu1Bytes / 8);
        vu::unit(1).registerEntry(5, routine);
        Psx2::Packet packet(4, 1);
        packet.put128(0x10000000, 0, 0x14000005, 0);
        sendAndWait(packet);
      },
      ::testing::ExitedWithCode(70), "VU1: MSCAL of entry 5, but the micro memory does not hold the uploaded program");
  // The reverse case: the upload is complete, but nothing was registered for entry 6.
  EXPECT_EXIT(
      {
        Image image(kVu0Bytes, 3);
        vu::unit(0).setProgram(image.p, kVu0Bytes / 8);
        MicroProgram program(0, image.p, image.end());
        Psx2::Packet packet(8, 0);
        program.load(packet);
        packet.put128(0x10000000, 0, 0x14000006, 0);
        sendAndWait(packet);
      },
      ::testing::ExitedWithCode(70), "VU0: no micro-program routine at entry 6");
}

}  // namespace
