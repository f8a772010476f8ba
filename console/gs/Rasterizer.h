// Draws primitives into local memory: coverage, attribute interpolation,
// texturing and the pixel pipeline, with span loops specialised by state.
#pragma once

#include <cstdint>

#include "console/gs/ClutBuffer.h"
#include "console/gs/Interpolation.h"
#include "console/gs/LocalMemory.h"
#include "console/gs/Registers.h"
#include "console/gs/TextureCache.h"

namespace gs {

class BandWorkers;

class Rasterizer {
 public:
  Rasterizer(LocalMemory& mem, const ClutBuffer& clut);
  ~Rasterizer();
  Rasterizer(const Rasterizer&) = delete;
  Rasterizer& operator=(const Rasterizer&) = delete;

  void drawPoint(const DrawState& st, const Vertex& v);
  void drawLine(const DrawState& st, const Vertex& v0, const Vertex& v1);
  void drawTriangle(const DrawState& st, const Vertex& v0, const Vertex& v1, const Vertex& v2);
  void drawSprite(const DrawState& st, const Vertex& v0, const Vertex& v1);

  // Bands of scanlines drawn by `threads` workers (1: all on the calling thread).
  // Must be called on the main thread.
  void setThreads(int threads);
  int threads() const { return threads_; }
  // Primitives covering at least this many rows go to the workers.
  void setParallelRows(int rows) { parallelRows_ = rows; }
  // Forces every primitive through the general per-pixel path (for tests).
  void setGeneralOnly(bool on) { generalOnly_ = on; }

  TextureCache& textureCache() { return cache_; }
  uint64_t pixelsDrawn() const { return pixels_; }

  struct Job;
  using SpanFn = void (*)(const Job&, int32_t y, int32_t x0, int32_t x1);

 private:
  bool prepare(Job& job, const DrawState& st);
  void run(Job& job);
  void touchPages(const Job& job);

  LocalMemory& mem_;
  const ClutBuffer& clut_;
  TextureCache cache_;
  BandWorkers* workers_ = nullptr;
  int threads_ = 1;
  int parallelRows_ = 64;
  bool generalOnly_ = false;
  uint64_t pixels_ = 0;
};

}  // namespace gs
