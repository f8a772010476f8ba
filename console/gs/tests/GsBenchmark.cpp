// Drawing speed at 640x448 into PSMCT32 with a 24-bit depth buffer:
//   FlatTriangles      large flat triangles, depth-tested
//   TexturedBlended    full-screen Gouraud PSMT8-textured, alpha-blended, depth-tested layers
//   SmallTriangles     20k small textured triangles
//   PerspectiveBilinear  as TexturedBlended with STQ coordinates and bilinear filtering
//   RaceFrame          a recorded split-screen race frame replayed into the GS: texture
//                      uploads, sky and ground layers, small textured triangles, a mirror
//                      drawn and read back as a texture, blended particles and text
//   DisplayReadout     the race frame's 640x448 picture read out through the display circuit
//   PngEncode          that picture encoded as a PNG file in memory, on one thread
//   PngCompressors/C/P the same by our deflater (C 0) or libdeflate's fastest level (C 1),
//                      of that picture (P 0) or of the frames in the folder DRAV_BENCH_FRAMES
//                      (P 1: a run's PNG files, every eighth, at most 60): MB/s of pixels
//                      and the mean file size
//   FrameWrite/N/B     the game's thread for each frame written in a row: the displayed
//                      picture of a GS of B bands (with more than one, its front end's
//                      thread copies the shown buffers) queued for a FrameWriter of N
//                      workers (0: its default), which read it out,
//                      encode and write it to a temporary folder meanwhile (a full queue
//                      makes the thread wait, so the time is the workers' pace when they
//                      are the slower)
// Each runs on one thread and on worker bands (an iteration ends when its
// primitives are all drawn). Time is wall time per iteration, and the counters
// (pixels and triangles per second) are per second of it; RaceFrame's time is
// the frame's. The CPU column is that of the whole process, the bands with the
// submitting thread.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "console/gs/ClutBuffer.h"
#include "console/gs/Display.h"
#include "console/gs/FrameWriter.h"
#include "console/gs/Gs.h"
#include "console/gs/GsStream.h"
#include "console/gs/LocalMemory.h"
#include "console/gs/PngEncoder.h"
#include "console/gs/Rasterizer.h"
#include "console/gs/tests/Scenes.h"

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

// The race frame's stream: two 640 x 224 views of one 640 x 448 PSMCT32 frame
// with 24-bit depth.
void raceFrame(GsRecorder& rec) {
  using scenes::Writer;
  Writer w(rec);
  std::mt19937 g(11);
  auto below = [&](uint32_t n) { return uint32_t(g() % n); };
  constexpr uint32_t kZPage = 140, kTexBlock = 280 * 32, kCarBlock = 288 * 32, kParticleBlock = 292 * 32,
                     kFontBlock = 293 * 32, kClutBlock = 294 * 32, kMirrorPage = 296;
  // Textures: a 256 x 256 PSMT8 atlas and a 128 x 128 one for the cars (both
  // with a colour table), particles and a 4-bit font, uploaded every frame.
  std::vector<uint32_t> atlas(256 * 256), cars(128 * 128), particle(32 * 32), font(128 * 64), clut(256);
  for (uint32_t i = 0; i < atlas.size(); ++i) atlas[i] = ((i & 255) ^ (i >> 8)) & 255;
  for (uint32_t i = 0; i < cars.size(); ++i) cars[i] = (i * 7 + (i >> 7)) & 255;
  for (uint32_t i = 0; i < particle.size(); ++i) {
    int32_t dx = int32_t(i % 32) - 16, dy = int32_t(i / 32) - 16;
    uint32_t a = uint32_t(std::max(0, 128 - (dx * dx + dy * dy) / 2));
    particle[i] = 0xFFE0C0u | a << 24;
  }
  for (uint32_t i = 0; i < font.size(); ++i) font[i] = ((i % 8) ^ (i / 128)) & 1 ? 15 : 0;
  for (uint32_t i = 0; i < clut.size(); ++i) clut[i] = (g() & 0xFFFFFF) | 0x80000000u;
  w.upload(kTexBlock, 4, PSMT8, 8, 256, 256, atlas);
  w.upload(kCarBlock, 2, PSMT8, 8, 128, 128, cars);
  w.upload(kParticleBlock, 1, PSMCT32, 32, 32, 32, particle);
  w.upload(kFontBlock, 2, PSMT4, 4, 128, 64, font);
  w.upload(kClutBlock, 1, PSMCT32, 32, 16, 16, clut);

  auto texture = [&](uint32_t block, uint32_t bw, uint32_t psm, uint32_t logSize, bool loadClut) {
    w.reg(TEX0_1, uint64_t(block) | uint64_t(bw) << 14 | uint64_t(psm) << 20 | uint64_t(logSize) << 26 |
                     uint64_t(logSize) << 30 | uint64_t(1) << 34 | uint64_t(kClutBlock) << 37 |
                     uint64_t(loadClut) << 61);
  };
  auto frame = [&](uint32_t page, uint32_t width, int32_t top, int32_t height) {
    w.reg(FRAME_1, uint64_t(page) | uint64_t(width / 64) << 16 | uint64_t(PSMCT32) << 24);
    w.reg(ZBUF_1, uint64_t(kZPage) | uint64_t(1) << 24);
    w.reg(XYOFFSET_1, uint64_t(scenes::kOffset * 16) | uint64_t((scenes::kOffset - top) * 16) << 32);
    w.reg(SCISSOR_1, uint64_t(width - 1) << 16 | uint64_t(top) << 32 | uint64_t(top + height - 1) << 48);
  };
  auto test = [&](bool depth) { w.reg(TEST_1, uint64_t(1) << 16 | uint64_t(depth ? 2 : 1) << 17); };
  auto vertex = [&](double x, double y, uint32_t z, uint32_t shade, uint32_t a = 0x80) {
    w.reg(RGBAQ, Writer::rgbaq(shade, 255 - shade, 128, a));
    w.reg(UV, Writer::uv(x * 0.4, y * 0.4));
    w.reg(XYZ2, Writer::xyz(x, y, z));
  };
  // Small textured Gouraud triangles, nearer at the bottom of the view.
  auto scenery = [&](int count, double width, double height) {
    texture(kCarBlock, 2, PSMT8, 7, true);
    test(true);
    w.reg(PRIM, kTriangle | 1 << 3 | 1 << 4 | 1 << 8);
    for (int i = 0; i < count; ++i) {
      double x = below(uint32_t(width - 24)), y = below(uint32_t(height - 24));
      double size = 4 + below(16) * (y / height);
      uint32_t z = 1000 + uint32_t(y) * 50 + below(1000);
      vertex(x, y, z, below(256));
      vertex(x + size, y + below(4), z, below(256));
      vertex(x + below(4), y + size, z, below(256));
    }
  };

  w.reg(PRMODECONT, 1);
  w.reg(COLCLAMP, 1);
  w.reg(TEX1_1, 0);
  w.reg(CLAMP_1, 0);
  w.reg(ALPHA_1, 0 | 1 << 2 | 0 << 4 | 1 << 6);  // (Cs - Cd) * As >> 7 + Cd
  // The mirror: drawn into a buffer of its own, then read as a texture.
  frame(kMirrorPage, 128, 0, 64);
  test(false);
  w.reg(PRIM, kSprite);
  w.reg(RGBAQ, Writer::rgbaq(90, 120, 200, 0x80));
  w.reg(XYZ2, Writer::xyz(0, 0, 0));
  w.reg(XYZ2, Writer::xyz(128, 64, 0));
  scenery(600, 128, 64);
  for (int view = 0; view < 2; ++view) {
    frame(0, 640, 224 * view, 224);
    // Sky without depth test, then the ground: full-view layers.
    texture(kTexBlock, 4, PSMT8, 8, view == 0);
    test(false);
    w.reg(PRIM, kSprite | 1 << 4 | 1 << 8);
    w.reg(UV, Writer::uv(0, 0));
    w.reg(XYZ2, Writer::xyz(0, 0, 0));
    w.reg(UV, Writer::uv(256, 128));
    w.reg(XYZ2, Writer::xyz(640, 224, 0));
    test(true);
    w.reg(PRIM, kTriangleStrip | 1 << 3 | 1 << 4 | 1 << 6 | 1 << 8);
    vertex(0, 80, 500, 40, 0x60);
    vertex(640, 80, 500, 200, 0x60);
    vertex(0, 224, 900, 120, 0x60);
    vertex(640, 224, 900, 90, 0x60);
    scenery(9000, 640, 224);
    if (view == 0) {
      texture(kMirrorPage * 32, 2, PSMCT32, 7, false);
      test(false);
      w.reg(PRIM, kSprite | 1 << 4 | 1 << 8);
      w.reg(UV, Writer::uv(0, 0));
      w.reg(XYZ2, Writer::xyz(256, 8, 0));
      w.reg(UV, Writer::uv(128, 64));
      w.reg(XYZ2, Writer::xyz(384, 56, 0));
    }
    // Particles: blended, depth-tested, no depth writes.
    texture(kParticleBlock, 1, PSMCT32, 5, false);
    w.reg(ZBUF_1, uint64_t(kZPage) | uint64_t(1) << 24 | uint64_t(1) << 32);
    test(true);
    w.reg(PRIM, kSprite | 1 << 4 | 1 << 6 | 1 << 8);
    for (int i = 0; i < 400; ++i) {
      double x = below(620), y = 100 + below(110), size = 6 + below(18);
      w.reg(UV, Writer::uv(0, 0));
      w.reg(XYZ2, Writer::xyz(x, y, 20000));
      w.reg(UV, Writer::uv(32, 32));
      w.reg(XYZ2, Writer::xyz(x + size, y + size, 20000));
    }
    // Text: 4-bit glyphs, blended, no depth.
    texture(kFontBlock, 2, PSMT4, 7, false);
    test(false);
    w.reg(PRIM, kSprite | 1 << 4 | 1 << 6 | 1 << 8);
    for (int i = 0; i < 150; ++i) {
      double x = 16 + (i % 50) * 12, y = 8 + (i / 50) * 12;
      uint32_t u = (i * 8) % 128, v = (i / 16) * 8 % 64;
      w.reg(UV, Writer::uv(u, v));
      w.reg(XYZ2, Writer::xyz(x, y, 0));
      w.reg(UV, Writer::uv(u + 8, v + 8));
      w.reg(XYZ2, Writer::xyz(x + 8, y + 8, 0));
    }
  }
  w.reg(FINISH, 0);
  w.priv(PMODE, 1 | 1 << 5 | 0xFF << 8);
  w.priv(DISPFB1, uint64_t(0) | uint64_t(10) << 9 | uint64_t(PSMCT32) << 15);
  w.priv(DISPLAY1, uint64_t(639) << 32 | uint64_t(447) << 44);
  w.vblank();
}

// The race frame recorded once, as bytes.
const std::string& raceFrameStream() {
  static const std::string bytes = [] {
    std::string path = "/tmp/drav_gs_benchmark_" + std::to_string(::getpid()) + ".gsstream";
    {
      Gs recorded;
      GsRecorder rec(recorded, path);
      raceFrame(rec);
      if (!rec.close()) std::fprintf(stderr, "%s\n", rec.error().c_str());
    }
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return data;
  }();
  return bytes;
}

void RaceFrame(benchmark::State& state) {
  const std::string& stream = raceFrameStream();
  auto gs = std::make_unique<Gs>();
  gs->setThreads(int(state.range(0)));
  uint64_t primitives = 0;
  for (auto _ : state) {
    ReplayStats stats;
    std::string error;
    if (!replayStreamBytes(reinterpret_cast<const uint8_t*>(stream.data()), stream.size(), "race frame", *gs,
                           stats, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    gs->rasterizer().finish();
  }
  primitives = gs->primitivesDrawn();
  state.counters["Mpix/s"] = benchmark::Counter(double(gs->rasterizer().pixelsDrawn()) / 1e6, benchmark::Counter::kIsRate);
  state.counters["prims/frame"] = double(primitives) / double(state.iterations());
}

void DisplayReadout(benchmark::State& state) {
  const std::string& stream = raceFrameStream();
  Gs gs;
  ReplayStats stats;
  std::string error;
  if (!replayStreamBytes(reinterpret_cast<const uint8_t*>(stream.data()), stream.size(), "race frame", gs, stats,
                         error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  Picture picture;
  for (auto _ : state) {
    if (!readDisplay(gs, picture)) {
      state.SkipWithError("nothing displayed");
      break;
    }
    benchmark::DoNotOptimize(picture.pixels.data());
  }
}

bool raceFramePicture(Gs& gs, benchmark::State& state) {
  const std::string& stream = raceFrameStream();
  ReplayStats stats;
  std::string error;
  if (!replayStreamBytes(reinterpret_cast<const uint8_t*>(stream.data()), stream.size(), "race frame", gs, stats,
                         error)) {
    state.SkipWithError(error.c_str());
    return false;
  }
  return true;
}

void PngEncode(benchmark::State& state) {
  Gs gs;
  Picture picture;
  if (!raceFramePicture(gs, state) || !readDisplay(gs, picture)) return;
  PngEncoder encoder;
  std::size_t bytes = 0;
  for (auto _ : state) bytes = encoder.encode(picture).size();
  state.counters["file KB"] = double(bytes) / 1024.0;
}

// Pictures read from the PNG files of the folder DRAV_BENCH_FRAMES (every
// eighth, at most 60): a run's frames, as a frame writer gets them.
const std::vector<Picture>& benchFrames() {
  static const std::vector<Picture> frames = [] {
    std::vector<Picture> out;
    const char* dir = std::getenv("DRAV_BENCH_FRAMES");
    if (!dir) return out;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.path().extension() == ".png") names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    for (std::size_t i = 0; i < names.size() && out.size() < 60; i += 8) {
      Picture p;
      std::string error;
      if (readPng(names[i], p, error)) out.push_back(std::move(p));
    }
    return out;
  }();
  return frames;
}

// PngEncode's picture, or the folder's frames, by our encoder (0) and
// libdeflate's fastest level (1): MB/s of pixels (3 bytes each) and the
// mean file size.
void PngCompressors(benchmark::State& state) {
  std::vector<Picture> pictures;
  if (state.range(1)) {
    pictures = benchFrames();
    if (pictures.empty()) {
      state.SkipWithError("DRAV_BENCH_FRAMES names no folder of PNG files");
      return;
    }
  } else {
    Gs gs;
    Picture picture;
    if (!raceFramePicture(gs, state) || !readDisplay(gs, picture)) return;
    pictures.push_back(std::move(picture));
  }
  PngEncoder encoder(state.range(0) ? PngEncoder::Compressor::libdeflateFastest : PngEncoder::Compressor::fast);
  std::size_t bytes = 0, raw = 0;
  for (auto _ : state)
    for (const Picture& p : pictures) {
      bytes += encoder.encode(p).size();
      raw += p.pixels.size() * 3;
    }
  state.SetBytesProcessed(int64_t(raw));
  state.counters["file KB"] = double(bytes) / 1024.0 / double(state.iterations() * pictures.size());
  state.SetLabel(state.range(0) ? "libdeflate level 1" : "ours");
}

void FrameWrite(benchmark::State& state) {
  Gs gs;
  gs.setThreads(int(state.range(1)));
  if (!raceFramePicture(gs, state)) return;
  char folder[] = "/tmp/drav_frame_write_XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("cannot make a temporary folder");
    return;
  }
  std::string error;
  {
    FrameWriter writer(int(state.range(0)));
    int frame = 0;
    for (auto _ : state) {
      char name[32];
      std::snprintf(name, sizeof name, "/frame%02d.png", frame++ % 32);
      if (!writer.writeDisplay(folder + std::string(name), gs, false, error)) break;
    }
    if (!writer.finish(error)) state.SkipWithError(error.c_str());
  }
  for (int i = 0; i < 32; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame%02d.png", i);
    std::remove((folder + std::string(name)).c_str());
  }
  rmdir(folder);
}

// 1, 2, 4 and 8 threads, and all the machine has; wall time, and the CPU
// time of every thread.
void threadCounts(benchmark::internal::Benchmark* b) {
  int all = int(std::thread::hardware_concurrency());
  for (int n : {1, 2, 4, 8}) b->Arg(n);
  if (all > 8) b->Arg(all);
  b->MeasureProcessCPUTime()->UseRealTime();
}

BENCHMARK(FlatTriangles)->Apply(threadCounts);
BENCHMARK(TexturedBlended)->Apply(threadCounts);
BENCHMARK(SmallTriangles)->Apply(threadCounts);
BENCHMARK(PerspectiveBilinear)->Apply(threadCounts);
BENCHMARK(RaceFrame)->Apply(threadCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(DisplayReadout)->Unit(benchmark::kMillisecond);
BENCHMARK(PngEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(PngCompressors)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(FrameWrite)->ArgsProduct({{1, 2, 4, 6, 0}, {1, 4}})->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gs

BENCHMARK_MAIN();
