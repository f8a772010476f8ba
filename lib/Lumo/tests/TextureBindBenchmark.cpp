// Binding cost: a frame of 2,000 binds of resident textures alternating
// between the two contexts, and the upload of a 256 x 256 PSMT8 texture
// (appended only, and through DMA, VIF1 and GIF into GS memory).
#include <benchmark/benchmark.h>

#include <memory>
#include <new>
#include <vector>

#include "console/dma/Channel.h"
#include "console/ee/BenchmarkMain.h"
#include "console/ee/Console.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/platform/Packet.h"
#include "tools/testsupport/FrameRunner.h"

namespace {

constexpr int kBindsPerFrame = 2000;

ImageTexture* texture(int format, int size) {
  auto* t = new ImageTexture();
  t->format = format;
  std::size_t bytes = std::size_t(size) * size * (format == ImageTexture::CLUT_8 ? 1 : 4);
  auto* data = static_cast<uint8_t*>(::operator new[](bytes, std::align_val_t(128)));
  for (std::size_t k = 0; k < bytes; ++k) data[k] = uint8_t(k * 13);
  t->setImage(0, size, size, data, 0);
  t->nPsxImages = 1;
  if (format == ImageTexture::CLUT_8) {
    t->clut = new CLUT();
    for (uint32_t k = 0; k < 256; ++k) t->clut->rgba.append(0x80000000u | k);
  }
  t->init();
  return t;
}

struct Setup {
  std::unique_ptr<ee::ConsoleCapture> quiet = std::make_unique<ee::ConsoleCapture>();
  lumotest::FrameRunner runner;
  Setup() { Texture::memoryManager().reset(0x1000, 0x4000); }
  Lumo::RenderState& rs() { return runner.renderState(); }
};

// `count` 32 x 32 textures, all resident, bound in turn with mode 1: each
// bind goes to the other context. With two textures they stay bound one in
// each context and a bind is a TEX0 write and a context switch; with more
// every bind takes the full path of a resident texture.
void BindResidentAlternating(benchmark::State& state) {
  Setup s;
  int count = int(state.range(0));
  std::vector<ImageTexture*> textures;
  for (int k = 0; k < count; ++k) textures.push_back(texture(ImageTexture::RGBA_8888, 32));
  s.runner.frame([&](Lumo::RenderState& rs) {
    for (ImageTexture* t : textures) t->bind(rs);
  });
  Lumo::RenderState& rs = s.rs();
  for (auto _ : state) {
    rs.currentPacket->reset();
    rs.beginFrame();
    rs.textureContextMode = 1;
    for (int k = 0; k < kBindsPerFrame; ++k) textures[k % count]->bind(rs);
    benchmark::DoNotOptimize(rs.currentPacket->cursor());
  }
  state.SetItemsProcessed(state.iterations() * kBindsPerFrame);
  for (ImageTexture* t : textures) delete t;
}
BENCHMARK(BindResidentAlternating)->Arg(2)->Arg(50)->Unit(benchmark::kMicrosecond);

// A 256 x 256 PSMT8 texture that is not resident: its bind allocates and
// appends the upload (pixels by reference) and the colour table.
void UploadPsmt8Appended(benchmark::State& state) {
  Setup s;
  ImageTexture* t = texture(ImageTexture::CLUT_8, 256);
  Lumo::RenderState& rs = s.rs();
  for (auto _ : state) {
    Texture::memoryManager().reset(0x1000, 0x4000);
    rs.currentPacket->reset();
    rs.beginFrame();
    t->bind(rs);
    benchmark::DoNotOptimize(rs.currentPacket->cursor());
  }
  delete t->clut;
  delete t;
}
BENCHMARK(UploadPsmt8Appended)->Unit(benchmark::kMicrosecond);

// The same upload carried out: the frame's packet sent through DMA, VIF1 and
// GIF, the GS writing the 64 KB into its swizzled memory.
void UploadPsmt8IntoGsMemory(benchmark::State& state) {
  Setup s;
  ImageTexture* t = texture(ImageTexture::CLUT_8, 256);
  for (auto _ : state) {
    Texture::memoryManager().reset(0x1000, 0x4000);
    s.runner.frame([&](Lumo::RenderState& rs) { t->bind(rs); });
  }
  delete t->clut;
  delete t;
}
BENCHMARK(UploadPsmt8IntoGsMemory)->Unit(benchmark::kMicrosecond);

// The frame around it, without a texture: what the two above leave of it.
void EmptyFrame(benchmark::State& state) {
  Setup s;
  for (auto _ : state) s.runner.frame();
}
BENCHMARK(EmptyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return ee::runGuestBenchmarks(argc, argv); }
