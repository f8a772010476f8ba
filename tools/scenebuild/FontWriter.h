// The writer of "Font" and the fonts of the content: glyphs rasterised with
// FreeType from DejaVu Sans Bold into a palette texture and 256 letter
// records, and the texture of the special characters 16 to 23.
//
//   scenebuild::SceneFile file;
//   scenebuild::RasterFont hud = scenebuild::rasterFont(scenebuild::kDejaVuSansBold, "DejaVu Sans Bold", 18);
//   int32_t image = scenebuild::addImageTexture(file, hud.image);
//   hud.font.texture = {file.classIndex("ImageTexture"), image};
//   scenebuild::addFont(file, hud.font);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/scenebuild/SceneFile.h"
#include "tools/scenebuild/TextureWriter.h"

namespace scenebuild {

// Debian's fonts-dejavu-core.
constexpr const char* kDejaVuSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// The texture of the special characters, and the game module's setting (a
// name pattern) that picks it.
constexpr const char* kSpecialCharactersTexture = "specialCharacters";
constexpr const char* kSpecialCharactersSetting = "specialCharactersTexture";

// One letter record as the file holds it (eight int32).
struct LetterDesc {
  int32_t width = 0, height = 0;
  // From the pen to the glyph's left edge; from the baseline down to its
  // lower edge.
  int32_t xOffset = 0, yOffset = 0;
  int32_t advance = 0;
  int32_t reserved = 0;
  // The glyph image's texel column and row: its row v is the glyph's bottom
  // row (on screen the rectangle's v start is the lower edge).
  int32_t u = 0, v = 0;
};

struct FontDesc {
  std::string name;
  int32_t pointSize = 0;
  // Line height in text units at scale 1.
  int32_t height = 0;
  Ref texture;
  // One per byte value.
  std::vector<LetterDesc> letters;
  // Written as the array's element size (tests write other sizes).
  int32_t elementSize = 32;
};

const std::vector<QzWriter::Field>& fontFields();
// Its position in its block.
int32_t addFont(SceneFile& file, const FontDesc& font);

// A font rasterised from a font file: the glyph image (white, alpha the
// coverage, in an 8-bit palette) named after the font, and the font with its
// 256 letters. Bytes 32 to 126 and 160 to 255 are the Latin-1 characters; the
// others have empty records. `font.texture` is left for the caller. Throws
// std::runtime_error naming the file when FreeType cannot read it, or when the
// glyphs do not fit a 512 x 512 texture.
struct RasterFont {
  ImageDesc image;
  FontDesc font;
};
RasterFont rasterFont(const std::string& fontFile, const std::string& name, int pixelSize);

// 256 x 32: eight 32 x 32 cells, the special characters 16 to 23, drawn in
// code (arrows left, right, up and down, a disc, a ring, a square and a
// diamond), white on transparent.
ImageDesc specialCharactersImage();

}  // namespace scenebuild

namespace scenebuild {

// The HUD test scene: the font "DejaVu Sans Bold" of 24 pixels and its
// texture, the special characters, a transparent "needle" (64 x 16, a red
// bar with a point on its right) and an opaque "panel" (64 x 64, a blue
// square with a white frame); the race display's fonts "DRAV Race" (its
// texts) and "DRAV Gauge" (gear and speed digits), and its images: the
// tachometer dial "HUD_tach" (128 x 128, ticks from -120 to 120 degrees),
// the opponent marker "HUD_marker.png" (16 x 64, white, pointing down the
// texture) and the plates behind the place and lap texts, "HUD_place"
// (64 x 32) and "HUD_lap" (128 x 32).
constexpr const char* kHudFont = "DejaVu Sans Bold";
constexpr int kHudFontSize = 24;
constexpr const char* kHudMainFont = "DRAV Race";
constexpr int kHudMainFontSize = 17;
constexpr const char* kHudGaugeFont = "DRAV Gauge";
constexpr int kHudGaugeFontSize = 28;
constexpr const char* kHudTachImage = "HUD_tach";
constexpr const char* kHudMarkerImage = "HUD_marker.png";
constexpr const char* kHudPlaceImage = "HUD_place";
constexpr const char* kHudLapImage = "HUD_lap";
void hudScene(SceneFile& file);

}  // namespace scenebuild
