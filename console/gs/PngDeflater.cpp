#include "console/gs/PngDeflater.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gs {
namespace {

constexpr std::size_t kWindow = 32768, kMaxMatch = 258;
// A run is taken from this many bytes on; shorter ones cost less as literals.
constexpr std::size_t kMinRun = 4;
// Four literals fit the bit buffer between flushes with the seven bits a
// flush may leave.
constexpr int kMaxBits = 15, kMaxLiteralBits = 14, kMaxDistanceBits = kMaxBits, kMaxCodeLengthBits = 7;
// The counts come from pieces of kPiece bytes, one every 2^kSampleShift pieces.
constexpr std::size_t kPiece = 1024, kSampleShift = 3;

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order the code-length code's lengths are sent in.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Length code (0-28) by length - 3.
struct LengthCodes {
  uint8_t code[256] = {};
  constexpr LengthCodes() {
    for (int c = 0; c < 29; ++c)
      for (int l = kLengthBase[c]; l < (c == 28 ? 259 : kLengthBase[c] + (1 << kLengthExtra[c])); ++l)
        code[l - 3] = uint8_t(c);
  }
};
constexpr LengthCodes kLengthCodes;

inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Bytes from `a` and `b` alike, from `have` up to `max`.
inline std::size_t matchLength(const uint8_t* a, const uint8_t* b, std::size_t have, std::size_t max) {
  std::size_t n = have;
  while (n + 8 <= max) {
    const uint64_t x = load64(a + n) ^ load64(b + n);
    if (x) return n + std::size_t(__builtin_ctzll(x) >> 3);
    n += 8;
  }
  while (n < max && a[n] == b[n]) ++n;
  return n;
}

// Bit j set where a[j] == b[j], for j below 64.
inline uint64_t equalMask(const uint8_t* a, const uint8_t* b) {
#if defined(__SSE2__)
  uint64_t m = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16 * k));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * k));
    m |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)))) << (16 * k);
  }
  return m;
#else
  uint64_t m = 0;
  for (int j = 0; j < 64; ++j) m |= uint64_t(a[j] == b[j]) << j;
  return m;
#endif
}

// A run's length cut into matches of at most kMaxMatch bytes, none shorter
// than three.
template <class Fn>
inline void runPieces(std::size_t length, Fn&& piece) {
  while (length > kMaxMatch) {
    const std::size_t n = length - kMaxMatch < 3 ? length - 3 : kMaxMatch;
    piece(n);
    length -= n;
  }
  piece(length);
}

// Sends in[from, to) to `sink` as literals and runs: sink.literals(p, n)
// for n bytes at p, sink.run(length) for bytes equal to those `unit`
// before them. Each position looks at the 64 bytes from it at once.
template <class Sink>
void scanRuns(const uint8_t* in, std::size_t from, std::size_t to, std::size_t unit, Sink& sink) {
  std::size_t literal = from, i = std::max(from, unit);
  if (unit > kWindow) i = to;
  while (i < to) {
    std::size_t start, length;
    if (i + 64 <= to) {
      const uint64_t same = equalMask(in + i, in + i - unit);
      // Bit j: the kMinRun bytes from i + j each repeat.
      uint64_t runs = same;
      for (std::size_t k = 1; k < kMinRun; ++k) runs &= same >> k;
      if (!runs) {
        i += 64 - (kMinRun - 1);
        continue;
      }
      const unsigned j = unsigned(__builtin_ctzll(runs));
      start = i + j;
      // The ones from bit j on; a run to the end of the mask goes on beyond it.
      const uint64_t differ = ~(same >> j);
      length = differ ? std::size_t(__builtin_ctzll(differ)) : 64;
      if (j + length == 64) length = matchLength(in + start, in + start - unit, length, to - start);
    } else {
      if (i + kMinRun > to) break;
      if (matchLength(in + i, in + i - unit, 0, kMinRun) < kMinRun) {
        ++i;
        continue;
      }
      start = i;
      length = matchLength(in + start, in + start - unit, kMinRun, to - start);
    }
    sink.literals(in + literal, start - literal);
    sink.run(length);
    i = literal = start + length;
  }
  sink.literals(in + literal, to - literal);
}

// The counts of a block's symbols.
struct Counter {
  uint32_t lit[286] = {};
  uint32_t runs = 0;
  void literals(const uint8_t* p, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) ++lit[p[k]];
  }
  void run(std::size_t length) {
    runPieces(length, [&](std::size_t n) {
      ++lit[257 + kLengthCodes.code[n - 3]];
      ++runs;
    });
  }
};

// Code lengths of at most `limit` bits for `n` symbols with counts `counts`:
// a Huffman code, its longest codes shortened until it fits. Always at least
// two symbols get a length, so that every inflater takes the code.
void codeLengths(const uint32_t* counts, int n, int limit, uint8_t* lengths) {
  // Each leaf its count above its symbol, so that they sort by count, then symbol.
  uint64_t leaves[286];
  int used = 0;
  for (int s = 0; s < n; ++s)
    if (counts[s]) leaves[used++] = uint64_t(counts[s]) << 16 | unsigned(s);
  for (int s = 0; used < 2; ++s)
    if (!counts[s]) leaves[used++] = uint64_t(1) << 16 | unsigned(s);
  std::sort(leaves, leaves + used);
  auto count = [&](int leaf) { return uint32_t(leaves[leaf] >> 16); };
  // Two queues: the leaves in order, and the joined nodes as made (in order
  // too). parent[] numbers leaves 0..used-1, joined nodes from used on.
  uint32_t joined[285];
  int parent[2 * 286];
  int leaf = 0, first = 0, made = 0;
  auto take = [&]() {
    if (leaf < used && (first == made || count(leaf) <= joined[first])) return leaf++;
    return used + first++;
  };
  for (; made < used - 1; ++made) {
    const int a = take(), b = take();
    joined[made] = (a < used ? count(a) : joined[a - used]) + (b < used ? count(b) : joined[b - used]);
    parent[a] = parent[b] = used + made;
  }
  // Depths from the root (the last node made) down.
  int depth[2 * 286];
  depth[used + made - 1] = 0;
  for (int i = used + made - 2; i >= 0; --i) depth[i] = depth[parent[i]] + 1;
  int perLength[kMaxBits + 1] = {};
  for (int i = 0; i < used; ++i) ++perLength[std::min(depth[i], limit)];
  // Codes cut to `limit` bits overfill the code space: each step takes one
  // code off the longest length and splits a shorter one into two.
  uint32_t space = 0;
  for (int l = 1; l <= limit; ++l) space += uint32_t(perLength[l]) << (limit - l);
  while (space > (1u << limit)) {
    --perLength[limit];
    for (int l = limit - 1; l > 0; --l)
      if (perLength[l]) {
        --perLength[l];
        perLength[l + 1] += 2;
        break;
      }
    --space;
  }
  // The rarest symbols get the longest codes.
  std::memset(lengths, 0, std::size_t(n));
  int next = 0;
  for (int l = limit; l > 0; --l)
    for (int k = 0; k < perLength[l]; ++k) lengths[leaves[next++] & 0xFFFF] = uint8_t(l);
}

// Each byte's bits in the other order.
struct ReversedBytes {
  uint8_t byte[256] = {};
  constexpr ReversedBytes() {
    for (int v = 0; v < 256; ++v)
      for (int b = 0; b < 8; ++b) byte[v] |= uint8_t(((v >> b) & 1) << (7 - b));
  }
};
constexpr ReversedBytes kReversed;

// Canonical codes for `lengths`, bit-reversed as deflate sends them.
void canonicalCodes(const uint8_t* lengths, int n, uint16_t* codes) {
  int perLength[kMaxBits + 1] = {};
  for (int s = 0; s < n; ++s) ++perLength[lengths[s]];
  perLength[0] = 0;
  uint32_t next[kMaxBits + 2] = {};
  uint32_t code = 0;
  for (int l = 1; l <= kMaxBits; ++l) {
    code = (code + uint32_t(perLength[l - 1])) << 1;
    next[l] = code;
  }
  for (int s = 0; s < n; ++s) {
    const int l = lengths[s];
    if (!l) continue;
    const uint32_t c = next[l]++;
    codes[s] = uint16_t((uint32_t(kReversed.byte[c & 255]) << 8 | kReversed.byte[c >> 8]) >> (16 - l));
  }
}

}  // namespace

// Bits sent least significant first into a 64-bit buffer; a flush writes
// its whole bytes (eight bytes stored, so the output has room for seven more
// after its end) and keeps at most seven bits.
class PngDeflater::BitWriter {
 public:
  explicit BitWriter(uint8_t* out) : out_(out) {}
  // `value` has no bits at or above `count`; the buffer holds 64 bits.
  void put(uint64_t value, unsigned count) {
    buffer_ |= value << filled_;
    filled_ += count;
  }
  void flush() {
    std::memcpy(out_, &buffer_, 8);
    out_ += filled_ >> 3;
    buffer_ >>= filled_ & 56;
    filled_ &= 7;
  }
  // Pads to a whole byte and writes what is left.
  void align() {
    std::memcpy(out_, &buffer_, 8);
    out_ += (filled_ + 7) >> 3;
    buffer_ = 0;
    filled_ = 0;
  }
  void bytes(const uint8_t* from, std::size_t count) {
    if (count == 0) return;  // an empty input has no bytes to point at
    std::memcpy(out_, from, count);
    out_ += count;
  }
  uint64_t bitsFrom(const uint8_t* start) const { return uint64_t(out_ - start) * 8 + filled_; }
  uint8_t* end() const { return out_; }

 private:
  uint8_t* out_;
  uint64_t buffer_ = 0;
  unsigned filled_ = 0;
};

// A block's codes as sent, bit-reversed: each literal's, each match length's
// with its extra bits (by length - 3), the distance's with its extra bits.
struct PngDeflater::Code {
  uint16_t literal[256];
  uint8_t literalBits[256];
  uint32_t length[256];
  uint8_t lengthBits[256];
  uint32_t distance = 0, distanceBits = 0;
  uint16_t end = 0;
  uint8_t endBits = 0;
};

namespace {

// Sends literals and runs coded, four literals between flushes.
template <class Writer, class Code>
struct Emitter {
  Writer bits;
  const Code& code;
  void literals(const uint8_t* p, std::size_t n) {
    const uint8_t* end = p + n;
    for (; p + 4 <= end; p += 4) {
      bits.put(code.literal[p[0]], code.literalBits[p[0]]);
      bits.put(code.literal[p[1]], code.literalBits[p[1]]);
      bits.put(code.literal[p[2]], code.literalBits[p[2]]);
      bits.put(code.literal[p[3]], code.literalBits[p[3]]);
      bits.flush();
    }
    for (; p < end; ++p) bits.put(code.literal[*p], code.literalBits[*p]);
    bits.flush();
  }
  void run(std::size_t length) {
    runPieces(length, [&](std::size_t n) {
      bits.put(code.length[n - 3], code.lengthBits[n - 3]);
      bits.put(code.distance, code.distanceBits);
      bits.flush();
    });
  }
};

}  // namespace

std::size_t PngDeflater::bound(std::size_t size) {
  // Each block ends at most as its bytes stored, in pieces of 65535 bytes
  // with 5 bytes before each; the block being coded may run past that by
  // less than a segment before it is found longer and stored instead.
  const std::size_t blocks = size / kSegment + 1;
  return 2 + size + 5 * (size / 65535 + blocks + 1) + kSegment + 1024 + 4 + 16;
}

std::size_t PngDeflater::compress(const uint8_t* in, std::size_t size, std::size_t unit, uint8_t* out) {
  out[0] = 0x78;  // deflate, a 32 KB window
  out[1] = 0x01;  // the fastest level; (0x78 << 8 | 0x01) % 31 == 0
  BitWriter bits(out + 2);
  if (unit < 1) unit = 1;
  std::size_t at = 0;
  do {
    const std::size_t to = std::min(size, at + kSegment);
    writeBlock(bits, in, at, to, unit, to == size);
    at = to;
  } while (at < size);
  bits.align();
  uint8_t* end = bits.end();
  const uint32_t adler = libdeflate_adler32(1, in, size);
  for (int i = 0; i < 4; ++i) end[i] = uint8_t(adler >> (24 - 8 * i));
  return std::size_t(end + 4 - out);
}

void PngDeflater::writeBlock(BitWriter& bits, const uint8_t* in, std::size_t from, std::size_t to, std::size_t unit,
                             bool last) {
  // The counts of a sample; every symbol gets one more, so that each has a
  // code whatever the rest of the block holds.
  Counter counter;
  const std::size_t step = kPiece << kSampleShift;
  if (to - from <= step) {
    scanRuns(in, from, to, unit, counter);
  } else {
    for (std::size_t at = from; at < to; at += step) scanRuns(in, at, std::min(to, at + kPiece), unit, counter);
  }
  for (uint32_t& c : counter.lit) ++c;
  uint32_t distCounts[30] = {};
  const unsigned dc = unsigned(std::upper_bound(kDistBase, kDistBase + 30, std::min(unit, kWindow)) - kDistBase - 1);
  distCounts[dc] = counter.runs + 1;

  uint8_t litLengths[286], distLengths[30];
  codeLengths(counter.lit, 286, kMaxLiteralBits, litLengths);
  codeLengths(distCounts, 30, kMaxDistanceBits, distLengths);
  int litUsed = 286, distUsed = 30;
  while (litLengths[litUsed - 1] == 0) --litUsed;
  while (distLengths[distUsed - 1] == 0) --distUsed;

  // The lengths of both codes as one run-length coded list: a code-length
  // symbol in bits 0-4, its repeat count in the bits above.
  uint8_t all[286 + 30];
  std::memcpy(all, litLengths, std::size_t(litUsed));
  std::memcpy(all + litUsed, distLengths, std::size_t(distUsed));
  const int total = litUsed + distUsed;
  uint16_t runs[286 + 30];
  int runCount = 0;
  uint32_t clCounts[19] = {};
  for (int i = 0; i < total;) {
    const uint8_t l = all[i];
    int run = 1;
    while (i + run < total && all[i + run] == l) ++run;
    int left = run;
    if (l == 0) {
      while (left >= 11) {
        const int n = std::min(left, 138);
        runs[runCount++] = uint16_t(18 | (n - 11) << 5);
        ++clCounts[18];
        left -= n;
      }
      if (left >= 3) {
        runs[runCount++] = uint16_t(17 | (left - 3) << 5);
        ++clCounts[17];
        left = 0;
      }
    } else {
      runs[runCount++] = l;
      ++clCounts[l];
      --left;
      while (left >= 3) {
        const int n = std::min(left, 6);
        runs[runCount++] = uint16_t(16 | (n - 3) << 5);
        ++clCounts[16];
        left -= n;
      }
    }
    for (; left > 0; --left) {
      runs[runCount++] = l;
      ++clCounts[l];
    }
    i += run;
  }
  uint8_t clLengths[19];
  codeLengths(clCounts, 19, kMaxCodeLengthBits, clLengths);
  int clUsed = 19;
  while (clUsed > 4 && clLengths[kCodeLengthOrder[clUsed - 1]] == 0) --clUsed;

  uint16_t litCodes[286], distCodes[30], clCodes[19];
  canonicalCodes(litLengths, 286, litCodes);
  canonicalCodes(distLengths, 30, distCodes);
  canonicalCodes(clLengths, 19, clCodes);
  Code code;
  for (int s = 0; s < 256; ++s) {
    code.literal[s] = litCodes[s];
    code.literalBits[s] = litLengths[s];
  }
  for (int l = 0; l < 256; ++l) {
    const unsigned c = kLengthCodes.code[l];
    const unsigned n = litLengths[257 + c];
    code.length[l] = litCodes[257 + c] | uint32_t(l + 3 - kLengthBase[c]) << n;
    code.lengthBits[l] = uint8_t(n + kLengthExtra[c]);
  }
  code.distance = distCodes[dc] | uint32_t(std::min(unit, kWindow) - kDistBase[dc]) << distLengths[dc];
  code.distanceBits = distLengths[dc] + kDistExtra[dc];
  code.end = litCodes[256];
  code.endBits = litLengths[256];

  // The block coded; stored instead if that comes out no larger.
  const BitWriter before = bits;
  const uint8_t* start = before.end();
  static constexpr uint8_t kRunExtra[3] = {2, 3, 7};
  bits.put((last ? 1 : 0) | 2 << 1, 3);
  bits.put(uint32_t(litUsed - 257), 5);
  bits.put(uint32_t(distUsed - 1), 5);
  bits.put(uint32_t(clUsed - 4), 4);
  bits.flush();
  for (int i = 0; i < clUsed; ++i) {
    bits.put(clLengths[kCodeLengthOrder[i]], 3);
    bits.flush();
  }
  for (int i = 0; i < runCount; ++i) {
    const int s = runs[i] & 31;
    bits.put(clCodes[s], clLengths[s]);
    if (s >= 16) bits.put(uint32_t(runs[i] >> 5), kRunExtra[s - 16]);
    bits.flush();
  }
  Emitter<BitWriter, Code> emit{bits, code};
  scanRuns(in, from, to, unit, emit);
  emit.bits.put(code.end, code.endBits);
  emit.bits.flush();
  const std::size_t bytes = to - from;
  const uint64_t stored = 8 * (bytes + 5 * (bytes / 65535 + 1)) + 8;
  if (emit.bits.bitsFrom(start) - before.bitsFrom(start) < stored) {
    bits = emit.bits;
    return;
  }
  bits = before;
  std::size_t at = from;
  do {
    const std::size_t n = std::min<std::size_t>(to - at, 65535);
    bits.put(last && at + n == to ? 1 : 0, 3);
    bits.align();
    const uint8_t header[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)};
    bits.bytes(header, 4);
    bits.bytes(in + at, n);
    at += n;
  } while (at < to);
}

}  // namespace gs
