// The test images of the texture classes, made in code: a single texel, a
// 256 x 64 gradient with levels, a 64 x 64 8-bit palette checkerboard, a
// 4-bit palette image of stripes, and a 128 x 32 strip of four coloured
// squares.
#pragma once

#include <cstdint>
#include <string>

#include "tools/scenebuild/TextureWriter.h"

namespace scenebuild {

// The strip's squares, left to right: red, green, blue, yellow (0xAABBGGRR).
constexpr uint32_t kStripColours[4] = {0xFF2020E0u, 0xFF20C020u, 0xFFE04020u, 0xFF20E0E0u};

ImageDesc dotImage();
ImageDesc gradientImage();
ImageDesc checkerImage();
ImageDesc stripesImage();
ImageDesc stripImage();
// A 64 x 64 image: a diagonal gradient over `base`, so that each one is told
// apart from the others and from itself shifted.
ImageDesc patternImage(const std::string& name, uint32_t base);

// The scene of the texture classes: the images above, a crop of the strip's
// third square, a shared texture and a crop of the checkerboard found by
// name, an animated texture and a plain texture.
void textureScene(SceneFile& file);
// The particle sheet "particleSheet", 64 x 32 in two cells: a soft round puff
// (white, alpha falling off from the middle) and a spark (a bright streak).
ImageDesc particleSheetImage();
// A warm glow of that name, 32 x 32: white, its alpha falling off from the
// middle to nothing at the edge (128 opaque).
ImageDesc softGlowImage(const std::string& name);
// A camera "particles" at (0, 1, 7) looking down -z and the particle sheet.
void particleScene(SceneFile& file);

}  // namespace scenebuild
