/*
 * Computes small images texel by texel from formulas and hands them to the texture writers. The
 * image functions only return an ImageDesc, with pixels in rows from the top left; nothing reaches
 * the scene file until a scene function passes the description on. Palette images store indices as
 * their pixels and must bring a palette of exactly the size their format needs, or the layout step
 * throws.
 */
#include "tools/scenebuild/TextureImages.h"

#include <cmath>

namespace scenebuild {

ImageDesc dotImage() {
  ImageDesc d;
  d.name = "dot";
  d.width = d.height = 1;
  d.pixels = {0xFFC0E0F0u};
  return d;
}

ImageDesc gradientImage() {
  ImageDesc d;
  d.name = "gradient";
  d.width = 256;
  d.height = 64;
  d.levels = 3;
  // Red counts columns and green counts rows in steps of 4, so the last row gives 63 * 4 = 252 and
  // neither channel spills into its neighbour. Blue stays at 0x80.
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x) d.pixels.push_back(0xFF800000u | uint32_t(y * 4) << 8 | uint32_t(x));
  return d;
}

ImageDesc checkerImage() {
  ImageDesc d;
  d.name = "checker";
  d.format = kClut8;
  d.width = d.height = 64;
  d.mode = 1;  // decal
  // Squares of 8 x 8: light ones take entries 0 to 15, dark ones 16 to 31, so
  // that the entries GS memory keeps out of order (8 to 23) are all used.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // An odd square adds 16 to its index: at x = 8, y = 0, i is 1 and j is 0, which gives 16 + 3
      // = 19.
      int i = x / 8, j = y / 8;
      d.pixels.push_back(uint32_t(16 * ((i + j) & 1) + ((3 * i + j) & 15)));
    }
  d.palette.assign(256, 0xFFFF00FFu);  // unused entries magenta
  for (uint32_t k = 0; k < 16; ++k) {
    uint32_t r = 128 + 8 * k, g = 255 - 6 * k, b = 96 + 9 * k;
    d.palette[k] = 0xFF000000u | b << 16 | g << 8 | r;
    d.palette[16 + k] = 0xFF000000u | (b / 3) << 16 | (g / 3) << 8 | (r / 3);
  }
  return d;
}

ImageDesc stripesImage() {
  ImageDesc d;
  d.name = "stripes";
  d.format = kClut4;
  d.width = d.height = 32;
  d.mode = 1;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) d.pixels.push_back(uint32_t(x / 2));
  // The factor 17 spreads sixteen entries over the whole byte range, 0 to 255.
  for (uint32_t k = 0; k < 16; ++k) d.palette.push_back(0xFF000000u | (k * 17) << 16 | (255 - k * 17) << 8 | 0x40);
  return d;
}

ImageDesc stripImage() {
  ImageDesc d;
  d.name = "strip";
  d.width = 128;
  d.height = 32;
  d.mode = 1;
  d.repeatS = d.repeatT = false;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 128; ++x) d.pixels.push_back(kStripColours[x / 32]);
  return d;
}

ImageDesc patternImage(const std::string& name, uint32_t base) {
  ImageDesc d;
  d.name = name;
  d.width = d.height = 64;
  d.mode = 1;
  // The added value is at most (63 + 63) * 2 = 252, so the XOR changes only the lowest byte, red;
  // the alpha of `base` is dropped for 0xFF.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) d.pixels.push_back(0xFF000000u | ((base & 0xFFFFFF) ^ uint32_t((x + y) * 2)));
  return d;
}

void textureScene(SceneFile& file) {
  for (const ImageDesc& image : {dotImage(), gradientImage(), checkerImage(), stripesImage()})
    addImageTexture(file, image);
  // The strip is written first because its crop stores a reference to it.
  const Ref stripRef = addImageTextureRef(file, stripImage());
  addCropImageTexture(file, {"strip(CROP: U64_V0_W32_H32)", stripRef, 64, 0, 32, 32});
  addSharedImageTexture(file, "checkerAlias", "checker");
  addCropSharedImageTexture(file, {"checkerCorner", {}, 0, 0, 16, 16}, "checker");
  addAnimatedTexture(file, "blink");
  addTexture(file, "plain");
}

ImageDesc softGlowImage(const std::string& name) {
  ImageDesc d;
  d.name = name;
  d.width = d.height = 32;
  d.transparent = true;
  d.repeatS = d.repeatT = false;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // The middle lies between texels 15 and 16. The four texels round it have r of about 0.044
      // and get alpha 122.
      const float r = std::hypot(x - 15.5f, y - 15.5f) / 16.0f;
      const float a = r >= 1.0f ? 0.0f : (1.0f - r * r) * (1.0f - r);
      d.pixels.push_back(static_cast<uint32_t>(a * 128.0f) << 24 | 0xFFFFFFu);
    }
  return d;
}

ImageDesc particleSheetImage() {
  ImageDesc d;
  d.name = "particleSheet";
  d.width = 64;
  d.height = 32;
  d.transparent = true;
  d.repeatS = d.repeatT = false;
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x) {
      const float cx = (x % 32) - 15.5f, cy = y - 15.5f;
      float a;
      if (x < 32) {
        const float r = std::sqrt(cx * cx + cy * cy) / 16.0f;
        // Without the cut at r = 1 the square would rise again towards the cell's corners.
        a = r >= 1.0f ? 0.0f : (1.0f - r) * (1.0f - r);
      } else {
        // a streak along the cell's height
        const float across = std::fabs(cx) / 4.0f, along = std::fabs(cy) / 16.0f;
        // The cut also keeps the product from going negative, which could not be converted to an
        // unsigned alpha.
        a = across >= 1.0f || along >= 1.0f ? 0.0f : (1.0f - across) * (1.0f - along * along);
      }
      const uint32_t alpha = static_cast<uint32_t>(a * 255.0f);
      d.pixels.push_back(alpha << 24 | 0xFFFFFFu);
    }
  return d;
}

void particleScene(SceneFile& file) {
  CameraDesc camera;
  camera.name = "particles";
  camera.position = {0.0f, 1.0f, 7.0f};
  camera.farClipping = 200.0f;
  addCamera(file, camera);
  addImageTexture(file, particleSheetImage());
}

}  // namespace scenebuild
