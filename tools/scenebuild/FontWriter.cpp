// The writer of "Font"; fonts rasterised with FreeType; the special characters.
#include "tools/scenebuild/FontWriter.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace scenebuild {

namespace {

// One slot per character code, so a letter's index is its code.
constexpr int kLetters = 256;
constexpr int32_t kTextureWidth = 256, kMaxTextureHeight = 512;
// Texels left free around each glyph, so that filtering keeps to its glyph.
constexpr int32_t kPad = 2;
constexpr int kCell = 32, kCells = 8;

// Leaves out the control codes 0 to 31 and 127 to 159; their letters stay all zero.
bool drawable(int c) { return (c >= 32 && c <= 126) || c >= 160; }

// FreeType's library and face, released in every case.
struct Face {
  // Both start null, so a throw halfway through opening releases just what exists. The face goes
  // before the library that owns it.
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~Face() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

// A copy of one rendered glyph, needed because FreeType reuses its slot at the next load.
struct Glyph {
  int32_t width = 0, rows = 0, left = 0, top = 0, advance = 0;
  std::vector<uint8_t> coverage;  // rows from the top
};

}  // namespace

// The order here must match the order in which addFont writes the values.
const std::vector<QzWriter::Field>& fontFields() {
  static const std::vector<QzWriter::Field> fields = {
      {"int", "pointSize"}, {"int", "height"}, {"Base<T>*", "texture"}, {"QzArray", "letters"}};
  return fields;
}

int32_t addFont(SceneFile& file, const FontDesc& font) {
  QzWriter::Block& block = file.block("Font", fontFields());
  // Taken before the object is added, so it is the new font's own index in the block.
  int32_t position = int32_t(block.objects.size());
  QzWriter::Bytes& b = block.object({font.name});
  b.i32(font.pointSize).i32(font.height);
  // A negative class index means no texture.
  if (font.texture.classIndex < 0)
    b.nullRef();
  else
    b.ref(font.texture.classIndex, font.texture.position);
  b.i32(int32_t(font.letters.size())).i32(font.elementSize);
  for (const LetterDesc& l : font.letters)
    b.i32(l.width).i32(l.height).i32(l.xOffset).i32(l.yOffset).i32(l.advance).i32(l.reserved).i32(l.u).i32(l.v);
  return position;
}

// Renders all glyphs first, then lays them out, and only then sizes and fills the image, as its
// height depends on the layout. The result's font.texture is not set here.
RasterFont rasterFont(const std::string& fontFile, const std::string& name, int pixelSize) {
  Face f;
  if (FT_Init_FreeType(&f.library) != 0) throw std::runtime_error(fontFile + ": FreeType does not start");
  if (FT_New_Face(f.library, fontFile.c_str(), 0, &f.face) != 0)
    throw std::runtime_error(fontFile + ": not a font file FreeType can read");
  if (FT_Set_Pixel_Sizes(f.face, 0, FT_UInt(pixelSize)) != 0)
    throw std::runtime_error(fontFile + ": no glyphs of " + std::to_string(pixelSize) + " pixels");

  std::vector<Glyph> glyphs(kLetters);
  for (int c = 0; c < kLetters; ++c) {
    if (!drawable(c)) continue;
    // A glyph that fails to load is skipped and stays an empty letter with no advance.
    if (FT_Load_Char(f.face, FT_ULong(c), FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot slot = f.face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    Glyph& g = glyphs[c];
    g.width = int32_t(bm.width);
    g.rows = int32_t(bm.rows);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    // FreeType counts in 64ths of a pixel; adding 32 rounds to the nearest, so 608 (9.5 pixels)
    // becomes 10.
    g.advance = int32_t((slot->advance.x + 32) >> 6);
    g.coverage.resize(size_t(g.width) * g.rows);
    // Rows are stepped by pitch, since a bitmap row may be longer than its width.
    for (int32_t y = 0; y < g.rows; ++y)
      for (int32_t x = 0; x < g.width; ++x) g.coverage[size_t(y) * g.width + x] = bm.buffer[y * bm.pitch + x];
  }

  RasterFont out;
  out.font.name = name;
  out.font.pointSize = pixelSize;
  out.font.height = int32_t((f.face->size->metrics.height + 32) >> 6);
  out.font.letters.resize(kLetters);
  // Shelves left to right, top to bottom.
  int32_t x = kPad, y = kPad, shelf = 0;
  for (int c = 0; c < kLetters; ++c) {
    const Glyph& g = glyphs[c];
    LetterDesc& l = out.font.letters[c];
    l.width = g.width;
    l.height = g.rows;
    l.xOffset = g.left;
    // How far the glyph's bottom lies below the baseline: 12 rows with a top of 8 give 4.
    l.yOffset = g.rows - g.top;
    l.advance = g.advance;
    // A blank such as the space keeps its advance but takes no room in the texture.
    if (g.width == 0 || g.rows == 0) continue;
    // At x = 240 a glyph 15 wide would need 257 texels, so it opens a new shelf below the tallest
    // glyph of this one.
    if (x + g.width + kPad > kTextureWidth) {
      x = kPad;
      y += shelf + kPad;
      shelf = 0;
    }
    l.u = x;
    l.v = y;
    x += g.width + kPad;
    shelf = std::max(shelf, g.rows);
  }
  // The height is the next power of two: y = 100 with a shelf of 30 needs 132 rows and gets 256.
  int32_t height = 1;
  while (height < y + shelf + kPad) height *= 2;
  if (height > kMaxTextureHeight)
    throw std::runtime_error(fontFile + ": the glyphs of " + std::to_string(pixelSize) +
                             " pixels do not fit a 256 x 512 texture");

  ImageDesc& image = out.image;
  image.name = name;
  image.format = kClut8;
  image.width = kTextureWidth;
  image.height = height;
  image.transparent = true;
  image.repeatS = image.repeatT = false;
  image.pixels.assign(size_t(kTextureWidth) * height, 0);
  image.palette.resize(256);
  // The index serves as alpha over white, so coverage can be stored as it is: 128 becomes
  // 0x80FFFFFF, and the zero fill is clear.
  for (uint32_t i = 0; i < 256; ++i) image.palette[i] = i << 24 | 0xFFFFFFu;
  for (int c = 0; c < kLetters; ++c) {
    const Glyph& g = glyphs[c];
    const LetterDesc& l = out.font.letters[c];
    // The same test as in the layout loop, because skipped letters have no place of their own.
    if (g.width == 0 || g.rows == 0) continue;
    // Texture row v + k holds the glyph's k-th row from the bottom.
    for (int32_t k = 0; k < g.rows; ++k)
      for (int32_t i = 0; i < g.width; ++i)
        image.pixels[size_t(l.v + k) * kTextureWidth + size_t(l.u + i)] =
            g.coverage[size_t(g.rows - 1 - k) * g.width + i];
  }
  return out;
}

ImageDesc specialCharactersImage() {
  ImageDesc image;
  image.name = kSpecialCharactersTexture;
  image.width = kCell * kCells;
  image.height = kCell;
  image.transparent = true;
  image.repeatS = image.repeatT = false;
  // Clear texels are white too, so filtering at a shape's edge does not darken it.
  image.pixels.assign(size_t(image.width) * image.height, 0x00FFFFFFu);
  // Shapes in cell coordinates from the centre, y up, about 12 texels across.
  auto inside = [](int cell, float x, float y) {
    // Cells 0 to 3 are triangles pointing left, right, up and down, then come a disc, a ring, a
    // square and a diamond. None reaches further than 12 from the centre along an axis, which
    // leaves 4 clear texels to the cell's border.
    const float ax = std::fabs(x), ay = std::fabs(y), r = std::sqrt(x * x + y * y);
    switch (cell) {
      case 0: return x <= 12.0f && ay <= (x + 12.0f) * 0.5f;
      case 1: return x >= -12.0f && ay <= (12.0f - x) * 0.5f;
      case 2: return y >= -12.0f && ax <= (12.0f - y) * 0.5f;
      case 3: return y <= 12.0f && ax <= (y + 12.0f) * 0.5f;
      case 4: return r <= 11.0f;
      case 5: return r <= 12.0f && r >= 8.0f;
      case 6: return ax <= 10.0f && ay <= 10.0f;
      default: return ax + ay <= 12.0f;
    }
  };
  // Sampling at texel centres, from -15.5 to 15.5, keeps the shapes symmetrical.
  for (int cell = 0; cell < kCells; ++cell)
    for (int k = 0; k < kCell; ++k)
      for (int i = 0; i < kCell; ++i) {
        // Texel row k is the k-th row from the cell's bottom.
        const float cx = float(i) + 0.5f - kCell / 2.0f, cy = float(k) + 0.5f - kCell / 2.0f;
        if (inside(cell, cx, cy)) image.pixels[size_t(k) * image.width + size_t(cell * kCell + i)] = 0xFFFFFFFFu;
      }
  return image;
}

}  // namespace scenebuild
