// The HUD test scene: a font, the special characters and two sprite images.
#include <cstdlib>

#include "tools/scenebuild/FontWriter.h"

namespace scenebuild {

namespace {

ImageDesc needleImage() {
  ImageDesc image;
  image.name = "needle";
  image.width = 64;
  image.height = 16;
  image.transparent = true;
  image.repeatS = image.repeatT = false;
  image.pixels.assign(size_t(image.width) * image.height, 0x002020E0u);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      // A bar 6 texels high, narrowing to a point over its last 16 texels.
      int half = x < 48 ? 3 : 3 * (63 - x) / 15;
      if (std::abs(2 * y + 1 - image.height) <= 2 * half) image.pixels[size_t(y) * image.width + x] = 0xFF2020E0u;
    }
  return image;
}

ImageDesc panelImage() {
  ImageDesc image;
  image.name = "panel";
  image.width = image.height = 64;
  image.pixels.assign(size_t(image.width) * image.height, 0xFFB06020u);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (x < 4 || y < 4 || x >= 60 || y >= 60) image.pixels[size_t(y) * image.width + x] = 0xFFFFFFFFu;
  return image;
}

}  // namespace

void hudScene(SceneFile& file) {
  RasterFont hud = rasterFont(kDejaVuSansBold, kHudFont, kHudFontSize);
  int32_t glyphs = addImageTexture(file, hud.image);
  hud.font.texture = {file.classIndex("ImageTexture"), glyphs};
  addFont(file, hud.font);
  addImageTexture(file, specialCharactersImage());
  addImageTexture(file, needleImage());
  addImageTexture(file, panelImage());
}

}  // namespace scenebuild
