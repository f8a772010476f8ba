// The texture writers: GS layouts of the test images, levels that keep clear
// of each other in GS memory, the colour table's order and alpha scale, the
// refusals, files that come out the same on every build, and particle
// pictures whose clear edges carry their pieces' colours.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>

#include "console/gs/LocalMemory.h"
#include "console/gs/Transfer.h"
#include "tools/scenebuild/EffectsProps.h"
#include "tools/scenebuild/TextureImages.h"
#include "tools/scenebuild/TextureWriter.h"

namespace scenebuild {
namespace {

TEST(TextureWriter, LayoutsOfTheTestImages) {
  struct LevelCase {
    int32_t width, height, tbw, gsOffset, qwc;
  };
  struct Case {
    ImageDesc image;
    int32_t psm, gsSize;
    std::vector<LevelCase> levels;
  } cases[] = {
      {dotImage(), 0x00, 1, {{1, 1, 1, 0, 1}}},
      // A 64 x 16 level reaches block 23 of its page.
      {gradientImage(), 0x00, 256 + 64 + 24, {{256, 64, 4, 0, 4096}, {128, 32, 2, 256, 1024}, {64, 16, 1, 320, 256}}},
      {checkerImage(), 0x13, 16, {{64, 64, 2, 0, 256}}},
      {stripesImage(), 0x14, 2, {{32, 32, 2, 0, 32}}},
      {stripImage(), 0x00, 64, {{128, 32, 2, 0, 1024}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image.name);
    ImageLayout layout = layoutOf(c.image);
    EXPECT_EQ(layout.psm, c.psm);
    EXPECT_EQ(layout.gsSize, c.gsSize);
    ASSERT_EQ(layout.levels.size(), c.levels.size());
    for (std::size_t k = 0; k < c.levels.size(); ++k) {
      const ImageLayout::Level& l = layout.levels[k];
      EXPECT_EQ(l.width, c.levels[k].width) << k;
      EXPECT_EQ(l.height, c.levels[k].height) << k;
      EXPECT_EQ(l.tbw, c.levels[k].tbw) << k;
      EXPECT_EQ(l.gsOffset, c.levels[k].gsOffset) << k;
      EXPECT_EQ(int32_t(l.data.size() / 16), c.levels[k].qwc) << k;
    }
  }
}

// Every level uploaded after the other, as a bind does: each still reads back
// as written, and nothing lies beyond the texture's size.
TEST(TextureWriter, LevelsKeepClearOfEachOtherInGsMemory) {
  for (int32_t format : {kRgba8888, kClut8, kClut4}) {
    ImageDesc image = format == kRgba8888 ? gradientImage() : format == kClut8 ? checkerImage() : stripesImage();
    if (format == kClut8) {  // wide and short, all levels
      image.width = 128;
      image.height = 16;
      image.pixels.assign(128 * 16, 0);
      for (std::size_t k = 0; k < image.pixels.size(); ++k) image.pixels[k] = uint32_t(k * 7 % 251);
    }
    image.levels = 7;
    SCOPED_TRACE(image.name);
    ImageLayout layout = layoutOf(image);
    auto memory = std::make_unique<gs::LocalMemory>();
    gs::Transfer transfer(*memory);
    const uint32_t base = 0x800;
    gs::Psm psm = gs::Psm(layout.psm);
    for (const ImageLayout::Level& l : layout.levels) {
      transfer.writeRegister(gs::kRegBitbltbuf, uint64_t(base + uint32_t(l.gsOffset)) << 32 |
                                                    uint64_t(l.tbw) << 48 | uint64_t(psm) << 56);
      transfer.writeRegister(gs::kRegTrxpos, 0);
      transfer.writeRegister(gs::kRegTrxreg, uint64_t(l.width) | uint64_t(l.height) << 32);
      transfer.writeRegister(gs::kRegTrxdir, 0);
      transfer.writeImage(reinterpret_cast<const uint64_t*>(l.data.data()), l.data.size() / 8);
    }
    uint32_t bits = gs::transferBits(psm);
    for (std::size_t k = 0; k < layout.levels.size(); ++k) {
      const ImageLayout::Level& l = layout.levels[k];
      for (int32_t y = 0; y < l.height; ++y)
        for (int32_t x = 0; x < l.width; ++x) {
          std::size_t at = (std::size_t(y) * l.width + x) * bits;
          uint32_t want = bits == 32 ? uint32_t(l.data[at / 8]) | uint32_t(l.data[at / 8 + 1]) << 8 |
                                           uint32_t(l.data[at / 8 + 2]) << 16 | uint32_t(l.data[at / 8 + 3]) << 24
                          : bits == 8 ? l.data[at / 8]
                                      : (l.data[at / 8] >> (at % 8)) & 0xF;
          ASSERT_EQ(memory->readPixel(psm, base + uint32_t(l.gsOffset), uint32_t(l.tbw), uint32_t(x), uint32_t(y)),
                    want)
              << "level " << k << " at " << x << "," << y;
          uint32_t unit = psm == gs::PSMT4 ? 2 * gs::kBlockBytes : gs::kBlockBytes;
          uint32_t block = gs::LocalMemory::pixelAddress(psm, base + uint32_t(l.gsOffset), uint32_t(l.tbw),
                                                         uint32_t(x), uint32_t(y)) / unit;
          ASSERT_LT(block, base + uint32_t(layout.gsSize)) << "level " << k;
        }
    }
  }
}

TEST(TextureWriter, ColourTablesInGsOrderWithAlphaOnTheGsScale) {
  SceneFile file;
  ImageDesc image = checkerImage();
  for (uint32_t k = 0; k < 256; ++k) image.palette[k] = (k == 9 ? 0x00u : 0xFFu) << 24 | k;
  addImageTexture(file, image);
  const QzWriter::Block* cluts = nullptr;
  for (const QzWriter::Block& b : file.file().blocks())
    if (b.className == "CLUT") cluts = &b;
  ASSERT_NE(cluts, nullptr);
  const std::vector<uint8_t>& bytes = cluts->objects.at(0).data();
  // The name record ("checker_clut", ""), then the array's count and size.
  std::size_t at = 4 + 13 + 4 + 1 + 8;
  ASSERT_EQ(bytes.size(), at + 256 * 4);
  auto entry = [&](uint32_t position) {
    const uint8_t* p = &bytes[at + 4 * position];
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  };
  EXPECT_EQ(entry(0), 0x80000000u);
  EXPECT_EQ(entry(17), 0x80000009u & 0x00FFFFFFu);  // entry 9 (alpha 0) sits at 17
  EXPECT_EQ(entry(9), 0x80000011u);                 // entry 17 at 9
  EXPECT_EQ(entry(40), 0x80000030u);                // 48 at 40
  EXPECT_EQ(entry(255), 0x800000FFu);
}

// Filtered, a piece's edge mixes its solid texels with the clear ones
// beside them: those must carry a colour of the piece, or the edge darkens
// towards their black under the straight blend of the particles.
TEST(TextureWriter, ClearTexelsBesideAPieceCarryItsColour) {
  std::vector<ImageDesc> pictures = effectsParticlePictures();
  pictures.push_back(particleSheetImage());
  for (const ImageDesc& d : pictures) {
    const int cell = d.name == "particleSheet" ? 32 : 16;
    int edges = 0;
    for (int x0 = 0; x0 < d.width; x0 += cell) {
      std::set<uint32_t> solid;
      for (int y = 0; y < d.height; ++y)
        for (int x = x0; x < x0 + cell; ++x)
          if (d.pixels[size_t(y * d.width + x)] >> 24) solid.insert(d.pixels[size_t(y * d.width + x)] & 0xFFFFFF);
      for (int y = 0; y < d.height; ++y)
        for (int x = x0; x < x0 + cell; ++x) {
          const uint32_t p = d.pixels[size_t(y * d.width + x)];
          if (p >> 24) continue;
          bool besideSolid = false;
          for (auto [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
            const int nx = x + dx, ny = y + dy;
            if (nx >= x0 && nx < x0 + cell && ny >= 0 && ny < d.height && d.pixels[size_t(ny * d.width + nx)] >> 24)
              besideSolid = true;
          }
          if (!besideSolid) continue;
          ++edges;
          EXPECT_TRUE(solid.count(p & 0xFFFFFF)) << d.name << " at " << x << "," << y << ": " << std::hex << p;
        }
    }
    EXPECT_GT(edges, 0) << d.name;
  }
}

TEST(TextureWriter, RefusesWhatTheGsCannotHold) {
  ImageDesc odd = stripImage();
  odd.width = 100;
  odd.pixels.resize(100 * 32);
  ImageDesc palette = checkerImage();
  palette.palette.resize(16);
  ImageDesc pixels = dotImage();
  pixels.pixels.push_back(0);
  for (const ImageDesc& image : {odd, palette, pixels}) {
    SceneFile file;
    EXPECT_THROW(addImageTexture(file, image), std::invalid_argument) << image.name;
  }
}

TEST(TextureWriter, TheSceneIsTheSameOnEveryBuild) {
  SceneFile a, b;
  textureScene(a);
  textureScene(b);
  EXPECT_EQ(a.bytes(), b.bytes());
  std::vector<uint8_t> level = layoutOf(stripImage()).levels[0].data;
  SwapFile s, t;
  EXPECT_EQ(s.add(std::vector<uint8_t>(5)), 0);
  EXPECT_EQ(s.add(level), 128);  // levels start on 128 bytes
  t.add(std::vector<uint8_t>(5));
  t.add(level);
  EXPECT_EQ(s.bytes(), t.bytes());
}

}  // namespace
}  // namespace scenebuild
