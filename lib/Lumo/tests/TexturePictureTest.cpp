// Pictures drawn with bound textures on the program's window: a palette
// checkerboard over the whole screen, a crop of the strip, an animated
// texture's frame, a render target, a texture area too small for a frame's
// textures, and a texture read through the swappable-textures file. Each
// frame is read back from GS memory through a local-to-host transfer, written
// as a PNG (in the test's temporary directory) and compared exactly with the
// picture its texels give.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "console/ee/tests/TestPictures.h"
#include "console/gs/Display.h"
#include "console/gs/Gs.h"
#include "console/gs/Screen.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/QzFiles.h"
#include "lib/Lumo/QzIn.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/Window.h"
#include "lib/platform/tests/PlatformFixture.h"
#include "tools/scenebuild/TextureImages.h"
#include "tools/scenebuild/TextureWriter.h"
#include "tools/testsupport/FrameRunner.h"
#include "tools/testsupport/PictureCompare.h"

namespace {

using scenebuild::ImageDesc;

constexpr int kWidth = 640, kHeight = 448;
constexpr uint32_t kBackground = 0x403020;  // 0xBBGGRR
// GS registers of context 0; context 1's are one higher.
constexpr uint8_t PRIM = 0x00, RGBAQ = 0x01, UV = 0x03, XYZ2 = 0x05, TEX1_1 = 0x14, PRMODECONT = 0x1A;
constexpr uint8_t BITBLTBUF = 0x50, TRXPOS = 0x51, TRXREG = 0x52, TRXDIR = 0x53;

class TexturePictures : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    frameGlobals = FrameGlobals();
    quiet_ = std::make_unique<ee::ConsoleCapture>();
    BaseDescriptor::clearAll(true);
    Qz::removeAllMemoryFiles();
    lumotest::Display display;
    display.attachWindow = true;
    runner_ = std::make_unique<lumotest::FrameRunner>(display);
  }
  void TearDown() override {
    runner_.reset();
    BaseDescriptor::clearAll(true);
    Qz::removeAllMemoryFiles();
    ImageTexture::swapBuffer = nullptr;
    ImageTexture::swapBufferSize = 0;
    frameGlobals = FrameGlobals();
    PlatformTest::TearDown();
  }

  // Loads a file of the builder as the game loads its QZ files.
  void load(const scenebuild::SceneFile& file) {
    bytes_ = file.bytes();
    Qz::addMemoryFile("pictures.qz", bytes_.data(), bytes_.size());
    QzIn in;
    in.open("pictures.qz");
    BaseDescriptor::reserveAll();
    in.load();
    ASSERT_FALSE(in.failed()) << in.error();
    QzIn::initAll();
  }

  Lumo::RenderState& rs() { return runner_->renderState(); }

  // Two frames of the same drawing over a cleared screen (the window shows
  // each buffer in turn), then the displayed picture.
  gs::Picture show(const std::function<void(Lumo::RenderState&)>& draw) {
    for (int f = 0; f < 2; ++f) {
      EXPECT_TRUE(runner_->frame([&](Lumo::RenderState& r) {
        Lumo::Viewport vp;
        vp.set(0.0f, 0.0f, 1.0f, 1.0f);
        vp.clearColor[0] = float(kBackground & 0xFF) / 255.0f;
        vp.clearColor[1] = float(kBackground >> 8 & 0xFF) / 255.0f;
        vp.clearColor[2] = float(kBackground >> 16 & 0xFF) / 255.0f;
        vp.clearColor[3] = 1.0f;
        vp.apply(r, 1, 1, 0);
        draw(r);
      })) << runner_->fault();
    }
    return readBack(uint32_t(rs().window->displayPage));
  }

  // The frame buffer at a page, read back through a local-to-host transfer.
  static gs::Picture readBack(uint32_t page) {
    gs::Gs& g = gs::consoleGs();
    g.writeRegister(BITBLTBUF, uint64_t(page * 32) | uint64_t(kWidth / 64) << 16);
    g.writeRegister(TRXPOS, 0);
    g.writeRegister(TRXREG, uint64_t(kWidth) | uint64_t(kHeight) << 32);
    g.writeRegister(TRXDIR, 1);
    std::vector<uint64_t> words(std::size_t(kWidth) * kHeight / 2);
    EXPECT_EQ(g.readImage(words.data(), words.size()), words.size());
    gs::Picture p;
    p.width = kWidth;
    p.height = kHeight;
    p.pixels.resize(std::size_t(kWidth) * kHeight);
    for (std::size_t k = 0; k < p.pixels.size(); ++k)
      p.pixels[k] = uint32_t(words[k / 2] >> (32 * (k & 1))) | 0xFF000000u;
    return p;
  }

  std::string path(const std::string& name) const {
    return testpictures::path("texture-" + name + ".png");
  }
  // Writes the picture and compares it exactly.
  void check(const std::string& name, const gs::Picture& shown, const std::function<uint32_t(int, int)>& expected) {
    gs::Picture want;
    want.width = kWidth;
    want.height = kHeight;
    want.pixels.resize(std::size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        want.pixels[std::size_t(y) * kWidth + x] = (expected(x, y) & 0xFFFFFF) | 0xFF000000u;
    std::string error;
    EXPECT_TRUE(gs::writePng(path(name), shown, error)) << error;
    lumotest::PictureDiff d = lumotest::comparePictures(shown, want, 0);
    if (!d.matches()) {
      lumotest::writeDiffPng(path(name + "-diff"), shown, want, 0, error);
      ADD_FAILURE() << name << ": " << d.describe(shown, want) << "; see " << path(name);
    }
  }

  std::unique_ptr<ee::ConsoleCapture> quiet_;
  std::unique_ptr<lumotest::FrameRunner> runner_;
  std::vector<uint8_t> bytes_;
};

// A hand-built A+D block: a sprite over the pixels (x0, y0)-(x1, y1) of the
// screen showing texels (u0, v0)-(u1, v1) of the current context's texture,
// with nearest sampling when asked. The GS takes texture coordinates at the
// pixels' corners: a sixteenth of a texel more keeps nearest sampling off the
// texel edges, half a texel more puts linear sampling on the texel centres.
void sprite(Lumo::RenderState& rs, int x0, int y0, int x1, int y1, int u0, int v0, int u1, int v1,
            bool nearest = true) {
  const Lumo::Window& w = *rs.window;
  int c = rs.currentContext;
  rs.setDepthTest(0);
  auto xy = [&](int x, int y) {
    return uint64_t((w.offsetX + x) * 16) | uint64_t((w.offsetY + y) * 16) << 16;
  };
  int bias = nearest ? 1 : 8;
  auto uv = [&](int u, int v) { return uint64_t(u * 16 + bias) | uint64_t(v * 16 + bias) << 16; };
  std::vector<Lumo::GsWrite> writes;
  if (nearest) writes.push_back({uint8_t(TEX1_1 + c), 0});
  const Lumo::GsWrite draw[] = {
      {PRMODECONT, 1},
      {PRIM, 6 | 1 << 4 | 1 << 8 | uint64_t(c) << 9},  // sprite, TME, FST, CTXT
      {RGBAQ, 0x80808080ull | uint64_t(0x3F800000) << 32},
      {UV, uv(u0, v0)},
      {XYZ2, xy(x0, y0)},
      {UV, uv(u1, v1)},
      {XYZ2, xy(x1, y1)},
  };
  writes.insert(writes.end(), std::begin(draw), std::end(draw));
  rs.appendRegisters(writes.data(), uint32_t(writes.size()));
}

// An untextured sprite of one colour (0xBBGGRR) over (x0, y0)-(x1, y1) of the
// current render target.
void fill(Lumo::RenderState& rs, int x0, int y0, int x1, int y1, uint32_t rgb) {
  const Lumo::Window& w = *rs.window;
  rs.setDepthTest(0);
  auto xy = [&](int x, int y) {
    return uint64_t((w.offsetX + x) * 16) | uint64_t((w.offsetY + y) * 16) << 16;
  };
  rs.appendRegisters({{PRMODECONT, 1},
                      {PRIM, 6 | uint64_t(rs.currentContext) << 9},
                      {RGBAQ, rgb | 0x80000000ull | uint64_t(0x3F800000) << 32},
                      {XYZ2, xy(x0, y0)},
                      {XYZ2, xy(x1, y1)}});
}

// The colour of a texel of an image as drawn (alpha aside).
uint32_t texel(const ImageDesc& image, int u, int v) {
  uint32_t p = image.pixels[std::size_t(v) * image.width + u];
  return image.palette.empty() ? p : image.palette[p];
}

bool inside(int x, int y, int x0, int y0, int size) { return x >= x0 && y >= y0 && x < x0 + size && y < y0 + size; }

TEST_F(TexturePictures, ACheckerboardOverTheWholeScreenInItsContext) {
  scenebuild::SceneFile file;
  scenebuild::addImageTexture(file, scenebuild::checkerImage());
  load(file);
  ImageTexture* checker = Base<ImageTexture>::find("checker");
  ASSERT_NE(checker, nullptr);
  gs::Picture shown = show([&](Lumo::RenderState& r) {
    r.textureContextMode = 3;
    checker->bind(r);
    ASSERT_EQ(r.currentContext, 1);
    sprite(r, 0, 0, kWidth, kHeight, 0, 0, 64, 64);  // 10 x 7 pixels a texel
  });
  ImageDesc want = scenebuild::checkerImage();
  check("checker", shown, [&](int x, int y) { return texel(want, x / 10, y / 7); });
}

TEST_F(TexturePictures, ACropShowsOnlyItsSquareAndAnAnimationItsFrame) {
  scenebuild::SceneFile file;
  scenebuild::textureScene(file);
  std::vector<ImageDesc> frames;
  for (uint32_t k = 0; k < 4; ++k) {
    frames.push_back(scenebuild::patternImage("frame" + std::to_string(k), 0x300000u * (k + 1) | 0x40 * k));
    scenebuild::addImageTexture(file, frames.back());
  }
  load(file);
  CropImageTexture* crop = Base<CropImageTexture>::find("strip(CROP: U64_V0_W32_H32)");
  ASSERT_NE(crop, nullptr);
  // The strip's whole width through the crop: its region holds u to the
  // square at 64 to 95, the third from the left.
  gs::Picture shown = show([&](Lumo::RenderState& r) {
    r.textureContextMode = 0;
    crop->bind(r);
    sprite(r, 0, 0, kWidth, kHeight, 0, 0, 128, 32);
  });
  check("crop", shown, [](int, int) { return scenebuild::kStripColours[2]; });

  AnimatedTexture* blink = Base<AnimatedTexture>::find("blink");
  ASSERT_NE(blink, nullptr);
  for (int k = 0; k < 4; ++k) blink->addFrame(Base<ImageTexture>::find(("frame" + std::to_string(k)).c_str()));
  struct Case {
    float time;
    int frame;
  } cases[] = {{1.25f, 0}, {0.35f, 3}};
  for (const Case& c : cases) {
    shown = show([&](Lumo::RenderState& r) {
      frameGlobals.time = c.time;
      r.textureContextMode = 1;
      blink->bind(r);
      sprite(r, 100, 100, 164, 164, 0, 0, 64, 64);
    });
    check("animated-" + std::to_string(c.frame), shown, [&](int x, int y) {
      return inside(x, y, 100, 100, 64) ? texel(frames[c.frame], x - 100, y - 100) : kBackground;
    });
  }
}

TEST_F(TexturePictures, ARenderTargetShowsWhatWasDrawnIntoIt) {
  const uint32_t quarters[4] = {0x2020E0, 0x20C020, 0xE04020, 0x20E0E0};
  auto* target = new ImageTexture();  // a texture made at run time
  target->setName("target");
  target->format = ImageTexture::RGBA_8888;
  target->setImage(0, 128, 128, nullptr, 0);
  target->setRepeat(false, false);
  auto drawTarget = [&](Lumo::RenderState& r) {
    target->beginRenderTarget(r);
    for (int k = 0; k < 4; ++k) fill(r, 64 * (k & 1), 64 * (k >> 1), 64 * (k & 1) + 64, 64 * (k >> 1) + 64, quarters[k]);
    target->endRenderTarget(r);
  };
  auto expected = [&](int x0, int y0) {
    return [&, x0, y0](int x, int y) {
      if (!inside(x, y, x0, y0, 128)) return kBackground;
      return quarters[((x - x0) >= 64 ? 1 : 0) + ((y - y0) >= 64 ? 2 : 0)];
    };
  };
  // End makes it the texture of the current context.
  gs::Picture shown = show([&](Lumo::RenderState& r) {
    drawTarget(r);
    sprite(r, 200, 100, 328, 228, 0, 0, 128, 128, false);
  });
  check("target", shown, expected(200, 100));
  EXPECT_EQ(target->gsBlock->size, 128u * 128 / 64 + 32);
  // Bound later like any texture, it shows the same.
  shown = show([&](Lumo::RenderState& r) {
    r.textureContextMode = 1;
    target->bind(r);
    sprite(r, 400, 200, 528, 328, 0, 0, 128, 128, false);
  });
  check("target-bound", shown, expected(400, 200));
  delete target;
}

TEST_F(TexturePictures, ATextureAreaTooSmallForAFrameStillGivesEveryDrawItsTexture) {
  scenebuild::SceneFile file;
  std::vector<ImageDesc> images;
  for (uint32_t k = 0; k < 4; ++k) {
    images.push_back(scenebuild::patternImage("p" + std::to_string(k), 0x204060u + 0x401000u * k));
    scenebuild::addImageTexture(file, images.back());
  }
  load(file);
  // Room for one 64 x 64 texture (64 blocks) at a time.
  uint32_t start = uint32_t(rs().window->firstFreePage) * 32;
  Texture::memoryManager().reset(start, start + 100);
  gs::Picture shown = show([&](Lumo::RenderState& r) {
    for (int k = 0; k < 4; ++k) {
      r.textureContextMode = k & 1;
      Base<ImageTexture>::find(images[k].name.c_str())->bind(r);
      EXPECT_EQ(Texture::memoryManager().check(), nullptr);
      sprite(r, 80 * k + 40, 60, 80 * k + 104, 124, 0, 0, 64, 64);
    }
  });
  check("small-area", shown, [&](int x, int y) {
    for (int k = 0; k < 4; ++k)
      if (inside(x, y, 80 * k + 40, 60, 64)) return texel(images[k], x - 80 * k - 40, y - 60);
    return kBackground;
  });
  int resident = 0;
  for (const ImageDesc& image : images) resident += Base<ImageTexture>::find(image.name.c_str())->isResident();
  EXPECT_EQ(resident, 1);
}

TEST_F(TexturePictures, ASwappableTextureDrawsAsTheSameTextureStoredInTheFile) {
  ImageDesc stored = scenebuild::checkerImage();
  ImageDesc swapped = stored;
  swapped.name = "swapped";
  scenebuild::SceneFile file;
  scenebuild::SwapFile swap;
  scenebuild::addImageTexture(file, stored);
  scenebuild::addImageTexture(file, swapped, &swap);
  std::vector<uint8_t> swapBytes = swap.bytes();
  tree.write("data/textures.lms", std::string(swapBytes.begin(), swapBytes.end()));
  // The header pass before the files that refer to the buffer, the data pass
  // before the first bind.
  ImageTexture::loadSwappable("host0:textures.lms", 1);
  load(file);
  ImageTexture::loadSwappable("host0:textures.lms", 0);
  ImageTexture* fromFile = Base<ImageTexture>::find("checker");
  ImageTexture* fromSwap = Base<ImageTexture>::find("swapped");
  ASSERT_TRUE(fromFile && fromSwap);
  EXPECT_EQ(fromSwap->image[0].swappable, 1);
  gs::Picture pictures[2];
  ImageTexture* textures[2] = {fromFile, fromSwap};
  for (int k = 0; k < 2; ++k)
    pictures[k] = show([&](Lumo::RenderState& r) {
      textures[k]->bind(r);
      sprite(r, 0, 0, kWidth, kHeight, 0, 0, 64, 64);
    });
  check("swapped", pictures[1], [&](int x, int y) { return texel(stored, x / 10, y / 7); });
  EXPECT_TRUE(lumotest::comparePictures(pictures[1], pictures[0], 0).matches());
}

}  // namespace
