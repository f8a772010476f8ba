#include "console/gs/PngDeflater.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>

namespace gs {
namespace {

constexpr uint32_t kMatch = 1u << 31;
constexpr std::size_t kWindow = 32768, kMinMatch = 4, kMaxMatch = 258;
constexpr int kMaxBits = 15, kMaxCodeLengthBits = 7;
// After 2^kSkipShift places without a match, matches are looked for one
// unit further apart, up to kMaxSkip units more.
constexpr std::size_t kSkipShift = 2, kMaxSkip = 7;

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order the code-length code's lengths are sent in.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Length code (0-28) by length - 3, distance code by distance - 1 (below 256)
// or by 256 + (distance - 1) / 128.
struct CodeTables {
  uint8_t length[256] = {};
  uint8_t dist[512] = {};
  constexpr CodeTables() {
    for (int c = 0; c < 29; ++c)
      for (int l = kLengthBase[c]; l < (c == 28 ? 259 : kLengthBase[c] + (1 << kLengthExtra[c])); ++l)
        length[l - 3] = uint8_t(c);
    for (int c = 0; c < 30; ++c)
      for (int d = kDistBase[c] - 1; d < kDistBase[c] - 1 + (1 << kDistExtra[c]); ++d) {
        if (d < 256) dist[d] = uint8_t(c);
        else dist[256 + (d >> 7)] = uint8_t(c);
      }
  }
};
constexpr CodeTables kCodes;
inline unsigned distCode(uint32_t d) { return d < 256 ? kCodes.dist[d] : kCodes.dist[256 + (d >> 7)]; }

inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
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

// Code lengths of at most `limit` bits for `n` symbols with counts `counts`:
// a Huffman code, its longest codes shortened until it fits. Always at least
// two symbols get a length, so that every inflater takes the code.
void codeLengths(const uint32_t* counts, int n, int limit, uint8_t* lengths) {
  struct Node {
    uint32_t count;
    uint16_t symbol;
  };
  Node leaves[286];
  int used = 0;
  for (int s = 0; s < n; ++s)
    if (counts[s]) leaves[used++] = {counts[s], uint16_t(s)};
  for (int s = 0; used < 2; ++s)
    if (!counts[s]) leaves[used++] = {1, uint16_t(s)};
  std::sort(leaves, leaves + used,
            [](const Node& a, const Node& b) { return a.count != b.count ? a.count < b.count : a.symbol < b.symbol; });
  // Two queues: the leaves in order, and the joined nodes as made (in order
  // too). parent[] numbers leaves 0..used-1, joined nodes from used on.
  uint32_t joined[285];
  int parent[2 * 286];
  int leaf = 0, first = 0, made = 0;
  auto take = [&]() {
    if (leaf < used && (first == made || leaves[leaf].count <= joined[first])) return leaf++;
    return used + first++;
  };
  for (; made < used - 1; ++made) {
    const int a = take(), b = take();
    joined[made] = (a < used ? leaves[a].count : joined[a - used]) + (b < used ? leaves[b].count : joined[b - used]);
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
    for (int k = 0; k < perLength[l]; ++k) lengths[leaves[next++].symbol] = uint8_t(l);
}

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
    uint32_t c = next[l]++, r = 0;
    for (int b = 0; b < l; ++b) r |= ((c >> b) & 1) << (l - 1 - b);
    codes[s] = uint16_t(r);
  }
}

}  // namespace

// Bits sent least significant first; a flush writes whole bytes and may
// write up to seven more after them (the output has that room).
class PngDeflater::BitWriter {
 public:
  explicit BitWriter(uint8_t* out) : out_(out) {}
  void put(uint32_t value, int count) {
    buffer_ |= uint64_t(value) << filled_;
    filled_ += count;
    if (filled_ >= 32) {
      std::memcpy(out_, &buffer_, 8);
      out_ += 4;
      buffer_ >>= 32;
      filled_ -= 32;
    }
  }
  // Pads to a whole byte and writes what is left.
  void align() {
    std::memcpy(out_, &buffer_, 8);
    out_ += (filled_ + 7) / 8;
    buffer_ = 0;
    filled_ = 0;
  }
  void bytes(const uint8_t* from, std::size_t count) {
    if (count == 0) return;  // an empty input has no bytes to point at
    std::memcpy(out_, from, count);
    out_ += count;
  }
  uint8_t* end() const { return out_; }

 private:
  uint8_t* out_;
  uint64_t buffer_ = 0;
  int filled_ = 0;
};

PngDeflater::PngDeflater() : table_(std::size_t(1) << kHashBits), tokens_(kBlockTokens) {}

std::size_t PngDeflater::bound(std::size_t size) {
  // Each block is at most its bytes stored, in pieces of 65535 bytes with 5
  // bytes before each; a block has at least as many bytes as tokens.
  const std::size_t blocks = size / kBlockTokens + 1;
  return 2 + size + 5 * (size / 65535 + blocks + 1) + 4 + 16;
}

std::size_t PngDeflater::compress(const uint8_t* in, std::size_t size, std::size_t unit, uint8_t* out) {
  out[0] = 0x78;  // deflate, a 32 KB window
  out[1] = 0x01;  // the fastest level; (0x78 << 8 | 0x01) % 31 == 0
  BitWriter bits(out + 2);
  uint32_t* table = table_.data();
  uint32_t* tokens = tokens_.data();
  uint32_t* lit = litCounts_;
  uint32_t* dist = distCounts_;
  std::memset(table, 0, sizeof(uint32_t) << kHashBits);
  const CodeTables& t = kCodes;
  if (unit < 1) unit = 1;
  std::size_t at = 0;
  do {
    const std::size_t from = at;
    std::size_t count = 0;
    std::memset(litCounts_, 0, sizeof litCounts_);
    std::memset(distCounts_, 0, sizeof distCounts_);
    // Matches are looked for a unit (a pixel) apart, further apart the
    // longer none is found; the bytes between are literals.
    std::size_t misses = 0;
    while (count + (kMaxSkip + 1) * unit <= kBlockTokens && at < size) {
      if (at + kMinMatch <= size) {
        const uint32_t v = load32(in + at);
        // A run of one pixel is taken without the table.
        std::size_t candidate = at >= unit && load32(in + at - unit) == v ? at - unit + 1 : 0;
        if (!candidate) {
          const uint32_t h = (v * 0x9E3779B1u) >> (32 - kHashBits);
          candidate = table[h];
          table[h] = uint32_t(at + 1);
        }
        if (candidate && at + 1 - candidate <= kWindow && load32(in + candidate - 1) == v) {
          const std::size_t before = candidate - 1;
          const std::size_t length = matchLength(in + at, in + before, kMinMatch, std::min(kMaxMatch, size - at));
          const uint32_t d = uint32_t(at - before - 1);
          tokens[count++] = kMatch | uint32_t(length - 3) << 15 | d;
          ++lit[257 + t.length[length - 3]];
          ++dist[distCode(d)];
          at += length;
          misses = 0;
          continue;
        }
      }
      const std::size_t step = unit * (1 + std::min(misses++ >> kSkipShift, kMaxSkip));
      for (std::size_t end = std::min(at + step, size); at < end; ++at) {
        tokens[count++] = in[at];
        ++lit[in[at]];
      }
    }
    writeBlock(bits, count, in, from, at, at == size);
  } while (at < size);
  bits.align();
  uint8_t* end = bits.end();
  const uint32_t adler = libdeflate_adler32(1, in, size);
  for (int i = 0; i < 4; ++i) end[i] = uint8_t(adler >> (24 - 8 * i));
  return std::size_t(end + 4 - out);
}

void PngDeflater::writeBlock(BitWriter& bits, std::size_t count, const uint8_t* in, std::size_t from, std::size_t to,
                             bool last) {
  litCounts_[256] = 1;
  uint8_t litLengths[286], distLengths[30];
  codeLengths(litCounts_, 286, kMaxBits, litLengths);
  codeLengths(distCounts_, 30, kMaxBits, distLengths);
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

  // The block's size coded, against stored.
  static constexpr uint8_t kRunExtra[3] = {2, 3, 7};
  uint64_t size = 3 + 5 + 5 + 4 + 3 * uint64_t(clUsed);
  for (int s = 0; s < 19; ++s) size += uint64_t(clCounts[s]) * (clLengths[s] + (s >= 16 ? kRunExtra[s - 16] : 0));
  for (int s = 0; s < 286; ++s)
    size += uint64_t(litCounts_[s]) * (litLengths[s] + (s >= 257 ? kLengthExtra[s - 257] : 0));
  for (int s = 0; s < 30; ++s) size += uint64_t(distCounts_[s]) * (distLengths[s] + kDistExtra[s]);
  const std::size_t bytes = to - from;
  const uint64_t stored = 8 * (bytes + 5 * (bytes / 65535 + 1)) + 8;
  if (size >= stored) {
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
    return;
  }

  uint16_t litCodes[286], distCodes[30], clCodes[19];
  canonicalCodes(litLengths, 286, litCodes);
  canonicalCodes(distLengths, 30, distCodes);
  canonicalCodes(clLengths, 19, clCodes);
  bits.put((last ? 1 : 0) | 2 << 1, 3);
  bits.put(uint32_t(litUsed - 257), 5);
  bits.put(uint32_t(distUsed - 1), 5);
  bits.put(uint32_t(clUsed - 4), 4);
  for (int i = 0; i < clUsed; ++i) bits.put(clLengths[kCodeLengthOrder[i]], 3);
  for (int i = 0; i < runCount; ++i) {
    const int s = runs[i] & 31;
    bits.put(clCodes[s], clLengths[s]);
    if (s >= 16) bits.put(uint32_t(runs[i] >> 5), kRunExtra[s - 16]);
  }
  // Each literal's and each length's code with its extra bits, as sent:
  // the bits in the low 32, their count above.
  uint64_t literal[256], length[256];
  for (int s = 0; s < 256; ++s) literal[s] = litCodes[s] | uint64_t(litLengths[s]) << 32;
  for (int l = 0; l < 256; ++l) {
    const unsigned c = kCodes.length[l];
    const int n = litLengths[257 + c];
    length[l] = (litCodes[257 + c] | uint32_t(l + 3 - kLengthBase[c]) << n) | uint64_t(n + kLengthExtra[c]) << 32;
  }
  // A copy of its own, which stores through the output cannot change.
  BitWriter out = bits;
  const uint32_t* tokens = tokens_.data();
  for (std::size_t i = 0; i < count; ++i) {
    const uint32_t token = tokens[i];
    if (!(token & kMatch)) {
      out.put(uint32_t(literal[token]), int(literal[token] >> 32));
      continue;
    }
    const uint64_t l = length[(token >> 15) & 0xFF];
    out.put(uint32_t(l), int(l >> 32));
    const uint32_t dist = token & 0x7FFF;  // distance - 1
    const unsigned dc = distCode(dist);
    out.put(distCodes[dc] | (dist + 1 - kDistBase[dc]) << distLengths[dc], distLengths[dc] + kDistExtra[dc]);
  }
  out.put(litCodes[256], litLengths[256]);
  bits = out;
}

}  // namespace gs
