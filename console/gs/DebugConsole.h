// The debug text console of the console's development library: a grid of
// character cells at a pixel position of the drawing buffer, written with a
// cursor and drawn through the GIF (path 3) as flat sprites in the current
// drawing environment of context 1.
#pragma once

#include <cstdint>

namespace gs {

constexpr int kDebugConsoles = 4;
constexpr int kDebugConsoleMaxColumns = 128, kDebugConsoleMaxRows = 64;

}  // namespace gs

// Opens a console of `columns` x `rows` cells whose top-left pixel is (x, y)
// of the drawing buffer. Returns its handle, or -1 when the size is out of
// range (1..128 columns, 1..64 rows) or every console is open.
int sceDevConsoleOpen(int x, int y, int columns, int rows);
void sceDevConsoleClose(int cd);
// Empties every cell and puts the cursor at (0, 0).
void sceDevConsoleClear(int cd);
// Empties the cells of the box, clipped to the console.
void sceDevConsoleClearBox(int cd, int x, int y, int columns, int rows);
// Moves the cursor to column x, row y (clamped to the console).
void sceDevConsoleLocate(int cd, int x, int y);
// The colour of the text drawn from now on (alpha 0x80).
void sceDevConsoleColor(int cd, uint8_t r, uint8_t g, uint8_t b);
// Writes at the cursor: "\n" starts the next row, "\t" goes to the next
// multiple of eight columns, text wraps at the last column, and the rows
// scroll up when the cursor passes the last row. Returns the characters
// written.
int sceDevConsolePrintf(int cd, const char* format, ...) __attribute__((format(printf, 2, 3)));
int sceDevConsolePuts(int cd, const char* text);
// Draws the console's text into the current drawing buffer.
void sceDevConsoleDraw(int cd);

namespace gs {
// The character in a cell (0 when empty); for tests and tools.
char debugConsoleCell(int cd, int column, int row);
}  // namespace gs
