// Text cost on the CPU side: lines of the builder's HUD font written into the
// frame's packet, with and without a shadow, and screen texts of several
// lines with a background box, per glyph.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "console/ee/BenchmarkMain.h"
#include "console/ee/Console.h"
#include "lib/Lumo/Font.h"
#include "lib/Lumo/QzFiles.h"
#include "lib/Lumo/QzIn.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Text2D.h"
#include "lib/Lumo/Texture.h"
#include "lib/platform/Packet.h"
#include "tools/scenebuild/FontWriter.h"
#include "tools/testsupport/FrameRunner.h"

namespace {

constexpr int kLines = 20;
const std::string kLine = "LAP 1/3  BEST 1:23.456  POS 2/8  SPEED 187";

// Loads the HUD scene from memory and opens a display for the benchmarks. The capture is declared
// first and so destroyed last, which keeps the console quiet through loading and teardown.
struct Setup {
  std::unique_ptr<ee::ConsoleCapture> quiet = std::make_unique<ee::ConsoleCapture>();
  std::vector<uint8_t> bytes;
  std::unique_ptr<lumotest::FrameRunner> runner;
  Font* font = nullptr;
  Setup() {
    scenebuild::SceneFile file;
    scenebuild::hudScene(file);
    bytes = file.bytes();
    Qz::addMemoryFile("hud.qz", bytes.data(), bytes.size());
    QzIn in;
    in.open("hud.qz");
    // Loading follows a fixed order: open, reserve for all classes, load, then initialise.
    BaseDescriptor::reserveAll();
    in.load();
    QzIn::initAll();
    lumotest::Display display;
    display.attachWindow = true;
    runner = std::make_unique<lumotest::FrameRunner>(display);
    font = Font::findClosestMatch(scenebuild::kHudFont, scenebuild::kHudFontSize);
    // The font's texture is bound in a frame of its own, outside the timed loops.
    runner->frame([&](Lumo::RenderState& rs) { font->texture->bind(rs); });
  }
  ~Setup() {
    // The runner goes first, then the loaded objects, and the memory file before its bytes are
    // freed.
    runner.reset();
    BaseDescriptor::clearAll(true);
    Qz::removeMemoryFile("hud.qz");
  }
  Lumo::RenderState& rs() { return runner->renderState(); }
};

// Spaces are not counted. The sample line has 32 glyphs, so 20 lines make 640 items per iteration;
// a shadow does not raise the count.
int glyphsOf(const std::string& s) {
  int n = 0;
  for (char c : s) n += c != ' ' ? 1 : 0;
  return n;
}

// Arg: shadow off or on.
void DrawTextLines(benchmark::State& state) {
  Setup s;
  TextColorTable style;
  style.shadow = int32_t(state.range(0));
  Lumo::RenderState& rs = s.rs();
  const auto* text = reinterpret_cast<const unsigned char*>(kLine.data());
  for (auto _ : state) {
    // Starting the packet over in each iteration keeps it from growing with the number of
    // iterations.
    rs.currentPacket->reset();
    rs.beginFrame();
    // The lines step down from y = 420 to 420 - 20 * 19 = 40.
    for (int i = 0; i < kLines; ++i)
      s.font->drawText(rs, text, int(kLine.size()), style, nullptr, 20.0f, float(420 - 20 * i));
    benchmark::DoNotOptimize(rs.currentPacket->cursor());
  }
  state.SetItemsProcessed(state.iterations() * kLines * glyphsOf(kLine));
}
BENCHMARK(DrawTextLines)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A screen text of 20 lines written, cut, measured, boxed and drawn.
void ScreenTextWithBox(benchmark::State& state) {
  Setup s;
  // Declared after the setup, so it is destroyed before the setup clears the loaded objects.
  Text2D text(scenebuild::kHudFont, scenebuild::kHudFontSize);
  text.setBackground(1);
  text.setShadow(1);
  Lumo::RenderState& rs = s.rs();
  for (auto _ : state) {
    rs.currentPacket->reset();
    rs.beginFrame();
    // drawAll clears the text, so it has to be written anew each time.
    for (int i = 0; i < kLines; ++i) text << kLine << '\n';
    Text2D::drawAll(rs);
    benchmark::DoNotOptimize(rs.currentPacket->cursor());
  }
  state.SetItemsProcessed(state.iterations() * kLines * glyphsOf(kLine));
}
BENCHMARK(ScreenTextWithBox)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return ee::runGuestBenchmarks(argc, argv); }
