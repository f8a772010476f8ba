// A zlib stream made for speed over pictures' rows: one greedy pass of LZ77
// with a small hash table (one candidate a position), then each block of
// tokens coded with Huffman tables built from that block's own counts, or
// stored when that would be smaller. Any inflater reads it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/ee/HeapAllocator.h"

namespace gs {

class PngDeflater {
 public:
  PngDeflater();

  // Bytes `compress` may write for `size` bytes of input.
  static std::size_t bound(std::size_t size);
  // The zlib stream of `size` bytes from `in` into `out` (room for
  // bound(size) bytes); returns its length. Matches start only `unit` bytes
  // apart (a pixel's) where none is found.
  std::size_t compress(const uint8_t* in, std::size_t size, std::size_t unit, uint8_t* out);

 private:
  static constexpr int kHashBits = 15;
  // Tokens coded as one block.
  static constexpr std::size_t kBlockTokens = 1 << 16;

  class BitWriter;
  // Codes the first `count` tokens_ (taken from in[from, to)) as one block.
  void writeBlock(BitWriter& bits, std::size_t count, const uint8_t* in, std::size_t from, std::size_t to,
                  bool last);

  host::vector<uint32_t> table_;   // per hash: the last position with it, plus one
  host::vector<uint32_t> tokens_;  // a literal, or kMatch | (length - 3) << 15 | (distance - 1)
  uint32_t litCounts_[286] = {}, distCounts_[30] = {};
};

}  // namespace gs
