// The front end's loading picture laid into the GS's local memory where the
// game's loading screen looks for it, and the files that cannot be one.
#include "console/kernel/FrontEndImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "console/ee/tests/TestDirectory.h"
#include "console/gs/LocalMemory.h"

namespace {

std::string picture(const std::string& dir, const std::string& name, std::size_t bytes) {
  std::vector<uint8_t> data(bytes);
  for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(i < 1024 ? i * 7 : (i - 1024) / 512 + i);
  const std::string path = dir + "/" + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                               static_cast<std::streamsize>(data.size()));
  return path;
}

TEST(FrontEndImageTest, ThePictureLiesAsTheLoadingScreenUploadsIt) {
  const std::string dir = testdir::make("front-end-image");
  const std::string path = picture(dir, "LS01.LS", kernel::kFrontEndImageBytes);
  gs::LocalMemory memory;
  std::string fault;
  ASSERT_TRUE(kernel::layFrontEndImage(path, memory, fault)) << fault;
  // Where a 512 x 448 window's loading screen looks, and a PAL window's of
  // 512 x 512 (first page 384).
  const struct {
    const char* window;
    uint32_t image, palette;
  } places[] = {{"512 x 448", kernel::kFrontEndImageBlock, kernel::kFrontEndPaletteBlock},
                {"512 x 512", 384 * 32, 384 * 32 + 1024}};
  EXPECT_EQ(kernel::kFrontEndPalImageBlock, places[1].image);
  for (const auto& place : places) {
    SCOPED_TRACE(place.window);
    // Colour table entry i at (i % 16, i / 16), its bytes R, G, B, A.
    for (uint32_t i : {0u, 1u, 17u, 255u}) {
      uint32_t want = 0;
      for (uint32_t k = 0; k < 4; ++k) want |= uint32_t(static_cast<uint8_t>((4 * i + k) * 7)) << (8 * k);
      EXPECT_EQ(memory.readPixel(gs::PSMCT32, place.palette, 1, i % 16, i / 16), want) << i;
    }
    // Row r of the pixels, its bytes in order.
    for (auto [x, y] : {std::pair{0u, 0u}, {511u, 0u}, {3u, 64u}, {200u, 511u}}) {
      const std::size_t at = 1024 + y * 512 + x;
      EXPECT_EQ(memory.readPixel(gs::PSMT8, place.image, 8, x, y), static_cast<uint8_t>((at - 1024) / 512 + at))
          << x << "," << y;
    }
  }
}

TEST(FrontEndImageTest, AFileThatIsNoPictureIsNamedAndLeavesTheMemory) {
  const std::string dir = testdir::make("front-end-image");
  const struct {
    std::string path;
    const char* fault;
  } rows[] = {
      {dir + "/LS09.LS", "cannot open the front end's loading picture"},
      {dir, "is a directory"},
      {picture(dir, "short.LS", kernel::kFrontEndImageBytes - 1), "263167 bytes, not 263168"},
      {picture(dir, "long.LS", kernel::kFrontEndImageBytes + 64), "263232 bytes, not 263168"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.path);
    gs::LocalMemory memory;
    memory.writePixel(gs::PSMT8, kernel::kFrontEndImageBlock, 8, 0, 0, 0x5A);
    std::string fault;
    EXPECT_FALSE(kernel::layFrontEndImage(r.path, memory, fault));
    EXPECT_EQ(fault.rfind(r.path + ": ", 0), 0u) << fault;
    EXPECT_NE(fault.find(r.fault), std::string::npos) << fault;
    EXPECT_EQ(memory.readPixel(gs::PSMT8, kernel::kFrontEndImageBlock, 8, 0, 0), 0x5Au);
    EXPECT_EQ(memory.readPixel(gs::PSMCT32, kernel::kFrontEndPaletteBlock, 1, 0, 0), 0u);
  }
}

}  // namespace
