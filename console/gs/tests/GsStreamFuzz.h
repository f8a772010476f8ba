// One input of the GS stream fuzz target: the bytes are a recorded GS stream,
// replayed into a fresh GS whose displayed frame is then read out. Scissor
// windows, transfers and textures are first cut to 64 x 64 so that an input is
// quick to draw.
#pragma once

#include <cstddef>
#include <cstdint>

int gsStreamFuzzOne(const uint8_t* data, std::size_t size);
