// The displayed picture as the read circuits see it: the privileged display
// registers read local memory, circuit 1 is merged over circuit 2 or the
// background colour.
#pragma once

#include <cstdint>
#include <string>

#include "console/ee/HeapAllocator.h"

namespace gs {

class Gs;

struct Picture {
  int32_t width = 0, height = 0;
  host::vector<uint32_t> pixels;  // RGBA, 8 bits each, alpha 255
};

// Reads out the picture; false (and an empty picture) when no circuit is on.
// An interlaced frame-mode display shows each buffer line in both fields, so
// the picture has the frame's full height either way.
bool readDisplay(const Gs& gs, Picture& out);

// PNG files through libpng. Errors leave a message in `error`.
bool writePng(const std::string& path, const Picture& picture, std::string& error);
bool readPng(const std::string& path, Picture& picture, std::string& error);

}  // namespace gs
