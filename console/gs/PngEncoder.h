// Pictures as PNG files, encoded for speed: rows filtered "sub" or "up",
// compressed in one pass (PngDeflater, runs a pixel apart), colour type
// RGB when every pixel is opaque, else RGBA. Any PNG reader reads the pixels
// back exactly.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "console/ee/HeapAllocator.h"
#include "console/gs/PngDeflater.h"

struct libdeflate_compressor;

namespace gs {

struct Picture;

class PngEncoder {
 public:
  // How the rows are compressed: our own single pass, or libdeflate's
  // fastest level (to compare with).
  enum class Compressor { fast, libdeflateFastest };
  explicit PngEncoder(Compressor compressor = Compressor::fast);
  ~PngEncoder();
  PngEncoder(const PngEncoder&) = delete;
  PngEncoder& operator=(const PngEncoder&) = delete;

  // The PNG file of `picture`; valid until the next call. Takes no memory of
  // the console's heap (worker threads encode).
  std::span<const uint8_t> encode(const Picture& picture);
  // Writes the file; false with a message naming the file in `error` (at most
  // `errorSize` bytes with its terminator).
  bool write(const char* path, const Picture& picture, char* error, std::size_t errorSize);

 private:
  libdeflate_compressor* compressor_ = nullptr;
  PngDeflater deflater_;
  host::vector<uint8_t> rows_, file_;
};

}  // namespace gs
