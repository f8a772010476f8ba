// The packet reader on hand-made chains: what it reads back, and the faults
// it names instead of reading past the data.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console/ee/Heap.h"
#include "tools/testsupport/PacketReader.h"

namespace {

using Words = std::vector<uint32_t>;

lumotest::PacketReader readWords(const Words& w) { return lumotest::PacketReader(w.data(), w.size() * 4); }

TEST(PacketReader, ReadsTagsCodesWritesAndUnpacks) {
  // The first tag's upper half holds the STCYCL and UNPACK codes, and its 2 qwords are the 8 data
  // words. The second tag ends in DIRECTHL, so its 3 qwords start aligned: a PACKED GIF tag with
  // NLOOP 2, NREG 1 and descriptor 0xE, then one qword per A+D write.
  const Words good = {
      0x10000002, 0, 0x01000101, 0x6C020010,  // STCYCL 1,1; UNPACK V4-32 of 2 qwords to 0x10
      1, 2, 3, 4, 5, 6, 7, 8,
      0x10000003, 0, 0, 0x51000003,  // DIRECTHL 3: GIF tag and two A+D
      0x00008002, 0x10000000, 0xE, 0, 0x1234, 0, 0x47, 0, 0x55, 0, 0x49, 0,
      0x70000000, 0, 0, 0,
  };
  lumotest::PacketReader r = readWords(good);
  ASSERT_EQ(r.fault(), "");
  ASSERT_EQ(r.tags().size(), 3u);
  EXPECT_EQ(r.tags()[2].id, 7u);
  ASSERT_EQ(r.unpacks().size(), 1u);
  EXPECT_EQ(r.unpacks()[0].address, 0x10u);
  EXPECT_EQ(r.unpacks()[0].data, (Words{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(r.writes(), (std::vector<lumotest::GsRegisterWrite>{{0x47, 0x1234}, {0x49, 0x55}}));
  EXPECT_EQ(r.lastWrite(0x47), 0x1234u);
  // Nothing wrote 0x48, so the fallback comes back.
  EXPECT_EQ(r.lastWrite(0x48, 7), 7u);
  EXPECT_EQ(r.codesOf(0x51).size(), 1u);
}

// Each chain breaks a single rule. In the misaligned case the code is word 2 of its tag instead of
// word 3; in the GIF case NLOOP 4 asks for 4 qwords in a block that holds only the GIF tag.
TEST(PacketReader, NamesWhatItCannotRead) {
  const struct {
    const char* name;
    Words words;
    const char* fault;
  } cases[] = {
      {"cnt past the end", {0x10000005, 0, 0, 0}, "counts 5 qwords past the end"},
      {"unknown tag", {0x20000000, 0, 0, 0}, "DMA tag id 2"},
      {"unknown VIF code", {0x10000000, 0, 0x5F000000, 0}, "unknown VIF code"},
      {"misaligned DIRECT", {0x10000001, 0, 0x50000001, 0, 0, 0, 0, 0}, "is not the last word of a qword"},
      {"GIF data past its block", {0x10000001, 0, 0, 0x50000001, 0x00008004, 0x10000000, 0xE, 0},
       "PACKED GIF tag needs 4 qwords"},
      {"ref outside memory", {0x30000001, 0x7FFFFFF0, 0, 0}, "points outside guest memory"},
      {"odd size", {0x70000000, 0, 0}, "not a whole number of qwords"},
  };
  for (const auto& c : cases) {
    lumotest::PacketReader r = readWords(c.words);
    EXPECT_NE(r.fault().find(c.fault), std::string::npos) << c.name << ": " << r.fault();
  }
}

TEST(PacketReader, FollowsRefTagsIntoGuestMemory) {
  // The data comes from the guest heap because a ref tag is refused unless its address lies in
  // guest memory.
  uint32_t* data = static_cast<uint32_t*>(ee::heapMemalign(16, 32));
  const uint32_t values[8] = {9, 8, 7, 6, 5, 4, 3, 2};
  std::memcpy(data, values, 32);
  const Words chain = {0x30000002, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)), 0x01000101, 0x6C020000,
                       0x70000000, 0, 0, 0};
  lumotest::PacketReader r = readWords(chain);
  // The reader has copied the words by now, so the block can go before the checks.
  ee::heapFree(data);
  ASSERT_EQ(r.fault(), "");
  ASSERT_EQ(r.unpacks().size(), 1u);
  EXPECT_EQ(r.unpacks()[0].data, (Words{9, 8, 7, 6, 5, 4, 3, 2}));
}

}  // namespace
