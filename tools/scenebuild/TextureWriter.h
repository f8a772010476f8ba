// Writers of the texture classes ("Texture", "ImageTexture", "CLUT",
// "CropImageTexture", "SharedImageTexture", "CropSharedImageTexture",
// "AnimatedTexture") and of the swappable-textures file.
//
//   scenebuild::SceneFile file;
//   int32_t strip = scenebuild::addImageTexture(file, scenebuild::stripImage());
//   scenebuild::addCropImageTexture(file, {"second", {file.classIndex("ImageTexture"), strip}, 32, 0, 32, 32});
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/scenebuild/SceneFile.h"

namespace scenebuild {

// Textures. Formats as the files number them.
enum TextureFormat : int32_t { kRgba8888 = 1, kClut8 = 5, kClut4 = 6 };

// An object of the file: its block's class index and its position there;
// none when classIndex is negative.
struct Ref {
  int32_t classIndex = -1;
  int32_t position = 0;
};

// An image: level 0 as 0xAABBGGRR colours (alpha 0 to 255) or, for the
// palette formats, indices into `palette` (256 or 16 such colours). Sizes are
// powers of two; further levels are made by halving. The writer puts alpha on
// the GS's 0 to 128 scale, the pixels in the transfer layout of their psm and
// the palette in the order GS memory keeps it.
struct ImageDesc {
  std::string name;
  int32_t format = kRgba8888;
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  std::vector<uint32_t> palette;
  int32_t mode = 0;
  bool repeatS = true, repeatT = true, transparent = false;
  int32_t levels = 1;
};

// The GS layout the writer gives an image.
struct ImageLayout {
  struct Level {
    int32_t width, height, tbw, gsOffset;
    std::vector<uint8_t> data;
  };
  int32_t psm = 0;
  int32_t gsSize = 0;
  std::vector<Level> levels;
};
// Throws std::invalid_argument for a size that is no power of two, or pixels
// or a palette that do not match the image.
ImageLayout layoutOf(const ImageDesc& image);

// The swappable-textures file: levels written with it keep an offset into its
// content instead of their pixels.
struct SwapFile {
  std::vector<uint8_t> content;
  int zlibLevel = 9;
  // Appends a level's data on a 128-byte boundary; its offset.
  int32_t add(const std::vector<uint8_t>& data);
  // "LUMS", 0, the content's size, 0, then the content as one zlib stream.
  std::vector<uint8_t> bytes() const;
};

// One "ImageTexture" object as the file holds it, field for field (tests
// write broken ones with it).
struct ImageRecord {
  struct Level {
    int32_t width = 0, height = 0, gsOffset = 0, qwc = 0, tbw = 0;
    bool swappable = false;
    int32_t offset = 0;         // into the swappable-textures buffer
    std::vector<uint8_t> data;  // written when not swappable
  };
  std::string name;
  int32_t format = kRgba8888;
  int32_t mode = 0;
  Ref clut;
  bool repeatS = true, repeatT = true, transparent = false;
  std::vector<Level> levels;  // up to ten
  int32_t gsSize = 0, nPsxImages = 0, tw = 0, th = 0, mipWidth = 0, mipHeight = 0, psm = 0;
};

const std::vector<QzWriter::Field>& imageTextureFields();
int32_t writeImageTexture(SceneFile& file, const ImageRecord& record);
// A "CLUT" with its entries as they stand (GS memory's order, alpha 0 to 128).
Ref addClut(SceneFile& file, const std::string& name, const std::vector<uint32_t>& entries);
// The image (and its "CLUT", named after it with "_clut"); with `swap` its
// levels go to the swappable-textures file. Its position in its block.
int32_t addImageTexture(SceneFile& file, const ImageDesc& image, SwapFile* swap = nullptr);
// The same, as the reference a painter or a crop takes.
Ref addImageTextureRef(SceneFile& file, const ImageDesc& image, SwapFile* swap = nullptr);

struct CropDesc {
  std::string name;
  Ref image;
  int32_t u = 0, v = 0, w = 0, h = 0;
};
int32_t addCropImageTexture(SceneFile& file, const CropDesc& crop);
// A crop whose image may be named instead of referenced.
int32_t addCropSharedImageTexture(SceneFile& file, const CropDesc& crop, const std::string& imageName);
int32_t addSharedImageTexture(SceneFile& file, const std::string& name, const std::string& imageName,
                              Ref image = {});
// A plain "Texture" and an "AnimatedTexture" (neither has fields of its own).
int32_t addTexture(SceneFile& file, const std::string& name);
int32_t addAnimatedTexture(SceneFile& file, const std::string& name);

}  // namespace scenebuild
