// The VU1 program on resident batches: each run restores the batch in the
// input buffer and starts the entry; kicks are counted, the GIF and GS are
// left out. Items are vertices.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "console/ee/BenchmarkMain.h"
#include "console/vu/VectorUnit.h"
#include "lib/Lumo/PainterVU1Data.h"
#include "lib/Lumo/Vu1Program.h"
#include "lib/Lumo/tests/Vu1Harness.h"
#include "lib/platform/Packet.h"

namespace {

namespace Vu1 = Lumo::Vu1;

// Times the VU1 program's entries on batches captured once as images of the input buffer. setUp
// fills VU1 data memory with viewport, matrix, templates and lights before an image is made, and
// residentBatch and immediateBatch each return one whole buffer as bytes. A benchmark keeps its
// image in a static, so repeated calls reuse it, and hands it to runEntry, which copies it in and
// starts the entry once per iteration. The hook that setUp installs adds to the shared kicks
// counter, which runEntry clears first and reports per batch.
uint64_t kicks = 0;
void countKick(uint32_t) { ++kicks; }

using vu1test::sendPacket;
using vu1test::vu1Memory;
void setF(uint32_t address, float x, float y, float z, float w) { vu1test::setFloats(address, x, y, z, w); }
void setI(uint32_t address, int32_t x, int32_t y, int32_t z, int32_t w) { vu1test::setInts(address, x, y, z, w); }
uint8_t* mem(uint32_t address) { return vu1Memory(address); }

// The program uploaded, the VIF set up, constants as a frame and a lit draw leave them.
void setUp() {
  // Both image builders call setUp; the flag keeps later calls from resetting VU1 and loading the
  // program again.
  static bool done = false;
  if (done) return;
  done = true;
  vu1test::setUpVu1();
  // Depth runs backwards: z/w of -1 becomes 67108864 + 67108864 = 134217728 and z/w of 1 becomes
  // 0, so nearer points get larger values.
  setF(Vu1::kViewportScale, 5120, -3584, -67108864.0f, 0);
  setF(Vu1::kViewportOffset, 32768, 32768, 67108864.0f, 0);
  // Near plane 1 and far plane 1000, with w = z: z = 1 gives (1001 - 2000) / 999 = -1, which is
  // -w, and z = 1000 gives 999000 / 999 = 1000, which is w.
  float a = 1001.0f / 999.0f, b = -2000.0f / 999.0f;
  const float m[16] = {1, 0, 0, 0, 0, 1.43f, 0, 0, 0, 0, a, 1, 0, 0, b, 0};
  std::memcpy(mem(Vu1::kMatrix), m, 64);
  setI(Vu1::kTemplateStrip, 0, int32_t(0x30000000 | 1u << 14 | 12u << 15), 0x412, 0);
  setI(Vu1::kTemplateFan, 0, int32_t(0x30000000 | 1u << 14 | 13u << 15), 0x412, 128);
  setF(Vu1::kFog, 255, 0.255f, 0, 1000);
  setI(Vu1::kDispatch, Vu1::kTransform, 0, 0, 0);
  // Lighting: three directional lights, two point lights, k = 4.
  setI(Vu1::kConstants, 3, 2, 4, 128);
  for (uint32_t q = 11; q <= 37; ++q) setF(q, 0.3f, -0.5f, 0.4f, 0.0f);
  // Overwrites 28 to 35 of the fill above with two identity matrices, so it must come after it; 28
  // % 4 is 0, which gives (1, 0, 0, 0).
  for (uint32_t q = 28; q <= 35; ++q) setF(q, q % 4 == 0 ? 1.0f : 0.0f, q % 4 == 1 ? 1.0f : 0.0f, q % 4 == 2 ? 1.0f : 0.0f, q % 4 == 3 ? 1.0f : 0.0f);
  setF(38, 10, 20, 50, 1);
  setF(39, -10, 5, 80, 1);
  setF(42, 40, 30, 20, 200);
  setF(43, 20, 30, 40, 100);
  Vu1::setKickHook(countKick);
}

// A resident batch of 104 vertices: four strips of 26 on a visible wave;
// `behind` strips have one vertex behind the near plane (three triangles each).
std::vector<uint8_t> residentBatch(bool normals, int behind) {
  setUp();
  PainterVU1Data builder(normals ? PainterVU1Data::kNormals : PainterVU1Data::kColours, 1);
  for (int s = 0; s < 4; ++s) {
    std::vector<int16_t> positions, st, n;
    std::vector<uint8_t> colours;
    for (int i = 0; i < 26; ++i) {
      int16_t z = int16_t(200 + 10 * s + (i % 3));
      if (s < behind && i == 12) z = -20;
      positions.insert(positions.end(), {int16_t(-120 + 10 * i), int16_t(i % 2 ? 30 * s : 30 * s + 25), z});
      st.insert(st.end(), {int16_t(160 * i), int16_t(i % 2 ? 0 : 4096)});
      colours.insert(colours.end(), {uint8_t(9 * i), 128, uint8_t(255 - 9 * i), 128});
      n.insert(n.end(), {int16_t(1000 * i), int16_t(-20000), int16_t(-20000 + 500 * s)});
    }
    PainterVU1Data::Strip strip;
    strip.count = 26;
    strip.positions = positions.data();
    strip.colours = colours.data();
    strip.normals = n.data();
    strip.st[0] = st.data();
    builder.addStrip(strip);
  }
  builder.closeBatch();
  const DrawDataEntry& e = builder.entries()[0];
  // Read before the packet goes out: VIF1 unpacks the batch to this address, and the register may
  // point to the other buffer afterwards.
  uint32_t top = vif::vif(1).tops();
  Psx2::Packet p(8, 1, "benchmark batch");
  p.ref(e.address, e.qwc);
  sendPacket(p);
  std::vector<uint8_t> image(mem(top), mem(top + Vu1::kBufferQwords));
  return image;
}

// An immediate-mode stream of 56 positions in one strip, one colour and one coordinate.
std::vector<uint8_t> immediateBatch() {
  setUp();
  // The stream starts at quadword 13 + 4 * 56 = 237: the colour, the coordinate, then the
  // positions at 239 to 294, inside the 431 of a buffer.
  const int v = 56, slots = 13 + 4 * v;
  std::vector<uint8_t> image(16 * Vu1::kBufferQwords, 0);
  auto put = [&](int q, const void* data) { std::memcpy(image.data() + 16 * q, data, 16); };
  const int32_t header[4] = {1, 13, slots, 1}, run[4] = {v, 0, 0, 0}, colour[4] = {10, 20, 30, 128};
  put(0, header);
  put(1, run);
  put(slots, colour);
  const float st[4] = {0.5f, 0.5f, 0, std::bit_cast<float>(258)};
  put(slots + 1, st);
  for (int i = 0; i < v; ++i) {
    const float p[4] = {float(-100 + 4 * i), float(i % 2 ? 20 : -20), float(150 + i), std::bit_cast<float>(257)};
    put(slots + 2 + i, p);
  }
  return image;
}

void runEntry(benchmark::State& state, const std::vector<uint8_t>& image, uint32_t entry, int vertices) {
  kicks = 0;
  setI(Vu1::kCounters, 0, 0, 0, 0);
  for (auto _ : state) {
    // The program writes output into its input buffer, so the image has to be copied in again
    // before each start; the copy is part of the measured time.
    std::memcpy(mem(Vu1::kBufferA), image.data(), image.size());
    vu::unit(1).start(entry, Vu1::kBufferA, 0);
    benchmark::ClobberMemory();
  }
  // The y lane counts triangles handed to the clipper. It adds up over the whole loop, so like
  // kicks it is divided by the iterations.
  int32_t handed;
  std::memcpy(&handed, mem(Vu1::kCounters) + 4, 4);
  double batches = double(state.iterations());
  state.SetItemsProcessed(int64_t(state.iterations()) * vertices);
  state.counters["kicks/batch"] = double(kicks) / batches;
  state.counters["clipped/batch"] = double(handed) / batches;
}

void BM_PlainPath(benchmark::State& state) {
  static std::vector<uint8_t> image = residentBatch(false, 0);
  runEntry(state, image, Vu1::kDispatcher, 104);
}
BENCHMARK(BM_PlainPath);

void BM_ClipPath(benchmark::State& state) {
  // 9 of the 96 triangles cross the near plane.
  static std::vector<uint8_t> image = residentBatch(false, 3);
  runEntry(state, image, Vu1::kDispatcher, 104);
}
BENCHMARK(BM_ClipPath);

void BM_PointLightsThenLighting(benchmark::State& state) {
  static std::vector<uint8_t> image = residentBatch(true, 0);
  runEntry(state, image, Vu1::kPointLit, 104);
}
BENCHMARK(BM_PointLightsThenLighting);

void BM_DirectionalLighting(benchmark::State& state) {
  static std::vector<uint8_t> image = residentBatch(true, 0);
  runEntry(state, image, Vu1::kLit, 104);
}
BENCHMARK(BM_DirectionalLighting);

void BM_ImmediateStream(benchmark::State& state) {
  static std::vector<uint8_t> image = immediateBatch();
  runEntry(state, image, Vu1::kImmediate, 56);
}
BENCHMARK(BM_ImmediateStream);

}  // namespace

int main(int argc, char** argv) { return ee::runGuestBenchmarks(argc, argv); }
