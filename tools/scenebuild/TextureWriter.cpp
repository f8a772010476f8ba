// Writers of the texture classes: "Texture", "ImageTexture", "CLUT",
// "CropImageTexture", "SharedImageTexture", "CropSharedImageTexture",
// "AnimatedTexture"; and the swappable-textures file.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "console/gs/LocalMemory.h"
#include "lib/platform/GsColor.h"
#include "tools/scenebuild/TextureWriter.h"

namespace scenebuild {

namespace {

// Level slots in an ImageTexture record. The count is fixed by the field list, so a texture with
// fewer levels still writes all ten.
constexpr int kLevels = 10;

// Returns -1 for anything but a power of two from 1 to 1024, zero and negative sizes included;
// layoutOf relies on that to reject bad sizes.
int log2Exact(int32_t n) {
  for (int i = 0; i <= 10; ++i)
    if (n == 1 << i) return i;
  return -1;
}

gs::Psm psmOf(int32_t format) {
  switch (format) {
    case kClut8: return gs::PSMT8;
    case kClut4: return gs::PSMT4;
    default: return gs::PSMCT32;
  }
}

// Buffer width in units of 64 pixels: the palette formats' pages are 128 wide.
int32_t bufferWidth(gs::Psm psm, int32_t width) {
  if (psm == gs::PSMCT32) return std::max(1, width / 64);
  // Rounds up to whole pages of two units: a width of 64 gives 2 and a width of 256 gives 4.
  return std::max(2, (width + 127) / 128 * 2);
}

// Blocks from the base that a level of this size touches.
int32_t levelBlocks(gs::Psm psm, int32_t tbw, int32_t width, int32_t height) {
  // PSMT4 addresses count half bytes, so a block spans twice as many of them.
  uint32_t unit = psm == gs::PSMT4 ? 2 * gs::kBlockBytes : gs::kBlockBytes;
  uint32_t last = 0;
  auto see = [&](int32_t x, int32_t y) {
    // Blocks within a page are not numbered in reading order, so the highest one must be searched
    // for; the last corner need not hold it.
    last = std::max(last, gs::LocalMemory::pixelAddress(psm, 0, uint32_t(tbw), uint32_t(x), uint32_t(y)) / unit);
  };
  // No block of these formats is smaller than 8 texels a side, so steps of 8 miss none.
  for (int32_t y = 0; y < height; y += 8)
    for (int32_t x = 0; x < width; x += 8) see(x, y);
  see(width - 1, height - 1);
  return int32_t(last) + 1;
}


// The next level down: colours averaged over 2 x 2, palette indices taken
// from the top left.
std::vector<uint32_t> halve(const std::vector<uint32_t>& pixels, int32_t w, int32_t h, bool palette) {
  int32_t nw = std::max(1, w / 2), nh = std::max(1, h / 2);
  std::vector<uint32_t> out(size_t(nw) * nh);
  for (int32_t y = 0; y < nh; ++y)
    for (int32_t x = 0; x < nw; ++x) {
      int32_t x0 = std::min(2 * x, w - 1), y0 = std::min(2 * y, h - 1);
      // On a side of length 1 both samples fall on the same texel, so a 4 x 1 level still averages
      // properly down to 2 x 1.
      int32_t x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
      // Indices cannot be averaged: the mean of two would name an unrelated palette entry.
      if (palette) {
        out[size_t(y) * nw + x] = pixels[size_t(y0) * w + x0];
        continue;
      }
      uint32_t c[4] = {pixels[size_t(y0) * w + x0], pixels[size_t(y0) * w + x1], pixels[size_t(y1) * w + x0],
                       pixels[size_t(y1) * w + x1]};
      uint32_t v = 0;
      for (int ch = 0; ch < 4; ++ch) {
        uint32_t sum = 0;
        for (uint32_t p : c) sum += (p >> (8 * ch)) & 0xFF;
        // Adding 2 before the division rounds to nearest: a sum of 3 gives 1, a sum of 1 gives 0.
        v |= ((sum + 2) / 4) << (8 * ch);
      }
      out[size_t(y) * nw + x] = v;
    }
  return out;
}

// A level's pixels in the transfer layout of its psm, padded to quadwords.
std::vector<uint8_t> transferBytes(gs::Psm psm, const std::vector<uint32_t>& pixels) {
  std::vector<uint8_t> out;
  if (psm == gs::PSMCT32) {
    for (uint32_t p : pixels) {
      // Direct colours get their alpha converted here, after the levels were averaged. Palette
      // images carry only indices at this point; addImageTexture converts their palette instead.
      uint32_t c = gsAlphaToGs(p);
      for (int k = 0; k < 4; ++k) out.push_back(uint8_t(c >> (8 * k)));
    }
  } else if (psm == gs::PSMT8) {
    for (uint32_t p : pixels) out.push_back(uint8_t(p));
  } else {
    for (size_t k = 0; k < pixels.size(); k += 2) {
      // The first texel of a pair takes the low half of the byte. A 1 x 1 level has no second
      // texel, so its high half is zero.
      uint32_t hi = k + 1 < pixels.size() ? pixels[k + 1] : 0;
      out.push_back(uint8_t((pixels[k] & 0xF) | (hi & 0xF) << 4));
    }
  }
  // The quadword count stored later is the size divided by 16, which is exact only because of this
  // padding: a single 32-bit texel becomes 16 bytes, count 1.
  out.resize((out.size() + 15) / 16 * 16, 0);
  return out;
}

}  // namespace

// The list must keep the order and number of values that writeImageTexture emits; change the two
// together.
const std::vector<QzWriter::Field>& imageTextureFields() {
  static const std::vector<QzWriter::Field> fields = [] {
    std::vector<QzWriter::Field> f = {{"int", "format"},  {"int", "mode"},    {"Base<T>*", "clut"},
                                      {"bool", "repeatS"}, {"bool", "repeatT"}, {"bool", "transparent"}};
    for (int k = 0; k < kLevels; ++k) f.push_back({"ImageTexture::Image", "image[" + std::to_string(k) + "]"});
    for (const char* n : {"gsSize", "nPsxImages", "tw", "th", "mipWidth", "mipHeight", "psm"}) f.push_back({"int", n});
    return f;
  }();
  return fields;
}

// A 16-byte header comes before the deflated content, and its third word is the content's size
// before compression.
std::vector<uint8_t> SwapFile::bytes() const {
  std::vector<uint8_t> out = {'L', 'U', 'M', 'S'};
  auto word = [&](uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(v >> (8 * k)));
  };
  word(0);
  word(uint32_t(content.size()));
  word(0);
  std::vector<uint8_t> stream = QzWriter::deflateData(content, zlibLevel);
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

// Returns the level's offset in the uncompressed content, not in the finished file. After a first
// level of 16 bytes, the next one starts at 128.
int32_t SwapFile::add(const std::vector<uint8_t>& data) {
  content.resize((content.size() + 127) / 128 * 128, 0);  // levels start on 128 bytes
  int32_t offset = int32_t(content.size());
  content.insert(content.end(), data.begin(), data.end());
  return offset;
}

// Checks the description, then stacks its levels one after another in GS blocks. The 256 x 64
// gradient takes 256 blocks, its 128 x 32 level 64 and its 64 x 16 level 24, so the offsets are 0,
// 256 and 320 and gsSize is 344. The last level holds only 16 blocks of pixels but reaches block
// 23 of its page.
ImageLayout layoutOf(const ImageDesc& image) {
  if (log2Exact(image.width) < 0 || log2Exact(image.height) < 0)
    throw std::invalid_argument("texture '" + image.name + "': sizes must be powers of two up to 1024");
  bool palette = image.format == kClut8 || image.format == kClut4;
  size_t entries = image.format == kClut8 ? 256 : image.format == kClut4 ? 16 : 0;
  if (palette && image.palette.size() != entries)
    throw std::invalid_argument("texture '" + image.name + "': a palette of " + std::to_string(entries) +
                                " colours is needed");
  if (image.pixels.size() != size_t(image.width) * image.height)
    throw std::invalid_argument("texture '" + image.name + "': the pixels do not match the size");
  gs::Psm psm = psmOf(image.format);
  ImageLayout layout;
  layout.psm = int32_t(psm);
  std::vector<uint32_t> pixels = image.pixels;
  int32_t w = image.width, h = image.height, offset = 0;
  int32_t levels = std::clamp(image.levels, 1, 7);
  for (int32_t k = 0; k < levels; ++k) {
    ImageLayout::Level level;
    level.width = w;
    level.height = h;
    level.tbw = bufferWidth(psm, w);
    level.gsOffset = offset;
    level.data = transferBytes(psm, pixels);
    offset += levelBlocks(psm, level.tbw, w, h);
    layout.levels.push_back(level);
    // Stops early at a single texel, so there may be fewer levels than requested; callers must
    // count layout.levels.
    if (w == 1 && h == 1) break;
    // halve needs the size of the level it reads, so w and h shrink only afterwards.
    pixels = halve(pixels, w, h, palette);
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
  }
  layout.gsSize = offset;
  return layout;
}

// Entries are stored exactly as given: the caller must already have converted their alpha and put
// them in GS order.
Ref addClut(SceneFile& file, const std::string& name, const std::vector<uint32_t>& entries) {
  QzWriter::Block& cluts = file.block("CLUT", {{"QzArray", "rgba"}});
  std::vector<uint8_t> bytes;
  for (uint32_t c : entries)
    for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(c >> (8 * k)));
  // Taken before the object is added, so that the count so far is the new palette's position.
  Ref ref{file.classIndex("CLUT"), int32_t(cluts.objects.size())};
  cluts.object({name}).array(int32_t(entries.size()), 4, bytes);
  return ref;
}

int32_t writeImageTexture(SceneFile& file, const ImageRecord& r) {
  QzWriter::Block& block = file.block("ImageTexture", imageTextureFields());
  int32_t position = int32_t(block.objects.size());
  QzWriter::Bytes& o = block.object({r.name, r.name});
  o.i32(r.format).i32(r.mode);
  if (r.clut.classIndex < 0)
    o.nullRef();
  else
    o.ref(r.clut.classIndex, r.clut.position);
  o.boolean(r.repeatS).boolean(r.repeatT).boolean(r.transparent);
  for (int k = 0; k < kLevels; ++k) {
    // Slots past the last level are filled from a default Level, which keeps the record's layout
    // the same for every texture.
    ImageRecord::Level l = k < int(r.levels.size()) ? r.levels[k] : ImageRecord::Level{};
    o.i32(l.width).i32(l.height).i32(l.gsOffset).i32(l.qwc).i32(l.tbw).i32(l.swappable ? 1 : 0);
    // The flag written just before tells a reader which follows: an offset into the swap file or
    // the pixel bytes themselves.
    if (l.swappable)
      o.i32(l.offset);
    else
      o.raw(l.data);
  }
  o.i32(r.gsSize).i32(r.nPsxImages).i32(r.tw).i32(r.th).i32(r.mipWidth).i32(r.mipHeight).i32(r.psm);
  return position;
}

// With a swap file the level data goes there and the record keeps offsets; without one the pixels
// are stored in the record. The layout is computed first, so an invalid image throws before this
// function has added anything to either file.
int32_t addImageTexture(SceneFile& file, const ImageDesc& image, SwapFile* swap) {
  ImageLayout layout = layoutOf(image);
  ImageRecord r;
  r.name = image.name;
  r.format = image.format;
  r.mode = image.mode;
  if (image.format == kClut8 || image.format == kClut4) {
    std::vector<uint32_t> entries(image.palette.size());
    for (size_t i = 0; i < image.palette.size(); ++i)
      entries[image.format == kClut8 ? clutSwizzle(uint32_t(i)) : i] = gsAlphaToGs(image.palette[i]);
    r.clut = addClut(file, image.name + "_clut", entries);
  }
  r.repeatS = image.repeatS;
  r.repeatT = image.repeatT;
  r.transparent = image.transparent;
  for (const ImageLayout::Level& l : layout.levels) {
    ImageRecord::Level level;
    level.width = l.width;
    level.height = l.height;
    level.gsOffset = l.gsOffset;
    level.qwc = int32_t(l.data.size() / 16);
    level.tbw = l.tbw;
    level.swappable = swap != nullptr;
    if (swap)
      level.offset = swap->add(l.data);
    else
      level.data = l.data;
    r.levels.push_back(level);
  }
  r.gsSize = layout.gsSize;
  r.nPsxImages = int32_t(layout.levels.size());
  r.tw = log2Exact(image.width);
  r.th = log2Exact(image.height);
  r.psm = layout.psm;
  return writeImageTexture(file, r);
}

// A position counts only within its class, so a reference from another object needs the class
// index as well.
Ref addImageTextureRef(SceneFile& file, const ImageDesc& image, SwapFile* swap) {
  const int32_t at = addImageTexture(file, image, swap);
  return Ref{file.classIndex("ImageTexture"), at};
}

int32_t addTexture(SceneFile& file, const std::string& name) {
  QzWriter::Block& block = file.block("Texture", {});
  int32_t position = int32_t(block.objects.size());
  block.object({name});
  return position;
}

namespace {
// A negative class index stands for no texture and is written as a null reference.
void ref(QzWriter::Bytes& o, const Ref& r) {
  if (r.classIndex < 0)
    o.nullRef();
  else
    o.ref(r.classIndex, r.position);
}

const std::vector<QzWriter::Field>& cropFields() {
  static const std::vector<QzWriter::Field> fields = {
      {"Base<T>*", "imageTexture"}, {"int", "cropU"}, {"int", "cropV"}, {"int", "cropW"}, {"int", "cropH"}};
  return fields;
}

}  // namespace

// The rectangle is in texels of the referenced image and is written unchecked, so keeping it
// inside the image is up to the caller.
int32_t addCropImageTexture(SceneFile& file, const CropDesc& crop) {
  QzWriter::Block& block = file.block("CropImageTexture", cropFields());
  int32_t position = int32_t(block.objects.size());
  QzWriter::Bytes& o = block.object({crop.name, crop.name});
  ref(o, crop.image);
  o.i32(crop.u).i32(crop.v).i32(crop.w).i32(crop.h);
  return position;
}

// Both the image's name and a reference are stored; textureScene gives only the name.
int32_t addSharedImageTexture(SceneFile& file, const std::string& name, const std::string& imageName, Ref image) {
  QzWriter::Block& block = file.block("SharedImageTexture", {{"char*", "imageName"}, {"Base<T>*", "imageTexture"}});
  int32_t position = int32_t(block.objects.size());
  QzWriter::Bytes& o = block.object({name, name});
  o.str(imageName);
  ref(o, image);
  return position;
}

int32_t addCropSharedImageTexture(SceneFile& file, const CropDesc& crop, const std::string& imageName) {
  // Works on a copy, because cropFields returns a list shared by all calls. The name goes last
  // here and in the values below.
  std::vector<QzWriter::Field> fields = cropFields();
  fields.push_back({"char*", "imageName"});
  QzWriter::Block& block = file.block("CropSharedImageTexture", fields);
  int32_t position = int32_t(block.objects.size());
  QzWriter::Bytes& o = block.object({crop.name, crop.name, crop.name});
  ref(o, crop.image);
  o.i32(crop.u).i32(crop.v).i32(crop.w).i32(crop.h).str(imageName);
  return position;
}

// The class declares no fields of its own, so the object carries nothing beyond its names.
int32_t addAnimatedTexture(SceneFile& file, const std::string& name) {
  QzWriter::Block& block = file.block("AnimatedTexture", {});
  int32_t position = int32_t(block.objects.size());
  block.object({name, name});
  return position;
}

}  // namespace scenebuild
