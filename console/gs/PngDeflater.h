// A zlib stream made for speed over filtered pictures' rows: the only
// matches are runs, bytes equal to those a pixel before them (found 64
// positions at a time), and everything else is a literal. Each segment of
// the input is one block whose Huffman tables come from the counts of a
// sample of it, written in a single pass without a list of tokens; a block
// that would come out larger than its bytes is stored instead. Any inflater
// reads it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gs {

class PngDeflater {
 public:
  // Bytes `compress` may write for `size` bytes of input.
  static std::size_t bound(std::size_t size);
  // The zlib stream of `size` bytes from `in` into `out` (room for
  // bound(size) bytes); returns its length. Runs repeat the bytes `unit`
  // (a pixel's) before them.
  std::size_t compress(const uint8_t* in, std::size_t size, std::size_t unit, uint8_t* out);

  // Input bytes a block codes, at most.
  static constexpr std::size_t kSegment = std::size_t(1) << 17;

 private:
  class BitWriter;
  struct Code;
  // Codes in[from, to) as one block, or stores it when that is smaller.
  void writeBlock(BitWriter& bits, const uint8_t* in, std::size_t from, std::size_t to, std::size_t unit, bool last);
};

}  // namespace gs
