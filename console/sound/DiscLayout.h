// The file of the disc image that starts at a given sector: the reverse of the
// disc library's search, which lays the image's files out in sorted name order
// (directories in place, 2048-byte sectors, the first file at sector 24).
#pragma once

#include <cstdint>

#include "console/sound/HostString.h"

namespace sounddriver {

constexpr uint32_t kDiscSectorSize = 2048;
constexpr uint32_t kDiscFirstSector = 24;

// False when no file with data starts at `sector`.
bool discFileAtSector(uint32_t sector, HostString& path);

}  // namespace sounddriver
