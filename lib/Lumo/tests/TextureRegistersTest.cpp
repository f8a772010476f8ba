// Levels made at run time, the register values of every format, the crop
// regions, the animation clock and the identity of textures.
#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "console/ee/Console.h"
#include "console/ee/Heap.h"
#include "lib/Lumo/Texture.h"
#include "lib/platform/Packet.h"

namespace {

// Declared at the top of a test, this puts the static level-of-detail settings back when the test
// ends, also after an early return. Later tests in the same process would otherwise see the values
// of the last row.
struct LodSettings {
  ~LodSettings() {
    Texture::globalLodK = -75;
    Texture::globalLodL = 0;
    Texture::lodKBias = 0;
    Texture::forceGlobalLodK = 0;
  }
};

TEST(ImageTextureSetImage, DerivesTheLayoutOfEachLevel) {
  // Expected layout of one level. tbw is the width in units of 64 pixels, rounded up, and at least
  // 2 for CLUT_8; gsOffset counts blocks of 256 bytes; qwc counts quadwords of packed pixels,
  // rounded up.
  struct LevelCase {
    int w, h;
    int tbw, gsOffset, qwc;
  };
  // GS size follows the buffer width, not the image width. RGBA 100 x 30 holds 12000 bytes, 750
  // quadwords, but lies in a buffer 128 wide: 128 * 30 * 4 / 256 = 60 blocks. Neither 100 nor 30
  // is a power of two, so tw and th are both 10.
  struct Case {
    int32_t format;
    std::vector<LevelCase> levels;
    int psm, gsSize, tw, th;
  } cases[] = {
      {ImageTexture::RGBA_8888, {{256, 256, 4, 0, 16384}, {128, 128, 2, 1024, 4096}}, 0x00, 1280, 8, 8},
      {ImageTexture::RGBA_8888, {{1, 1, 1, 0, 1}}, 0x00, 1, 0, 0},
      {ImageTexture::RGBA_8888, {{256, 64, 4, 0, 4096}}, 0x00, 256, 8, 6},
      {ImageTexture::RGBA_8888, {{100, 30, 2, 0, 750}}, 0x00, 60, 10, 10},
      {ImageTexture::CLUT_8, {{64, 64, 2, 0, 256}}, 0x13, 32, 6, 6},
      {ImageTexture::CLUT_8, {{256, 128, 4, 0, 2048}, {128, 64, 2, 128, 512}, {64, 32, 2, 160, 128}}, 0x13,
       128 + 32 + 16, 8, 7},
      {ImageTexture::CLUT_8, {{1, 1, 2, 0, 1}}, 0x13, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " " << c.levels[0].w << "x" << c.levels[0].h);
    auto t = std::make_unique<ImageTexture>();
    t->format = c.format;
    // Levels go in ascending order, each placed after the ones before it: 256 x 128 in CLUT_8
    // takes 128 blocks, so level 1 starts at 128 and level 2 at 128 + 32 = 160.
    for (std::size_t k = 0; k < c.levels.size(); ++k)
      t->setImage(static_cast<int>(k), c.levels[k].w, c.levels[k].h, nullptr, 0);
    for (std::size_t k = 0; k < c.levels.size(); ++k) {
      const ImageTexture::Image& l = t->image[k];
      EXPECT_EQ(l.width, c.levels[k].w) << k;
      EXPECT_EQ(l.tbw, c.levels[k].tbw) << k;
      EXPECT_EQ(l.gsOffset, c.levels[k].gsOffset) << k;
      EXPECT_EQ(l.qwc, c.levels[k].qwc) << k;
    }
    EXPECT_EQ(t->psm, c.psm);
    EXPECT_EQ(t->gsSize, c.gsSize);
    EXPECT_EQ(t->tw, c.tw);
    EXPECT_EQ(t->th, c.th);
    // A run-time texture has one level, whatever levels were set.
    EXPECT_EQ(t->nPsxImages, 1);
    EXPECT_EQ(t->buildTex1(0, 0) & 0x1C, 0u);
    EXPECT_NE(t->registerPacket, nullptr);
  }
}

// For these formats setImage keeps width and height and derives tw and th (32 = 2^5, 16 = 2^4),
// but the level gets no quadwords and the texture no GS size.
TEST(ImageTextureSetImage, FormatsWithoutALayoutStoreTheLevelOnly) {
  for (int32_t format : {ImageTexture::RGB_888, ImageTexture::RGBA_1555, ImageTexture::RGB_565,
                         ImageTexture::CLUT_4}) {
    auto t = std::make_unique<ImageTexture>();
    t->format = format;
    t->setImage(0, 32, 16, nullptr, 0);
    EXPECT_EQ(t->image[0].width, 32);
    EXPECT_EQ(t->image[0].height, 16);
    EXPECT_EQ(t->image[0].qwc, 0);
    EXPECT_EQ(t->gsSize, 0);
    EXPECT_EQ(t->tw, 5);
    EXPECT_EQ(t->th, 4);
  }
}

TEST(ImageTextureSetImage, RefusesAnUnknownFormatAndALevelOutOfRange) {
  auto t = std::make_unique<ImageTexture>();
  ee::ConsoleCapture capture;
  t->setImage(0, 64, 32, nullptr, 0);
  EXPECT_EQ(capture.err(), "ImageTexture::setImage - Unknown format\n  level,width,height=0,64,32\n");
  EXPECT_EQ(t->image[0].width, 0);
  EXPECT_EQ(t->nPsxImages, 0);
  // tw is set even though the format is refused, 64 = 2^6, while the level and the level count
  // stay untouched.
  EXPECT_EQ(t->tw, 6);
  capture.clear();
  t->format = ImageTexture::RGBA_8888;
  t->setImage(10, 8, 8, nullptr, 0);
  t->setImage(-1, 8, 8, nullptr, 0);
  EXPECT_EQ(capture.err(),
            "ImageTexture::setImage - level 10 outside 0 to 9\nImageTexture::setImage - level -1 outside 0 to 9\n");
  EXPECT_EQ(t->gsSize, 0);
}

TEST(ImageTextureRegisters, Tex0PerFormatAndTable) {
  // Each expected value is put together field by field: base at bit 0, tbw at 14, psm at 20, tw at
  // 26, th at 30, tcc at 34, mode at 35, cbp at 37 and, for palette formats, 4 at bit 61.
  // RGBA_8888 leaves out cbp, as the first row shows with a cbp of 0x3FC0.
  struct Case {
    int32_t format, psm, tbw, tw, th, tcc, mode;
    uint32_t base, cbp;
    uint64_t tex0;
  } cases[] = {
      // RGBA_8888 256x256 at block 0x1A0: no colour table whatever cbp says.
      {ImageTexture::RGBA_8888, 0x00, 4, 8, 8, 1, 0, 0x1A0, 0x3FC0,
       0x1A0 | 4ull << 14 | 8ull << 26 | 8ull << 30 | 1ull << 34},
      // CLUT_8 64x64, decal without alpha: CBP and CLD 4.
      {ImageTexture::CLUT_8, 0x13, 2, 6, 6, 0, 1, 0x2000, 0x3FFC,
       0x2000 | 2ull << 14 | 0x13ull << 20 | 6ull << 26 | 6ull << 30 | 1ull << 35 | 0x3FFCull << 37 | 4ull << 61},
      // CLUT_4 as a file gives it (PSMT4), highlight2.
      {ImageTexture::CLUT_4, 0x14, 2, 5, 5, 1, 3, 0x100, 0x3FFF,
       0x100 | 2ull << 14 | 0x14ull << 20 | 5ull << 26 | 5ull << 30 | 1ull << 34 | 3ull << 35 | 0x3FFFull << 37 |
           4ull << 61},
      // A width that is no power of two keeps TW 10.
      {ImageTexture::RGBA_8888, 0x00, 2, 10, 5, 1, 0, 0, 0, 2ull << 14 | 10ull << 26 | 5ull << 30 | 1ull << 34},
  };
  for (const Case& c : cases) {
    auto t = std::make_unique<ImageTexture>();
    t->format = c.format;
    t->psm = c.psm;
    t->image[0].tbw = c.tbw;
    t->tw = c.tw;
    t->th = c.th;
    t->tcc = c.tcc;
    t->mode = c.mode;
    EXPECT_EQ(t->buildTex0(c.base, c.cbp), c.tex0) << "format " << c.format;
  }
}

TEST(ImageTextureRegisters, Tex1PerLevelCountAndLodSettings) {
  LodSettings restore;
  // The expected value has the level count - 1 at bit 2, L at bit 19 and K as a sign-extended
  // number in the upper word. In the wrap row 32000 + 1000 = 33000 does not fit in 16 bits and
  // becomes -32536, whose bits are 0xFFFF80E8.
  struct Case {
    int32_t levels;
    int16_t lodK;
    uint16_t lodL;
    int16_t globalK, bias;
    uint16_t globalL;
    int32_t force;
    uint64_t tex1;
  } cases[] = {
      // Global K -75 (two's complement in the upper word), one level.
      {1, ImageTexture::kNoLodK, ImageTexture::kNoLodL, -75, 0, 0, 0, 0x160 | 0xFFFFFFB5ull << 32},
      {7, ImageTexture::kNoLodK, ImageTexture::kNoLodL, -75, 0, 0, 0, 6 << 2 | 0x160 | 0xFFFFFFB5ull << 32},
      // The texture's own K and L.
      {3, -40, 2, -75, 0, 0, 0, 2 << 2 | 0x160 | 2 << 19 | 0xFFFFFFD8ull << 32},
      // Forced global K; the texture's L still holds.
      {3, -40, 1, -75, 0, 0, 1, 2 << 2 | 0x160 | 1 << 19 | 0xFFFFFFB5ull << 32},
      // Bias added; the global L.
      {2, ImageTexture::kNoLodK, ImageTexture::kNoLodL, 16, 32, 3, 0, 1 << 2 | 0x160 | 3 << 19 | 48ull << 32},
      // 16-bit arithmetic wraps.
      {1, 32000, ImageTexture::kNoLodL, 0, 1000, 0, 0, 0x160 | 0xFFFF80E8ull << 32},
      // A count of zero (no level) still gives MXL 0.
      {0, ImageTexture::kNoLodK, ImageTexture::kNoLodL, 0, 0, 0, 0, 0x160},
  };
  for (const Case& c : cases) {
    auto t = std::make_unique<ImageTexture>();
    t->nPsxImages = c.levels;
    t->lodK = c.lodK;
    t->lodL = c.lodL;
    Texture::globalLodK = c.globalK;
    Texture::lodKBias = c.bias;
    Texture::globalLodL = c.globalL;
    Texture::forceGlobalLodK = c.force;
    // selectK takes the texture's own K unless it is kNoLodK or the global one is forced, and the
    // bias is added to an own K and a global K alike. selectL ignores the forcing and falls back
    // to the global L.
    EXPECT_EQ(t->buildTex1(t->selectK(), t->selectL()), c.tex1) << "levels " << c.levels << " lodK " << c.lodK;
  }
  Texture::globalLodK = -75;
  Texture::lodKBias = 0;
  auto t = std::make_unique<ImageTexture>();
  EXPECT_EQ((t->buildTex1(t->selectK(), 0) >> 32) & 0xFFF, 0xFB5u);  // bits 32-43 hold -75
}

TEST(ImageTextureRegisters, InitGivesClampAndTheRelativeMipPointers) {
  // No repeat in S counts 1 and no repeat in T counts 4. Turning both flags round therefore gives
  // 5 minus the old value, which setRepeat has to store without another init.
  struct Case {
    bool repeatS, repeatT;
    uint64_t clamp;
  } wraps[] = {{true, true, 0}, {false, true, 1}, {true, false, 4}, {false, false, 5}};
  for (const Case& c : wraps) {
    auto t = std::make_unique<ImageTexture>();
    t->repeatS = c.repeatS;
    t->repeatT = c.repeatT;
    t->init();
    EXPECT_EQ(t->CLAMP, c.clamp);
    t->setRepeat(!c.repeatS, !c.repeatT);
    EXPECT_EQ(t->CLAMP, 5 - c.clamp);
  }
  auto t = std::make_unique<ImageTexture>();
  t->format = ImageTexture::RGBA_8888;
  const int sizes[7] = {256, 128, 64, 32, 16, 8, 4};
  for (int k = 0; k < 7; ++k) t->setImage(k, sizes[k], sizes[k], nullptr, 0);
  // setImage leaves the count at 1, so it is raised by hand before init.
  t->nPsxImages = 7;
  t->init();
  // Each pointer takes 20 bits, the offset in the low 14 and the width above it, so three levels
  // fit in one register: 1-3 in the first, 4-6 in the second. Level 0 is not among them.
  auto pointer = [&](int k) { return uint64_t(t->image[k].gsOffset) | uint64_t(t->image[k].tbw) << 14; };
  EXPECT_EQ(t->MIPTBP1, pointer(1) | pointer(2) << 20 | pointer(3) << 40);
  EXPECT_EQ(t->MIPTBP2, pointer(4) | pointer(5) << 20 | pointer(6) << 40);
  EXPECT_EQ(t->image[1].gsOffset, 1024);
  EXPECT_EQ(t->image[6].gsOffset, 1024 + 256 + 64 + 32 + 16 + 8);  // narrow levels keep a width of 64
  // The data is packed, unlike the GS layout: the 4 x 4 level is 64 bytes, 4 quadwords, without
  // the padding to a width of 64.
  EXPECT_EQ(t->dataBytes, (16384 + 4096 + 1024 + 256 + 64 + 16 + 4) * 16);
  // The base goes into the three pointers, not the widths.
  EXPECT_EQ(ImageTexture::addBase(t->MIPTBP1, 0x200), t->MIPTBP1 + (0x200 | 0x200ull << 20 | 0x200ull << 40));
}

TEST(ImageTextureLevels, TheDestructorReleasesLevelsUpToTheFirstWithoutData) {
  // The texture takes over the memory that setImage is given and releases it in its destructor, so
  // each level needs a block of its own. Four quadwords are the 64 bytes of a 4 x 4 RGBA_8888
  // image.
  auto level = [](int qwc) { return static_cast<uint8_t*>(::operator new[](qwc * 16, std::align_val_t(16))); };
  auto* t = new ImageTexture();
  t->format = ImageTexture::RGBA_8888;
  uint8_t* a = level(4);
  uint8_t* b = level(4);
  uint8_t* c = level(4);
  t->setImage(0, 4, 4, a, 0);
  t->setImage(1, 4, 4, b, 0);
  t->setImage(3, 4, 4, c, 0);  // after the gap: not the texture's to release
  delete t;
  EXPECT_FALSE(ee::heapOwns(a));
  EXPECT_FALSE(ee::heapOwns(b));
  // c stayed with the test, which has to release it itself, with the same alignment as it was
  // allocated.
  EXPECT_TRUE(ee::heapOwns(c));
  ::operator delete[](c, std::align_val_t(16));
}

TEST(CropImageTexture, ClampRegionForms) {
  // Mode 2, for an axis without repeat, holds the first and last texel: 64 and 64 + 32 - 1 = 95.
  // Mode 3, for a repeating axis, holds size - 1 as a mask and then the start: 31 and 64. In the
  // last row 1099 is cut to 75 and 1029 to 5.
  struct Case {
    bool repeatS, repeatT;
    int u, v, w, h;
    uint64_t wms, minu, maxu, wmt, minv, maxv;
  } cases[] = {
      {false, false, 64, 0, 32, 32, 2, 64, 95, 2, 0, 31},
      {true, false, 64, 0, 32, 32, 3, 31, 64, 2, 0, 31},
      {false, true, 0, 16, 8, 16, 2, 0, 7, 3, 15, 16},
      {true, true, 128, 64, 64, 64, 3, 63, 128, 3, 63, 64},
      // Fields keep 10 bits.
      {false, false, 1000, 1020, 100, 10, 2, 1000, 1099 & 0x3FF, 2, 1020, 1029 & 0x3FF},
  };
  for (const Case& c : cases) {
    uint64_t v = CropImageTexture::cropClamp(c.repeatS, c.repeatT, c.u, c.v, c.w, c.h);
    EXPECT_EQ(v, c.wms | c.wmt << 2 | c.minu << 4 | c.maxu << 14 | c.minv << 24 | c.maxv << 34)
        << c.u << "," << c.v << "," << c.w << "," << c.h;
  }
}

TEST(CropImageTexture, MakeNameAndTheClampPacket) {
  auto sky = std::make_unique<ImageTexture>();
  sky->setName("Sky");
  sky->setRepeat(false, true);
  auto crop = std::make_unique<CropImageTexture>();
  crop->makeName(sky.get(), 0, 0, 16, 8, false);
  EXPECT_STREQ(crop->getName(), "Sky(CROP: U0_V0_W16_H8)");
  EXPECT_EQ(crop->clampPacket, nullptr);
  crop->makeName(sky.get(), 0, 0, 16, 8, true);
  ASSERT_NE(crop->clampPacket, nullptr);
  // Word 4 of the six 64-bit words carries the clamp value, built from the wrap flags of sky,
  // which does not repeat in S.
  const uint64_t expected[6] = {0x10000002, 0x51000002ull << 32, 0x1000000000008001ull, 0xE,
                                CropImageTexture::cropClamp(false, true, 0, 0, 16, 8), 0x08};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(crop->clampPacket[k], expected[k]) << k;
  EXPECT_EQ(crop->clampContext, 0);
  int u, v, w, h;
  EXPECT_TRUE(crop->getCropRect(u, v, w, h));
  EXPECT_EQ(u + v + w + h, 24);
  // A crop reports the size of its whole image.
  sky->image[0].width = 64;
  EXPECT_EQ(crop->getWidth(3), 64);
  // Without an image: no name, no packet, size -1.
  auto lone = std::make_unique<CropImageTexture>();
  lone->makeName(nullptr, 1, 2, 3, 4, true);
  EXPECT_EQ(lone->getName(), nullptr);
  EXPECT_EQ(lone->clampPacket, nullptr);
  EXPECT_EQ(lone->getWidth(0), -1);
  EXPECT_EQ(lone->getHeight(0), -1);
}

TEST(AnimatedTexture, FrameOverTime) {
  auto anim = std::make_unique<AnimatedTexture>();
  EXPECT_EQ(anim->frameAt(3.0), 0);  // no frames
  // The test owns the frames. Declared after anim, they are destroyed before it, so its destructor
  // must not touch them.
  std::unique_ptr<ImageTexture> frames[4];
  for (int k = 0; k < 4; ++k) {
    frames[k] = std::make_unique<ImageTexture>();
    frames[k]->image[0].width = 10 + k;
    anim->addFrame(frames[k].get());
  }
  // The frame is rate * seconds, cut to a whole number, modulo the 4 frames: 10 * 1.25 = 12.5
  // gives 12 and frame 0, 10 * 0.35 gives frame 3. Negative time gives frame 0, and products far
  // beyond the int range must still give a frame in the list.
  struct Case {
    float rate;
    double seconds;
    int frame;
  } cases[] = {
      {10, 1.25, 0}, {10, 0.35, 3}, {10, 0.0, 0}, {10, 0.0999, 0}, {2.5, 1.0, 2}, {10, -0.35, 0}, {1e30f, 1e30, 0},
      {10, 1e12, 0},
  };
  for (const Case& c : cases) {
    anim->setFrameRate(c.rate);
    EXPECT_EQ(anim->frameAt(c.seconds), c.frame) << c.rate << " fps at " << c.seconds << " s";
  }
  anim->setCurrentFrame(2);
  EXPECT_EQ(anim->getWidth(0), 12);
  EXPECT_EQ(anim->getImageTexture(), frames[2].get());
  // A frame set from outside beyond the list wraps; a negative one is frame 0.
  anim->setCurrentFrame(5);
  EXPECT_EQ(anim->getWidth(0), 11);
  anim->setCurrentFrame(-3);
  EXPECT_EQ(anim->getWidth(0), 10);
}

TEST(Texture, IdentityAcrossTheClasses) {
  auto a = std::make_unique<ImageTexture>();
  auto b = std::make_unique<ImageTexture>();
  auto sharedA = std::make_unique<SharedImageTexture>();
  sharedA->imageTexture = a.get();
  auto sharedNone = std::make_unique<SharedImageTexture>();
  auto crop = std::make_unique<CropImageTexture>();
  crop->imageTexture = a.get();
  auto anim = std::make_unique<AnimatedTexture>();
  anim->addFrame(a.get());
  auto plain = std::make_unique<Texture>();
  // A SharedImageTexture counts as the image it points to, in both directions. A crop equals
  // itself but not its image, and an animated or plain texture does not even equal itself.
  struct Case {
    const Texture* self;
    const Texture* other;
    bool same;
  } cases[] = {
      {a.get(), nullptr, false},       {a.get(), a.get(), true},          {a.get(), b.get(), false},
      {a.get(), sharedA.get(), true},  {b.get(), sharedA.get(), false},   {a.get(), crop.get(), false},
      {sharedA.get(), a.get(), true},  {sharedA.get(), sharedA.get(), true},
      {sharedA.get(), b.get(), false}, {sharedNone.get(), a.get(), false}, {crop.get(), crop.get(), true},
      {crop.get(), a.get(), false},    {crop.get(), nullptr, false},      {anim.get(), anim.get(), false},
      {plain.get(), plain.get(), false},
  };
  for (std::size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k)
    EXPECT_EQ(cases[k].self->isSameTexture(cases[k].other), cases[k].same) << "case " << k;
  // What a plain texture and the stand-ins answer.
  EXPECT_EQ(plain->getWidth(0), 0);
  EXPECT_EQ(plain->getImageTexture(), nullptr);
  EXPECT_EQ(sharedA->getImageTexture(), a.get());
  EXPECT_EQ(crop->getImageTexture(), a.get());
  a->transparent = true;
  EXPECT_TRUE(sharedA->isTransparent());
  EXPECT_TRUE(crop->isTransparent());
  EXPECT_TRUE(anim->isTransparent());
  EXPECT_FALSE(sharedNone->isTransparent());
  // With no image to ask, the noImage fields supply the answers.
  sharedNone->noImageTransparent = 1;
  sharedNone->noImageWidth = 7;
  EXPECT_TRUE(sharedNone->isTransparent());
  EXPECT_EQ(sharedNone->getWidth(2), 7);
  int u, v, w, h;
  EXPECT_FALSE(a->getCropRect(u, v, w, h));
  EXPECT_FALSE(sharedA->getCropRect(u, v, w, h));
}

TEST(ImageTexture, BitsPerPixelAndPaletteFormats) {
  // The values 0 and 7 lie outside the known formats: they give 0 bits and no palette, yet
  // getFormat returns them unchanged.
  struct Case {
    int32_t format;
    int bits;
    bool clut;
  } cases[] = {{0, 0, false}, {1, 32, false}, {2, 24, false}, {3, 16, false},
               {4, 16, false}, {5, 8, true},  {6, 4, true},   {7, 0, false}};
  for (const Case& c : cases) {
    auto t = std::make_unique<ImageTexture>();
    t->format = c.format;
    EXPECT_EQ(t->bitsPerPixel(), c.bits) << c.format;
    EXPECT_EQ(t->isClut(), c.clut) << c.format;
    EXPECT_EQ(t->getFormat(), c.format);
  }
}

}  // namespace
