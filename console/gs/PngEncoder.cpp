#include "console/gs/PngEncoder.h"

#include <libdeflate.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/ee/Console.h"
#include "console/gs/Display.h"

namespace gs {
namespace {

// libdeflate's fastest level, to compare with.
constexpr int kLevel = 1;

void put32(uint8_t* at, uint32_t v) {
  at[0] = uint8_t(v >> 24);
  at[1] = uint8_t(v >> 16);
  at[2] = uint8_t(v >> 8);
  at[3] = uint8_t(v);
}

// Closes the chunk whose type starts at `type`, `length` data bytes long.
void closeChunk(uint8_t* type, uint32_t length) {
  put32(type - 4, length);
  put32(type + 4 + length, libdeflate_crc32(0, type, 4 + std::size_t(length)));
}
inline uint32_t subBytes(uint32_t a, uint32_t b) {
  // Each byte of a less the same byte of b, without borrows between them.
  return ((a | 0x80808080u) - (b & 0x7F7F7F7Fu)) ^ ((a ^ ~b) & 0x80808080u);
}

// Each byte's distance from zero, as a signed byte, summed.
inline uint32_t byteCost(uint32_t v) {
  uint32_t sum = 0;
  for (int i = 0; i < 32; i += 8) {
    const uint8_t b = uint8_t(v >> i);
    sum += b < 128 ? b : 256u - b;
  }
  return sum;
}

// How a row is filtered best, "up" (each byte less the one above) or "sub"
// (less the one a pixel before): the one whose bytes come nearer zero; and
// whether its pixels are all opaque. The first row (no `above`) is "sub".
struct RowLook {
  bool up;
  bool opaque;
};
RowLook lookAtRow(const uint32_t* row, const uint32_t* above, std::size_t w) {
  const uint32_t* a = above ? above : row;
  uint64_t sub = 0, up = 0;
  uint32_t alpha = ~0u;
  std::size_t x = 0;
#if defined(__SSE2__)
  if (w >= 4) {
    const __m128i zero = _mm_setzero_si128();
    __m128i s = zero, u = zero, all = _mm_set1_epi32(-1);
    auto cost = [&](__m128i d) { return _mm_sad_epu8(_mm_min_epu8(d, _mm_sub_epi8(zero, d)), zero); };
    for (; x + 4 <= w; x += 4) {
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
      const __m128i l = x ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x - 1)) : _mm_slli_si128(c, 4);
      s = _mm_add_epi64(s, cost(_mm_sub_epi8(c, l)));
      u = _mm_add_epi64(u, cost(_mm_sub_epi8(c, _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x)))));
      all = _mm_and_si128(all, c);
    }
    alignas(16) uint64_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), s);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 2), u);
    sub = lanes[0] + lanes[1];
    up = lanes[2] + lanes[3];
    alignas(16) uint32_t words[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(words), all);
    alpha = words[0] & words[1] & words[2] & words[3];
  }
#endif
  for (; x < w; ++x) {
    sub += byteCost(subBytes(row[x], x ? row[x - 1] : 0));
    up += byteCost(subBytes(row[x], a[x]));
    alpha &= row[x];
  }
  return {above && up < sub, (alpha >> 24) == 255};
}

// The row's pixels less those above (`above`), or, without it, less those
// before them, as `channels` bytes each (3 or 4). With three, up to two
// bytes after the row are overwritten.
void filterRow(const uint32_t* row, const uint32_t* above, std::size_t w, std::size_t channels, uint8_t* out) {
  std::size_t x = 0;
#if defined(__SSE2__)
  if (w >= 4) {
    // Each 64-bit lane's two pixels as six bytes: the second's three bytes
    // moved down by one onto the first's fourth.
    const __m128i first = _mm_set1_epi64x(0xFFFFFF), second = _mm_set1_epi64x(0xFFFFFF000000);
    for (; x + 4 <= w; x += 4) {
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
      const __m128i r = above  ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + x))
                        : x    ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x - 1))
                               : _mm_slli_si128(c, 4);
      const __m128i d = _mm_sub_epi8(c, r);
      if (channels == 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), d);
        continue;
      }
      const __m128i packed = _mm_or_si128(_mm_and_si128(d, first), _mm_and_si128(_mm_srli_epi64(d, 8), second));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 3 * x), packed);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 3 * x + 6), _mm_unpackhi_epi64(packed, packed));
    }
  }
#endif
  for (; x < w; ++x) {
    const uint32_t d = subBytes(row[x], above ? above[x] : x ? row[x - 1] : 0);
    std::memcpy(out + channels * x, &d, 4);
  }
}

}  // namespace

PngEncoder::PngEncoder(Compressor compressor) {
  if (compressor == Compressor::fast) return;
  compressor_ = libdeflate_alloc_compressor(kLevel);
  if (!compressor_) ee::fatalHostError("cannot start the PNG compressor");
}

PngEncoder::~PngEncoder() {
  if (compressor_) libdeflate_free_compressor(compressor_);
}

std::span<const uint8_t> PngEncoder::encode(const Picture& picture) {
  const std::size_t w = std::size_t(picture.width > 0 ? picture.width : 0);
  const std::size_t h = std::size_t(picture.height > 0 ? picture.height : 0);
  const uint32_t* pixels = picture.pixels.data();
  // Opaque until a row says otherwise; then again with four channels.
  bool opaque = true;
  std::size_t channels = 3, size = 0;
  for (bool again = true; again;) {
    again = false;
    channels = opaque ? 3 : 4;
    const std::size_t stride = 1 + w * channels;
    // Bytes more than the rows: pixels are stored eight bytes at a time.
    size = stride * h;
    rows_.resize(size + 8);
    // Flat and smooth parts become small numbers and runs.
    for (std::size_t y = 0; y < h; ++y) {
      uint8_t* out = rows_.data() + y * stride;
      const uint32_t* row = pixels + y * w;
      const RowLook look = lookAtRow(row, y ? row - w : nullptr, w);
      if (opaque && !look.opaque) {
        opaque = false;
        again = true;
        break;
      }
      *out++ = look.up ? 2 : 1;
      filterRow(row, look.up ? row - w : nullptr, w, channels, out);
    }
  }
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  const std::size_t bound =
      compressor_ ? libdeflate_zlib_compress_bound(compressor_, size) : PngDeflater::bound(size);
  // Signature, IHDR (8 + 13 + 4), IDAT (8 + data + 4), IEND (12).
  // Grown only, never cut: a resize would clear what it adds each time.
  if (file_.size() < 8 + 25 + 12 + bound + 12) file_.resize(8 + 25 + 12 + bound + 12);
  uint8_t* p = file_.data();
  std::memcpy(p, kSignature, 8);
  uint8_t* ihdr = p + 12;
  std::memcpy(ihdr, "IHDR", 4);
  put32(ihdr + 4, uint32_t(w));
  put32(ihdr + 8, uint32_t(h));
  ihdr[12] = 8;                 // bits per channel
  ihdr[13] = opaque ? 2 : 6;    // RGB or RGBA
  ihdr[14] = ihdr[15] = ihdr[16] = 0;  // deflate, adaptive filtering, no interlace
  closeChunk(ihdr, 13);
  uint8_t* idat = ihdr + 4 + 13 + 4 + 4;
  std::memcpy(idat, "IDAT", 4);
  const std::size_t packed = compressor_
                                 ? libdeflate_zlib_compress(compressor_, rows_.data(), size, idat + 4, bound)
                                 : deflater_.compress(rows_.data(), size, channels, idat + 4);
  if (packed == 0 || packed > 0x7FFFFFFF) ee::fatalHostError("PNG compression of a %zux%zu picture failed", w, h);
  closeChunk(idat, uint32_t(packed));
  uint8_t* iend = idat + 4 + packed + 4 + 4;
  std::memcpy(iend, "IEND", 4);
  closeChunk(iend, 0);
  return {file_.data(), std::size_t(iend + 8 - file_.data())};
}

bool PngEncoder::write(const char* path, const Picture& picture, char* error, std::size_t errorSize) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.pixels.size() != std::size_t(picture.width) * std::size_t(picture.height)) {
    std::snprintf(error, errorSize, "%s: cannot write PNG: the picture has no pixels", path);
    return false;
  }
  const std::span<const uint8_t> bytes = encode(picture);
  std::FILE* f = std::fopen(path, "wb");
  if (!f) {
    std::snprintf(error, errorSize, "%s: cannot write PNG: %s", path, std::strerror(errno));
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  int fault = errno;
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    fault = errno;
  }
  if (!ok) {
    std::snprintf(error, errorSize, "%s: cannot write PNG: %s", path, std::strerror(fault));
    std::remove(path);
  }
  return ok;
}

}  // namespace gs
