// The picture a front end leaves in the GS's local memory for the program it
// starts. On the console a hand-over keeps the local memory as it stands, and
// the front end lays a loading picture where the game's loading screen looks
// for it: an 8-bit indexed image of 512 x 512 (buffer width 512) at the first
// page after its window's two frame buffers and its depth buffer, its colour
// table (16 x 16, 32-bit, buffer width 64) 1,024 blocks after it. That window
// is 512 x 448, or 512 x 512 on a PAL display, which the game takes from the
// packed set-up that only it reads: the stand-in lays the picture for both,
// before the game's main runs, from the loading-screen file named by
// `--host-front-end-image=FILE`: 263,168 bytes, the table's 256 colours (R,
// G, B, A) and then the 512 rows of pixels. (The PAL window's depth buffer
// holds the 448-line copy until the game draws there.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gs {
class LocalMemory;
}

namespace kernel {

// Pages of 2,048 pixels of 32 bits, blocks of 256 bytes (32 to a page).
constexpr uint32_t kFrontEndImageBlock = 3 * (512 * 448 / 2048) * 32;
constexpr uint32_t kFrontEndPaletteBlock = kFrontEndImageBlock + 1024;
constexpr uint32_t kFrontEndPalImageBlock = 3 * (512 * 512 / 2048) * 32;
constexpr uint32_t kFrontEndPalPaletteBlock = kFrontEndPalImageBlock + 1024;
constexpr std::size_t kFrontEndImageBytes = 1024 + 512 * 512;

// Lays the picture of `path` into `memory`, for both windows. False, with `fault` naming the
// file and what is wrong with it, when it cannot be read or is not a
// loading-screen file; the memory is then left as it was.
bool layFrontEndImage(const std::string& path, gs::LocalMemory& memory, std::string& fault);

// The start step: the launch option's picture into the console's GS, a fault
// reported once on the console's error stream (the game then finds no
// picture and shows its bar on black).
void layLaunchFrontEndImage();

}  // namespace kernel
