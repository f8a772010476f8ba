// Drawing speed at 640x448 into PSMCT32 with a 24-bit depth buffer:
//   FlatTriangles      large flat triangles, depth-tested
//   TexturedBlended    full-screen Gouraud PSMT8-textured, alpha-blended, depth-tested layers
//   SmallTriangles     20k small textured triangles
//   PerspectiveBilinear  as TexturedBlended with STQ coordinates and bilinear filtering
// Each runs on one thread and on worker bands (an iteration ends when its
// primitives are all drawn); the counters give pixels and triangles per second.
#include <benchmark/benchmark.h>

#include <random>
#include <thread>

#include "console/gs/ClutBuffer.h"
#include "console/gs/LocalMemory.h"
#include "console/gs/Rasterizer.h"

namespace gs {
namespace {

constexpr int kWidth = 640, kHeight = 448;
constexpr uint32_t kTextureBlock = 300 * 32, kClutBlock = 400 * 32;

struct Scene {
  LocalMemory mem;
  ClutBuffer clut;
  Rasterizer ras{mem, clut};
  DrawState st;

  explicit Scene(int threads) {
    ras.setThreads(threads);
    st.frame.raw = uint64_t(0) | uint64_t(kWidth / 64) << 16 | uint64_t(PSMCT32) << 24;
    st.zbuf.raw = uint64_t(140) | uint64_t(1) << 24;  // PSMZ24
    st.scissor.raw = uint64_t(kWidth - 1) << 16 | uint64_t(kHeight - 1) << 48;
    st.test.raw = uint64_t(1) << 16 | uint64_t(2) << 17;  // GEQUAL
    std::mt19937 g(7);
    for (uint32_t y = 0; y < 256; ++y)
      for (uint32_t x = 0; x < 256; ++x) mem.writePixel(PSMT8, kTextureBlock, 4, x, y, (x ^ y) & 255);
    for (uint32_t i = 0; i < 256; ++i)
      mem.writePixel(PSMCT32, kClutBlock, 1, i & 15, i >> 4, g() | 0x80000000u);
  }

  void useTexture() {
    st.tex0.raw = uint64_t(kTextureBlock) | uint64_t(4) << 14 | uint64_t(PSMT8) << 20 |
                  uint64_t(8) << 26 | uint64_t(8) << 30 | uint64_t(1) << 34 |
                  uint64_t(kClutBlock) << 37;
    clut.load(mem, st.tex0, 0);
    st.alpha.raw = 0 | 1 << 2 | 0 << 4 | 1 << 6;  // (Cs - Cd) * As >> 7 + Cd
    st.prim.raw = 1 << 3 | 1 << 4 | 1 << 6 | 1 << 8;  // Gouraud, textured, blended, UV
  }
};

Vertex corner(int x, int y, uint32_t z, uint8_t shade) {
  Vertex v;
  v.x = x * 16;
  v.y = y * 16;
  v.z = z;
  v.r = shade;
  v.g = uint8_t(255 - shade);
  v.b = 128;
  v.a = 0x60;
  v.u = x * 16;
  v.v = y * 16;
  return v;
}

void report(benchmark::State& state, const Rasterizer& ras, uint64_t triangles) {
  state.counters["Mpix/s"] = benchmark::Counter(double(ras.pixelsDrawn()) / 1e6, benchmark::Counter::kIsRate);
  state.counters["tris/s"] = benchmark::Counter(double(triangles), benchmark::Counter::kIsRate);
}

void FlatTriangles(benchmark::State& state) {
  Scene s(int(state.range(0)));
  s.st.prim.raw = 0;
  uint64_t tris = 0;
  uint32_t z = 1;
  for (auto _ : state) {
    Vertex a = corner(0, 0, z, 200), b = corner(kWidth, 0, z, 200), c = corner(0, kHeight, z, 200),
           d = corner(kWidth, kHeight, z, 200);
    s.ras.drawTriangle(s.st, a, b, c);
    s.ras.drawTriangle(s.st, b, d, c);
    tris += 2;
    ++z;
    s.ras.finish();
  }
  report(state, s.ras, tris);
}

void TexturedBlended(benchmark::State& state) {
  Scene s(int(state.range(0)));
  s.useTexture();
  uint64_t tris = 0;
  uint32_t z = 1;
  for (auto _ : state) {
    Vertex a = corner(0, 0, z, 40), b = corner(kWidth, 0, z, 250), c = corner(0, kHeight, z, 128),
           d = corner(kWidth, kHeight, z, 90);
    s.ras.drawTriangle(s.st, a, b, c);
    s.ras.drawTriangle(s.st, b, d, c);
    tris += 2;
    ++z;
    s.ras.finish();
  }
  report(state, s.ras, tris);
}

void PerspectiveBilinear(benchmark::State& state) {
  Scene s(int(state.range(0)));
  s.useTexture();
  s.st.prim.raw &= ~uint64_t(1 << 8);  // STQ
  s.st.tex1.raw = 1 << 5 | 1 << 6;     // bilinear
  uint64_t tris = 0;
  uint32_t z = 1;
  auto stq = [](Vertex v, float q) {
    v.q = q;
    v.s = float(v.x) / 16.0f / 256.0f * q;
    v.t = float(v.y) / 16.0f / 256.0f * q;
    return v;
  };
  for (auto _ : state) {
    Vertex a = stq(corner(0, 0, z, 40), 0.5f), b = stq(corner(kWidth, 0, z, 250), 0.5f),
           c = stq(corner(0, kHeight, z, 128), 1.0f), d = stq(corner(kWidth, kHeight, z, 90), 1.0f);
    s.ras.drawTriangle(s.st, a, b, c);
    s.ras.drawTriangle(s.st, b, d, c);
    tris += 2;
    ++z;
    s.ras.finish();
  }
  report(state, s.ras, tris);
}

void SmallTriangles(benchmark::State& state) {
  Scene s(int(state.range(0)));
  s.useTexture();
  std::mt19937 g(3);
  std::vector<Vertex> v;
  for (int i = 0; i < 20000; ++i) {
    int x = int(g() % (kWidth - 12)), y = int(g() % (kHeight - 12));
    uint32_t z = g() & 0xFFFFFF;
    v.push_back(corner(x, y, z, 60));
    v.push_back(corner(x + 10, y + 1, z, 160));
    v.push_back(corner(x + 2, y + 9, z, 250));
  }
  uint64_t tris = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < v.size(); i += 3) s.ras.drawTriangle(s.st, v[i], v[i + 1], v[i + 2]);
    tris += v.size() / 3;
    s.ras.finish();
  }
  report(state, s.ras, tris);
}

// 1, 2, 4 and 8 threads, and all the machine has.
void threadCounts(benchmark::internal::Benchmark* b) {
  int all = int(std::thread::hardware_concurrency());
  for (int n : {1, 2, 4, 8}) b->Arg(n);
  if (all > 8) b->Arg(all);
}

BENCHMARK(FlatTriangles)->Apply(threadCounts)->UseRealTime();
BENCHMARK(TexturedBlended)->Apply(threadCounts)->UseRealTime();
BENCHMARK(SmallTriangles)->Apply(threadCounts)->UseRealTime();
BENCHMARK(PerspectiveBilinear)->Apply(threadCounts)->UseRealTime();

}  // namespace
}  // namespace gs

BENCHMARK_MAIN();
