// Shared by the overlay tests: a font file made in code, loaded as the game
// loads its files, a frame runner on the program's window, and the GS
// coordinates of text and screen points.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "lib/Lumo/Font.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/QzFiles.h"
#include "lib/Lumo/QzIn.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/Window.h"
#include "tools/scenebuild/FontWriter.h"
#include "tools/scenebuild/TextureWriter.h"
#include "tools/testsupport/FrameRunner.h"
#include "tools/testsupport/PacketReader.h"

namespace overlay_test {

constexpr uint8_t kRgbaq = 0x01, kUv = 0x03, kXyz2 = 0x05;

// Letters 32 to 127 of 8 x 14 texels, 1 right of the pen and 2 below the
// baseline, advancing 10 (B 12); byte c's image at (16 (c % 16), 16 (c / 16))
// of a 256 x 128 white texture "glyphs".
inline scenebuild::FontDesc testFont(const std::string& name = "test", int pointSize = 10) {
  scenebuild::FontDesc f;
  f.name = name;
  f.pointSize = pointSize;
  f.height = 20;
  f.letters.resize(256);
  for (int c = 32; c < 128; ++c) {
    scenebuild::LetterDesc& l = f.letters[c];
    l.width = 8;
    l.height = 14;
    l.xOffset = 1;
    l.yOffset = 2;
    l.advance = c == 'B' ? 12 : 10;
    l.u = 16 * (c % 16);
    l.v = 16 * (c / 16);
  }
  return f;
}

inline scenebuild::ImageDesc whiteImage(const std::string& name, int w, int h, bool transparent) {
  scenebuild::ImageDesc image;
  image.name = name;
  image.width = w;
  image.height = h;
  image.transparent = transparent;
  image.pixels.assign(std::size_t(w) * h, 0xFFFFFFFFu);
  return image;
}

// A font (and its texture, unless `texture` is false) in a file of its own.
inline scenebuild::SceneFile fontFile(scenebuild::FontDesc font, bool texture = true) {
  scenebuild::SceneFile file;
  if (texture) {
    int32_t image = scenebuild::addImageTexture(file, whiteImage("glyphs", 256, 128, true));
    font.texture = {file.classIndex("ImageTexture"), image};
  }
  scenebuild::addFont(file, font);
  return file;
}

class OverlayTest : public testing::Test {
 protected:
  void SetUp() override {
    frameGlobals = FrameGlobals();
    Font::specialCharactersTexture = nullptr;
    BaseDescriptor::clearAll(true);
    Qz::removeAllMemoryFiles();
    open(true, false);
  }
  void TearDown() override {
    runner_.reset();
    BaseDescriptor::clearAll(true);
    Qz::removeAllMemoryFiles();
    Font::specialCharactersTexture = nullptr;
    frameGlobals = FrameGlobals();
  }

  // The program's window in a standard and frame mode.
  void open(bool fullHeight, bool pal) {
    runner_.reset();
    lumotest::Display display;
    display.attachWindow = true;
    display.frameMode = fullHeight ? 1 : 0;
    display.pal = pal;
    ee::ConsoleCapture quiet;
    runner_ = std::make_unique<lumotest::FrameRunner>(display);
  }

  // Loads and initialises a file; the reader's fault ("" when none) and what
  // the console and the log received go to fault_ and log_.
  void load(const scenebuild::SceneFile& file, const std::string& name = "overlay.qz") {
    files_.push_back(std::make_unique<std::vector<uint8_t>>(file.bytes()));
    Qz::addMemoryFile(name.c_str(), files_.back()->data(), files_.back()->size());
    ee::ConsoleCapture capture;
    QzIn in;
    in.open(name.c_str());
    BaseDescriptor::reserveAll();
    in.load();
    fault_ = in.failed() ? std::string(in.error().c_str()) : "";
    QzIn::initAll();
    log_ = capture.out() + capture.err();
    // The textures' uploads go in a frame of their own, so that the frames
    // the tests read hold only what they draw.
    runner_->frame([](Lumo::RenderState& r) {
      for (ImageTexture* t : Base<ImageTexture>::instances) t->bind(r);
    });
  }

  Lumo::RenderState& rs() { return runner_->renderState(); }
  const Lumo::Window& window() { return *runner_->window(); }

  // One frame of drawing; what it sent.
  lumotest::PacketReader frame(const lumotest::FrameRunner::Draw& draw) {
    EXPECT_TRUE(runner_->frame(draw)) << runner_->fault();
    lumotest::PacketReader sent = runner_->readSent();
    EXPECT_EQ(sent.fault(), "");
    return sent;
  }

  // GS X and Y of a text point (y upwards from the window's bottom).
  int32_t textX(float x) { return int32_t(16.0f * float(window().offsetX) + x * 16.0f * float(window().xScale())); }
  int32_t textY(float y) {
    if (frameGlobals.palMode) y *= Font::kPalFactor;
    return int32_t(16.0f * float(window().bottomY) - y * 8.0f * float(window().yScale()));
  }

  std::unique_ptr<lumotest::FrameRunner> runner_;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> files_;
  std::string fault_, log_;
};

inline uint64_t xyz(int32_t x, int32_t y, uint32_t z) {
  return uint64_t(uint32_t(x) & 0xFFFF) | uint64_t(uint32_t(y) & 0xFFFF) << 16 | uint64_t(z) << 32;
}
inline uint64_t uv(int32_t u, int32_t v) { return uint64_t(u & 0x3FFF) | uint64_t(v & 0x3FFF) << 16; }

// The writes to RGBAQ, UV and XYZ2, in order.
inline std::vector<lumotest::GsRegisterWrite> vertexWrites(const lumotest::PacketReader& sent) {
  std::vector<lumotest::GsRegisterWrite> out;
  for (const lumotest::GsRegisterWrite& w : sent.writes())
    if (w.address == kRgbaq || w.address == kUv || w.address == kXyz2) out.push_back(w);
  return out;
}

}  // namespace overlay_test
