/*
 * Keeps a fixed set of text grids and draws them as sprites sent to the GIF. Writing only changes
 * cells and the cursor; nothing reaches the screen until sceDevConsoleDraw walks the cells and
 * turns each horizontal run of set glyph pixels into one sprite. The sprites gather in one shared
 * packet, which goes out in batches between a begin that replaces TEST_1 and an end that puts it
 * back. A handle is an index into the set and has to be open for every call that takes one.
 */
#include "console/gs/DebugConsole.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console/ee/Console.h"
#include "console/gif/Gif.h"
#include "console/gs/DebugFont.h"
#include "console/gs/Gs.h"
#include "console/gs/Registers.h"
#include "console/gs/Screen.h"

namespace {

using namespace gs;

struct DebugConsole {
  bool open = false;
  int x = 0, y = 0, columns = 0, rows = 0;
  int cursorX = 0, cursorY = 0;
  // One colour for the whole console, read when it is drawn, so text already in the cells takes a
  // new colour too.
  uint8_t r = 255, g = 255, b = 255;
  char cells[kDebugConsoleMaxRows][kDebugConsoleMaxColumns] = {};
};

DebugConsole consoles[kDebugConsoles];

// Every call that takes a handle comes through here; `call` names the caller in the message. The
// indexing after the check relies on the error call not returning.
DebugConsole& console(int cd, const char* call) {
  if (cd < 0 || cd >= kDebugConsoles || !consoles[cd].open)
    ee::fatalHostError("%s: debug console %d is not open", call, cd);
  return consoles[cd];
}

void scrollUp(DebugConsole& c) {
  // The rows overlap, hence memmove; with a single row nothing moves and the row is just cleared.
  std::memmove(c.cells[0], c.cells[1], sizeof c.cells[0] * std::size_t(c.rows - 1));
  std::memset(c.cells[c.rows - 1], 0, sizeof c.cells[0]);
  c.cursorY = c.rows - 1;
}

void newLine(DebugConsole& c) {
  c.cursorX = 0;
  if (++c.cursorY >= c.rows) scrollUp(c);
}

void put(DebugConsole& c, char ch) {
  if (ch == '\n') {
    newLine(c);
    return;
  }
  if (ch == '\r') {
    c.cursorX = 0;
    return;
  }
  if (ch == '\t') {
    // From column 10 this fills up to column 16. A tab that reaches the last column wraps at once.
    int next = (c.cursorX / 8 + 1) * 8;
    while (c.cursorX < next && c.cursorX < c.columns) c.cells[c.cursorY][c.cursorX++] = ' ';
    if (c.cursorX >= c.columns) newLine(c);
    return;
  }
  // The wrap waits for the next character: after a full row the cursor rests at `columns`, so a
  // "\n" there starts one new row and leaves no blank one.
  if (c.cursorX >= c.columns) newLine(c);
  c.cells[c.cursorY][c.cursorX++] = ch;
}

// The GIF packet of a draw: an A+D tag setting PRIM, RGBAQ and TEST_1, then
// PACKED tags of sprites (two XYZ2 each), then an A+D tag restoring TEST_1.
class SpritePacket {
 public:
  void begin(uint8_t r, uint8_t g, uint8_t b, uint64_t savedTest) {
    savedTest_ = savedTest;
    uint64_t q[8];
    q[0] = 3 | uint64_t(1) << 60;  // NLOOP 3, PACKED, NREG 1
    q[1] = 0xE;                    // A+D
    q[2] = kSprite;
    q[3] = PRIM;
    q[4] = uint64_t(r) | uint64_t(g) << 8 | uint64_t(b) << 16 | uint64_t(0x80) << 24 |
           uint64_t(0x3F800000) << 32;
    q[5] = RGBAQ;
    // The other bits are zero, which turns the alpha and destination alpha tests off as well.
    q[6] = uint64_t(1) << 16 | uint64_t(1) << 17;  // depth test on, always passing
    q[7] = TEST_1;
    gif::instance().path3(reinterpret_cast<const uint8_t*>(q), 4);
  }

  // A sprite from (x0, y0) to (x1, y1), primitive coordinates in 12.4.
  void sprite(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    if (count_ == kSprites) flush();
    // The tag takes the first two words and each sprite four, so sprite 3 starts at data_[14].
    uint64_t* v = data_ + 2 + count_ * 4;
    v[0] = (x0 & 0xFFFF) | uint64_t(y0 & 0xFFFF) << 32;
    v[1] = 0;
    v[2] = (x1 & 0xFFFF) | uint64_t(y1 & 0xFFFF) << 32;
    v[3] = 0;
    ++count_;
  }

  void end() {
    flush();
    // Bit 15 is EOP. The tags sent before leave it clear, so begin, the batches and this tag form
    // one GIF packet, and each begin needs its end.
    uint64_t q[4] = {1 | uint64_t(1) << 15 | uint64_t(1) << 60, 0xE, savedTest_, TEST_1};
    gif::instance().path3(reinterpret_cast<const uint8_t*>(q), 2);
  }

 private:
  static constexpr uint32_t kSprites = 512;

  void flush() {
    if (count_ == 0) return;
    // NLOOP, PRE with PRIM = sprite, PACKED, NREG 2, both XYZ2.
    data_[0] = uint64_t(count_) | uint64_t(1) << 46 | uint64_t(kSprite) << 47 | uint64_t(2) << 60;
    data_[1] = 0x55;
    gif::instance().path3(reinterpret_cast<const uint8_t*>(data_), 1 + 2 * count_);
    count_ = 0;
  }

  uint64_t data_[2 + kSprites * 4] = {};
  uint32_t count_ = 0;
  uint64_t savedTest_ = 0;
};

// Shared by all consoles, so two draws must not overlap.
SpritePacket packet;

}  // namespace

int sceDevConsoleOpen(int x, int y, int columns, int rows) {
  if (columns < 1 || columns > kDebugConsoleMaxColumns || rows < 1 || rows > kDebugConsoleMaxRows)
    return -1;
  // The lowest closed handle is taken, so a handle is used again after its console closes.
  for (int cd = 0; cd < kDebugConsoles; ++cd) {
    DebugConsole& c = consoles[cd];
    if (c.open) continue;
    // Closing only clears `open`; the old text, cursor and colour go here.
    c = DebugConsole();
    c.open = true;
    c.x = x;
    c.y = y;
    c.columns = columns;
    c.rows = rows;
    return cd;
  }
  return -1;
}

void sceDevConsoleClose(int cd) { console(cd, "sceDevConsoleClose").open = false; }

void sceDevConsoleClear(int cd) {
  DebugConsole& c = console(cd, "sceDevConsoleClear");
  std::memset(c.cells, 0, sizeof c.cells);
  c.cursorX = c.cursorY = 0;
}

void sceDevConsoleClearBox(int cd, int x, int y, int columns, int rows) {
  DebugConsole& c = console(cd, "sceDevConsoleClearBox");
  int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
  // The far edge is counted from the unclipped x: x = -2 with 5 columns clears columns 0 to 2.
  int x1 = x + columns > c.columns ? c.columns : x + columns;
  int y1 = y + rows > c.rows ? c.rows : y + rows;
  for (int row = y0; row < y1; ++row)
    for (int col = x0; col < x1; ++col) c.cells[row][col] = 0;
}

void sceDevConsoleLocate(int cd, int x, int y) {
  DebugConsole& c = console(cd, "sceDevConsoleLocate");
  c.cursorX = x < 0 ? 0 : x >= c.columns ? c.columns - 1 : x;
  c.cursorY = y < 0 ? 0 : y >= c.rows ? c.rows - 1 : y;
}

void sceDevConsoleColor(int cd, uint8_t r, uint8_t g, uint8_t b) {
  DebugConsole& c = console(cd, "sceDevConsoleColor");
  c.r = r;
  c.g = g;
  c.b = b;
}

int sceDevConsolePuts(int cd, const char* text) {
  DebugConsole& c = console(cd, "sceDevConsolePuts");
  int n = 0;
  // Null text writes nothing and gives 0. Control characters count towards the result like any
  // other.
  for (const char* p = text ? text : ""; *p; ++p, ++n) put(c, *p);
  return n;
}

int sceDevConsolePrintf(int cd, const char* format, ...) {
  console(cd, "sceDevConsolePrintf");
  if (!format) return sceDevConsolePuts(cd, "");
  // Shared by all calls, so they must not overlap. Longer text is cut to 1023 characters, and the
  // result counts those kept.
  static char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return sceDevConsolePuts(cd, text);
}

void sceDevConsoleDraw(int cd) {
  DebugConsole& c = console(cd, "sceDevConsoleDraw");
  Gs& g = consoleGs();
  // The GS subtracts XYOFFSET from primitive coordinates, so adding it here makes the console's
  // position a pixel of the drawing buffer.
  uint64_t offset = g.readRegister(XYOFFSET_1);
  uint32_t ofx = bits(offset, 0, 16), ofy = bits(offset, 32, 16);
  // TEST_1 is read before begin overwrites it, for end to restore.
  packet.begin(c.r, c.g, c.b, g.readRegister(TEST_1));
  for (int row = 0; row < c.rows; ++row) {
    for (int col = 0; col < c.columns; ++col) {
      int ch = static_cast<unsigned char>(c.cells[row][col]);
      // Skips empty cells (0), characters outside the font, and kGlyphFirst itself.
      if (ch <= kGlyphFirst || ch > kGlyphLast) continue;
      int left = c.x + col * kCellWidth + kGlyphLeft, top = c.y + row * kCellHeight;
      for (int gy = 0; gy < kGlyphRows; ++gy) {
        uint8_t bitsRow = glyphRow(ch, gy);
        uint32_t y0 = uint32_t(top + gy) * 16 + ofy;
        for (int gx = 0; gx < kGlyphColumns;) {
          if (!(bitsRow >> (kGlyphColumns - 1 - gx) & 1)) {
            ++gx;
            continue;
          }
          int run = gx;
          while (run < kGlyphColumns && (bitsRow >> (kGlyphColumns - 1 - run) & 1)) ++run;
          // With left = 10, gx = 2 and run = 5 the sprite spans 192 to 240 sixteenths past the
          // offset: pixels 12 to 14, as the right and bottom edges are not drawn.
          packet.sprite(uint32_t(left + gx) * 16 + ofx, y0, uint32_t(left + run) * 16 + ofx, y0 + 16);
          gx = run;
        }
      }
    }
  }
  packet.end();
}

namespace gs {

// A cell outside the grid reads as 0, but a handle that is not open is still fatal.
char debugConsoleCell(int cd, int column, int row) {
  DebugConsole& c = console(cd, "debugConsoleCell");
  if (column < 0 || column >= c.columns || row < 0 || row >= c.rows) return 0;
  return c.cells[row][column];
}

}  // namespace gs
