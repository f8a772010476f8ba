#include "console/gs/PngEncoder.h"

#include <libdeflate.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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


}  // namespace

PngEncoder::PngEncoder(Compressor compressor) {
  if (compressor == Compressor::fast) return;
  compressor_ = libdeflate_alloc_compressor(kLevel);
  if (!compressor_) ee::fatalHostError("cannot start the PNG compressor");
}

PngEncoder::~PngEncoder() {
  if (compressor_) libdeflate_free_compressor(compressor_);
}

const host::vector<uint8_t>& PngEncoder::encode(const Picture& picture) {
  const std::size_t w = std::size_t(picture.width > 0 ? picture.width : 0);
  const std::size_t h = std::size_t(picture.height > 0 ? picture.height : 0);
  const uint32_t* pixels = picture.pixels.data();
  bool opaque = true;
  for (std::size_t i = 0; i < w * h && opaque; ++i) opaque = (pixels[i] >> 24) == 255;
  const std::size_t channels = opaque ? 3 : 4, stride = 1 + w * channels;
  // A byte more than the rows: each pixel is stored as four bytes.
  const std::size_t size = stride * h;
  rows_.resize(size + 1);
  // Each row filtered "sub": each byte less the same channel's byte a pixel
  // before, so that flat and smooth parts become small numbers and runs of
  // zeros. The four channels are taken at once, without borrows between
  // them; an opaque pixel's fourth byte is overwritten by the next.
  for (std::size_t y = 0; y < h; ++y) {
    uint8_t* out = rows_.data() + y * stride;
    const uint32_t* in = pixels + y * w;
    *out++ = 1;
    uint32_t before = 0;
    for (std::size_t x = 0; x < w; ++x, out += channels) {
      const uint32_t c = in[x];
      const uint32_t d = ((c | 0x80808080u) - (before & 0x7F7F7F7Fu)) ^ ((c ^ ~before) & 0x80808080u);
      std::memcpy(out, &d, 4);
      before = c;
    }
  }
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  const std::size_t bound =
      compressor_ ? libdeflate_zlib_compress_bound(compressor_, size) : PngDeflater::bound(size);
  // Signature, IHDR (8 + 13 + 4), IDAT (8 + data + 4), IEND (12).
  file_.resize(8 + 25 + 12 + bound + 12);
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
  file_.resize(std::size_t(iend + 8 - file_.data()));
  return file_;
}

bool PngEncoder::write(const char* path, const Picture& picture, char* error, std::size_t errorSize) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.pixels.size() != std::size_t(picture.width) * std::size_t(picture.height)) {
    std::snprintf(error, errorSize, "%s: cannot write PNG: the picture has no pixels", path);
    return false;
  }
  const host::vector<uint8_t>& bytes = encode(picture);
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
