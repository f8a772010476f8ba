#include "console/gs/PngDeflater.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gs {
namespace {

std::vector<uint8_t> bytes(std::size_t size, const std::function<uint8_t(std::size_t, uint32_t&)>& at) {
  std::vector<uint8_t> out(size);
  uint32_t seed = 12345;
  for (std::size_t i = 0; i < size; ++i) out[i] = at(i, seed);
  return out;
}
uint8_t noise(uint32_t& seed) {
  seed = seed * 1103515245u + 12345u;
  return uint8_t(seed >> 16);
}

// Whatever the input, zlib inflates the stream to exactly it, within the
// bound: runs longer than a match, repeats from the far end of the window,
// noise that must be stored, and inputs of more than one block.
TEST(PngDeflater, ZlibInflatesEveryStreamToItsInput) {
  const struct {
    const char* name;
    std::vector<uint8_t> input;
  } cases[] = {
      {"nothing", {}},
      {"one byte", {7}},
      {"three bytes", {1, 2, 3}},
      {"zeros, many blocks", std::vector<uint8_t>(3 << 20, 0)},
      {"noise, stored", bytes(300000, [](std::size_t, uint32_t& s) { return noise(s); })},
      {"pixels repeating", bytes(200000, [](std::size_t i, uint32_t&) { return uint8_t((i % 3) * 70 + (i / 999) % 5); })},
      {"a pattern a window apart",
       bytes(200000, [](std::size_t i, uint32_t& s) { return i % 32768 < 1000 ? uint8_t(i % 251) : noise(s); })},
      {"noise with runs between", bytes(500000, [](std::size_t i, uint32_t& s) {
         return (i / 40) % 3 ? noise(s) : uint8_t(i / 120);
       })},
      {"few symbols", bytes(100000, [](std::size_t, uint32_t& s) { return uint8_t(noise(s) & 1); })},
      // The counts come from the first kilobyte of every eight: here zeros,
      // so that the noise between has the longest codes and is stored.
      {"zeros where counted, noise between", bytes(400000, [](std::size_t i, uint32_t& s) {
         return i % 8192 < 1024 ? uint8_t(0) : noise(s);
       })},
      {"one byte counted, others between", bytes(300000, [](std::size_t i, uint32_t& s) {
         return i % 8192 < 1024 ? uint8_t(9) : uint8_t(noise(s) % 3);
       })},
      {"runs from the first byte on", std::vector<uint8_t>(100, 5)},
      {"skewed, long codes", bytes(400000, [](std::size_t, uint32_t& s) {
         // Counts falling by halves: a Huffman code longer than 15 bits.
         const uint8_t r = noise(s), q = noise(s);
         uint32_t v = uint32_t(r) << 8 | q, n = 0;
         while (n < 24 && (v & 1)) v = (v >> 1) | uint32_t(noise(s)) << 15, ++n;
         return uint8_t(n * 7);
       })},
  };
  PngDeflater deflater;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t unit : {std::size_t(1), std::size_t(3), std::size_t(4)}) {
      SCOPED_TRACE(unit);
      std::vector<uint8_t> packed(PngDeflater::bound(c.input.size()));
      const std::size_t size = deflater.compress(c.input.data(), c.input.size(), unit, packed.data());
      ASSERT_LE(size, packed.size());
      std::vector<uint8_t> back(c.input.size() + 1);
      uLongf length = uLongf(back.size());
      ASSERT_EQ(uncompress(back.data(), &length, packed.data(), uLong(size)), Z_OK);
      back.resize(length);
      EXPECT_TRUE(back == c.input);
    }
  }
}

}  // namespace
}  // namespace gs
