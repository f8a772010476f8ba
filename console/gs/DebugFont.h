// The debug text console's font: one glyph of five columns by eight rows for
// each printable ASCII character, drawn in a cell of eight by eight pixels.
#pragma once

#include <cstdint>

namespace gs {

constexpr int kGlyphFirst = 32, kGlyphLast = 126;
constexpr int kGlyphColumns = 5, kGlyphRows = 8;
constexpr int kCellWidth = 8, kCellHeight = 8;
// The glyph's first column inside its cell.
constexpr int kGlyphLeft = 1;

// Row `row` (0 at the top) of the glyph of `c`: bit 4 is the leftmost column.
// Characters outside 32..126 and rows outside 0..7 are blank.
uint8_t glyphRow(int c, int row);

}  // namespace gs
