// The displayed picture as the read circuits see it: the privileged display
// registers read local memory, circuit 1 is merged over circuit 2 or the
// background colour.
#pragma once

#include <cstdint>
#include <string>

#include "console/ee/HeapAllocator.h"

namespace gs {

class Gs;
class LocalMemory;

struct Picture {
  int32_t width = 0, height = 0;
  host::vector<uint32_t> pixels;  // RGBA, 8 bits each, alpha 255
};

// The privileged registers the read-out follows.
struct DisplayRegisters {
  uint64_t pmode, smode2, dispfb1, display1, dispfb2, display2, bgcolor;
};
DisplayRegisters displayRegisters(const Gs& gs);

// Reads out the picture; false (and an empty picture) when no circuit is on.
// An interlaced frame-mode display shows each buffer line in both fields, so
// the picture has the frame's full height either way. The GS's form waits for
// the drawing queued into the shown buffers first.
bool readDisplay(const Gs& gs, Picture& out);
bool readDisplay(const DisplayRegisters& registers, const LocalMemory& memory, Picture& out);
// The pages of local memory each circuit reads (first and count, 0 pages for
// a circuit that is off, wrapping at the end of memory); false when nothing
// is displayed.
bool displayedPages(const DisplayRegisters& registers, uint32_t first[2], uint32_t count[2]);

// PNG files through libpng. Errors leave a message in `error`.
bool writePng(const std::string& path, const Picture& picture, std::string& error);
bool readPng(const std::string& path, Picture& picture, std::string& error);

}  // namespace gs
