// Pictures as PNG files, encoded for speed: one pass of a fast deflate level
// over unfiltered rows (a rendered picture repeats its textures' texels
// exactly, which the compressor's matches find without a filter), colour type
// RGB when every pixel is opaque, else RGBA. Any PNG reader reads the pixels
// back exactly.
#pragma once

#include <cstdint>
#include <string>

#include "console/ee/HeapAllocator.h"

struct libdeflate_compressor;

namespace gs {

struct Picture;

class PngEncoder {
 public:
  PngEncoder();
  ~PngEncoder();
  PngEncoder(const PngEncoder&) = delete;
  PngEncoder& operator=(const PngEncoder&) = delete;

  // The PNG file of `picture`; valid until the next call. Takes no memory of
  // the console's heap (worker threads encode).
  const host::vector<uint8_t>& encode(const Picture& picture);
  // Writes the file; false with a message naming the file in `error` (at most
  // `errorSize` bytes with its terminator).
  bool write(const char* path, const Picture& picture, char* error, std::size_t errorSize);

 private:
  libdeflate_compressor* compressor_;
  host::vector<uint8_t> rows_, file_;
};

}  // namespace gs
