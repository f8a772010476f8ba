// The HUD test scene: the fonts, the special characters and the sprite images
// of the heads-up display.
#include <cmath>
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

ImageDesc blankImage(const char* name, int width, int height) {
  ImageDesc image;
  image.name = name;
  image.width = width;
  image.height = height;
  image.transparent = true;
  image.repeatS = image.repeatT = false;
  image.pixels.assign(size_t(width) * height, 0u);
  return image;
}

// A dark dial with a light rim, ticks every 30 degrees from -120 to 120
// (0 straight up) and a red band over the last 60 degrees.
ImageDesc tachometerImage() {
  ImageDesc image = blankImage(kHudTachImage, 128, 128);
  const float c = 63.5f;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const float dx = float(x) - c, dy = c - float(y);
      const float r = std::sqrt(dx * dx + dy * dy);
      if (r > 63.0f) continue;
      const float degrees = std::atan2(dx, dy) * 57.29578f;
      uint32_t colour = 0xC0201818u;
      if (r > 58.0f) colour = 0xFFD0D0D0u;
      else if (r > 46.0f && std::fabs(degrees) <= 120.0f) {
        const float fromTick = std::fmod(degrees + 120.0f, 30.0f);
        if (fromTick < 2.5f || fromTick > 27.5f) colour = 0xFFFFFFFFu;
        else if (degrees > 60.0f) colour = 0xFF2020D0u;
      }
      image.pixels[size_t(y) * 128 + x] = colour;
    }
  return image;
}

// An arrow head pointing down the texture, white (the markers colour it).
ImageDesc markerImage() {
  ImageDesc image = blankImage(kHudMarkerImage, 16, 64);
  for (int y = 0; y < 64; ++y) {
    const int half = y < 24 ? y / 3 : y < 40 ? 3 : 0;
    for (int x = 0; x < 16; ++x)
      if (std::abs(2 * x + 1 - 16) <= 2 * half) image.pixels[size_t(y) * 16 + x] = 0xFFFFFFFFu;
  }
  return image;
}

// A translucent plate with a light edge behind the lap or place text.
ImageDesc plateImage(const char* name, int width, int height, uint32_t fill) {
  ImageDesc image = blankImage(name, width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool edge = x < 2 || y < 2 || x >= width - 2 || y >= height - 2;
      image.pixels[size_t(y) * width + x] = edge ? 0xE0E0E0E0u : fill;
    }
  return image;
}

void addFontOf(SceneFile& file, const char* name, int size) {
  RasterFont font = rasterFont(kDejaVuSansBold, name, size);
  int32_t glyphs = addImageTexture(file, font.image);
  font.font.texture = {file.classIndex("ImageTexture"), glyphs};
  addFont(file, font.font);
}

}  // namespace

void hudScene(SceneFile& file) {
  addFontOf(file, kHudFont, kHudFontSize);
  addFontOf(file, kHudMainFont, kHudMainFontSize);
  addFontOf(file, kHudGaugeFont, kHudGaugeFontSize);
  addImageTexture(file, specialCharactersImage());
  addImageTexture(file, needleImage());
  addImageTexture(file, panelImage());
  addImageTexture(file, tachometerImage());
  addImageTexture(file, markerImage());
  addImageTexture(file, plateImage(kHudPlaceImage, 64, 32, 0x80602010u));
  addImageTexture(file, plateImage(kHudLapImage, 128, 32, 0x80402020u));
}

}  // namespace scenebuild
