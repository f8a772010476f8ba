// The texture classes read from QZ files: field lists, levels, references,
// names found after loading, group registration, and broken files.
#include <gtest/gtest.h>

#include "lib/Lumo/tests/TextureTestSupport.h"

namespace {

using texture_test::pattern;

using scenebuild::ImageRecord;

// The size in quadwords comes from the byte count, so 4096 bytes give 256 and a remainder below 16
// bytes would be dropped. Empty data gives 0, which the broken-file cases replace with a bad
// count.
ImageRecord::Level level(int32_t w, int32_t h, int32_t gsOffset, int32_t tbw, std::vector<uint8_t> data) {
  ImageRecord::Level l;
  l.width = w;
  l.height = h;
  l.gsOffset = gsOffset;
  l.tbw = tbw;
  l.qwc = int32_t(data.size() / 16);
  l.data = std::move(data);
  return l;
}

// A level whose pixels are not in the file: the caller states the count, and offset is a byte
// position in ImageTexture::swapBuffer. Nothing is checked here, so a case can describe a range
// outside the buffer.
ImageRecord::Level swapped(int32_t w, int32_t h, int32_t qwc, int32_t offset) {
  ImageRecord::Level l;
  l.width = w;
  l.height = h;
  l.tbw = 1;
  l.qwc = qwc;
  l.swappable = true;
  l.offset = offset;
  return l;
}

// The palette must exist before checker refers to it, and strip's record number is known only once
// it is written.
scenebuild::SceneFile textureFile() {
  scenebuild::SceneFile file;
  std::vector<uint32_t> entries(256);
  // Every entry differs, so a shifted or swapped entry would show: entry 3 is 0x80030609. The
  // largest product, 0x010100FD, stays below bit 31, so the OR loses nothing.
  for (uint32_t k = 0; k < 256; ++k) entries[k] = 0x80000000u | k * 0x010203u;
  ImageRecord checker;
  checker.name = "checker";
  checker.format = ImageTexture::CLUT_8;
  checker.clut = scenebuild::addClut(file, "palette", entries);
  checker.repeatT = false;
  checker.transparent = true;
  checker.levels = {level(64, 64, 0, 2, pattern(64 * 64, 1)), level(32, 32, 32, 2, pattern(32 * 32, 2))};
  checker.nPsxImages = 2;
  checker.gsSize = 40;
  checker.tw = checker.th = 6;
  checker.psm = 0x13;
  scenebuild::writeImageTexture(file, checker);
  ImageRecord strip;
  strip.name = "strip";
  strip.levels = {level(128, 32, 0, 2, pattern(128 * 32 * 4, 3)), level(1, 1, 64, 1, pattern(16, 4))};
  strip.nPsxImages = 1;  // the second level is in the file but not used
  strip.gsSize = 64;
  strip.tw = 7;
  strip.th = 5;
  int32_t stripAt = scenebuild::writeImageTexture(file, strip);
  scenebuild::Ref stripRef{file.classIndex("ImageTexture"), stripAt};
  scenebuild::addCropImageTexture(file, {"second", stripRef, 32, 0, 32, 32});
  // Record 0 is checker because it was the first ImageTexture written; another one added ahead of
  // it would change what this points to.
  scenebuild::addSharedImageTexture(file, "byRef", "", {file.classIndex("ImageTexture"), 0});
  scenebuild::addSharedImageTexture(file, "byName", "strip");
  // No texture has this name. Loading must still succeed; the failed search shows in the log and
  // as a null pointer after init.
  scenebuild::addSharedImageTexture(file, "lost", "nowhere");
  scenebuild::addCropSharedImageTexture(file, {"corner", {}, 0, 0, 16, 16}, "checker");
  scenebuild::addCropSharedImageTexture(file, {"ghost", {}, 0, 0, 8, 8}, "missing");
  return file;
}

TEST_F(TextureQzTest, LoadsEveryTextureClassAndInitialisesIt) {
  addFile("textures.qz", textureFile().bytes());
  loadAndInit({"textures.qz"});
  ASSERT_FALSE(readers_[0]->failed()) << errors_;
  ASSERT_EQ(Base<ImageTexture>::instances.size(), 2);
  ImageTexture* checker = Base<ImageTexture>::find("checker");
  ImageTexture* strip = Base<ImageTexture>::find("strip");
  CLUT* palette = Base<CLUT>::find("palette");
  ASSERT_TRUE(checker && strip && palette);

  ASSERT_EQ(palette->rgba.size(), 256);
  EXPECT_EQ(palette->rgba[3], 0x80000000u | 3 * 0x010203u);
  EXPECT_EQ(checker->clut, palette);
  EXPECT_EQ(checker->format, ImageTexture::CLUT_8);
  EXPECT_TRUE(checker->repeatS);
  EXPECT_FALSE(checker->repeatT);
  EXPECT_TRUE(checker->isTransparent());
  EXPECT_EQ(checker->nPsxImages, 2);
  EXPECT_EQ(checker->getWidth(1), 32);
  EXPECT_EQ(checker->image[1].gsOffset, 32);
  EXPECT_EQ(checker->image[0].qwc, 256);
  EXPECT_EQ(checker->image[0].pixels, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(checker->image[0].data, checker->image[0].data + 4096), pattern(4096, 1));
  EXPECT_EQ(std::vector<uint8_t>(checker->image[1].data, checker->image[1].data + 1024), pattern(1024, 2));
  // Levels of 32 quadwords and more start on 128 bytes.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(checker->image[0].data) % 128, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(strip->image[1].data) % 16, 0u);
  EXPECT_EQ(checker->image[2].data, nullptr);
  EXPECT_EQ(checker->dataBytes, 4096 + 1024);
  // Only the levels counted by nPsxImages add to the size, so the 16 bytes of strip's second level
  // are left out.
  EXPECT_EQ(strip->dataBytes, 128 * 32 * 4);
  // Level 1 fills the lowest 20 bits: offset 32 in bits 0-13 and buffer width 2 from bit 14. The
  // fields of levels 2 and 3 stay zero because there are two levels.
  EXPECT_EQ(checker->MIPTBP1, 32u | 2u << 14);
  EXPECT_EQ(checker->CLAMP, 4u);
  EXPECT_EQ(strip->CLAMP, 0u);
  EXPECT_NE(checker->registerPacket, nullptr);
  EXPECT_EQ(checker->tcc, 1);
  EXPECT_EQ(checker->lodK, ImageTexture::kNoLodK);

  CropImageTexture* second = Base<CropImageTexture>::find("second");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->imageTexture, strip);
  ASSERT_NE(second->clampPacket, nullptr);
  // The crop takes its wrap modes from strip, which repeats both ways. Each axis then has mode 3
  // with size - 1 and start: 31 and 32 for U, 31 and 0 for V.
  EXPECT_EQ(second->clampPacket[4], CropImageTexture::cropClamp(true, true, 32, 0, 32, 32));

  EXPECT_EQ(Base<SharedImageTexture>::find("byRef")->imageTexture, checker);
  EXPECT_EQ(Base<SharedImageTexture>::find("byName")->imageTexture, strip);
  EXPECT_EQ(Base<SharedImageTexture>::find("lost")->imageTexture, nullptr);
  CropSharedImageTexture* corner = Base<CropSharedImageTexture>::find("corner");
  ASSERT_NE(corner, nullptr);
  EXPECT_EQ(corner->imageTexture, checker);
  ASSERT_NE(corner->clampPacket, nullptr);
  // checker repeats in S only, so U uses mode 3 with 15 and 0, and V uses mode 2 with the limits 0
  // and 15.
  EXPECT_EQ(corner->clampPacket[4], CropImageTexture::cropClamp(true, false, 0, 0, 16, 16));
  CropSharedImageTexture* ghost = Base<CropSharedImageTexture>::find("ghost");
  // Without an image there are no wrap modes to build a clamp packet from, and the width is -1.
  EXPECT_EQ(ghost->imageTexture, nullptr);
  EXPECT_EQ(ghost->clampPacket, nullptr);
  EXPECT_EQ(ghost->getWidth(0), -1);

  EXPECT_NE(log_.find("SharedImageTexture::init() - Cannot find 'nowhere'"), std::string::npos) << log_;
  EXPECT_NE(log_.find("CropSharedImageTexture::init() - Cannot find 'missing'"), std::string::npos) << log_;
  EXPECT_EQ(log_.find("Cannot find 'strip'"), std::string::npos);

  // Every texture class joins the texture registry's groups, so that a
  // reference declared as a texture finds any of them.
  Array<Texture*>& all = Base<Texture>::findMatchingWithGroups("*");
  EXPECT_EQ(all.size(), 2 + 1 + 3 + 2);
  // corner is a CropSharedImageTexture, so this finds it only if that class is also in the group
  // of CropImageTexture.
  EXPECT_EQ(Base<CropImageTexture>::findMatchingWithGroups("corner").size(), 1);
}

TEST_F(TextureQzTest, BrokenLevelsAreFaultsNamingTheFileAndTheTexture) {
  ImageRecord::Level negative = level(8, 8, 0, 1, {});
  negative.qwc = -4;
  ImageRecord::Level beyond = level(8, 8, 0, 1, {});
  beyond.qwc = 0x100000;
  // Each row breaks one thing. The third asks for 256 bytes at 3856, ending at 4112, only 16 bytes
  // past a buffer of 4096; a check of the start alone would miss it. 0x100000 quadwords times 16
  // gives the 16777216 bytes of the second message.
  struct Case {
    const char* what;
    ImageRecord::Level level;
    int32_t nPsxImages;
    int32_t swapSize;
    const char* message;
    int32_t psm = 0;
  } cases[] = {
      {"negative size", negative, 1, 0, "texture 'bad' image[0] has -4 quadwords of pixels"},
      {"pixels beyond the data", beyond, 1, 0,
       "texture 'bad' image[0] announces 16777216 bytes of pixels, more than the data holds"},
      {"offset past the buffer", swapped(8, 8, 16, 4096 - 256 + 16), 1, 4096,
       "texture 'bad' image[0]: 256 bytes at offset 3856 lie outside the swappable-textures buffer of 4096 bytes"},
      {"negative offset", swapped(8, 8, 16, -16), 1, 4096,
       "texture 'bad' image[0]: 256 bytes at offset -16 lie outside the swappable-textures buffer of 4096 bytes"},
      {"no buffer", swapped(8, 8, 16, 0), 1, 0,
       "texture 'bad' image[0]: 256 bytes at offset 0 lie outside the swappable-textures buffer of 0 bytes"},
      {"too many levels", level(8, 8, 0, 1, pattern(256, 5)), 11, 0, "field 'nPsxImages' is 11, outside 0 to 10"},
      {"a format the GS does not have", level(8, 8, 0, 1, pattern(256, 6)), 1, 0,
       "field 'psm' is 0x5, not a GS pixel storage format", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BaseDescriptor::clearAll(true);
    std::vector<uint8_t> buffer(c.swapSize > 0 ? c.swapSize : 1);
    // The pointer is valid for this pass only, as the vector dies at the end of the loop body.
    // Size 0 goes with a null pointer.
    ImageTexture::swapBuffer = c.swapSize > 0 ? buffer.data() : nullptr;
    ImageTexture::swapBufferSize = c.swapSize;
    scenebuild::SceneFile file;
    ImageRecord r;
    r.name = "bad";
    r.levels = {c.level};
    r.nPsxImages = c.nPsxImages;
    r.psm = c.psm;
    scenebuild::writeImageTexture(file, r);
    addFile("broken.qz", file.bytes());
    // Only load() runs: these faults have to be found while reading, before any init.
    auto readers = load({"broken.qz"});
    EXPECT_TRUE(readers[0]->failed());
    EXPECT_NE(errors_.find("'broken.qz'"), std::string::npos) << errors_;
    EXPECT_NE(errors_.find(c.message), std::string::npos) << errors_;
  }
  // The statics outlive the test and would keep pointing at a freed vector.
  ImageTexture::swapBuffer = nullptr;
  ImageTexture::swapBufferSize = 0;
}

TEST_F(TextureQzTest, CropsOutsideATextureAreFaultsNamingTheFileAndTheCrop) {
  // Start and size are judged one value at a time: 1023 with 1024 loads although the sum is 2047,
  // while a size of 1025 or a start of -1 fails. V 2147483647 with H 32 would overflow a 32-bit
  // sum.
  const struct {
    int32_t u, v, w, h;
    const char* message;  // null: loads
  } cases[] = {
      {0, 2147483647, 32, 32, "crop 'bad' has the rectangle U0 V2147483647 W32 H32, outside the 1024 x 1024 of a texture"},
      {-1, 0, 32, 32, "rectangle U-1 V0 W32 H32"},
      {0, 0, 1025, 8, "rectangle U0 V0 W1025 H8"},
      {0, 0, 8, -2147483647 - 1, "rectangle U0 V0 W8 H-2147483648"},
      {1023, 1023, 1024, 1024, nullptr},
  };
  for (const auto& c : cases) {
    BaseDescriptor::clearAll(true);
    scenebuild::SceneFile file;
    ImageRecord strip;
    strip.name = "strip";
    strip.levels = {level(8, 8, 0, 1, pattern(256, 7))};
    const int32_t at = scenebuild::writeImageTexture(file, strip);
    scenebuild::addCropImageTexture(file, {"bad", {file.classIndex("ImageTexture"), at}, c.u, c.v, c.w, c.h});
    addFile("crops.qz", file.bytes());
    auto readers = load({"crops.qz"});
    if (!c.message) {
      EXPECT_FALSE(readers[0]->failed()) << errors_;
      continue;
    }
    EXPECT_TRUE(readers[0]->failed()) << c.message;
    EXPECT_NE(errors_.find("'crops.qz'"), std::string::npos) << errors_;
    EXPECT_NE(errors_.find(c.message), std::string::npos) << errors_;
  }
}

TEST_F(TextureQzTest, SwappableLevelsPointIntoTheBuffer) {
  std::vector<uint8_t> buffer(8192);
  ImageTexture::swapBuffer = buffer.data();
  ImageTexture::swapBufferSize = 8192;
  scenebuild::SceneFile file;
  ImageRecord r;
  r.name = "swapped";
  // Both ranges end exactly at the end of the buffer, which is still inside: 4096 + 256 * 16 and
  // 8128 + 4 * 16 are both 8192.
  r.levels = {swapped(32, 32, 256, 4096), swapped(16, 16, 4, 8192 - 64)};
  r.nPsxImages = 2;
  scenebuild::writeImageTexture(file, r);
  addFile("swapped.qz", file.bytes());
  loadAndInit({"swapped.qz"});
  ASSERT_FALSE(readers_[0]->failed()) << errors_;
  ImageTexture* t = Base<ImageTexture>::find("swapped");
  EXPECT_EQ(t->image[0].data, buffer.data() + 4096);
  EXPECT_EQ(t->image[0].swappable, 1);
  EXPECT_EQ(t->image[1].data, buffer.data() + 8192 - 64);
  EXPECT_EQ(t->image[1].qwc, 4);
  // Deleting the texture leaves the buffer alone.
  BaseDescriptor::clearAll(true);
  ImageTexture::swapBuffer = nullptr;
  ImageTexture::swapBufferSize = 0;
}

}  // namespace
