// One input of the WAV fuzz target: the bytes are a sample file, decoded as
// the sound driver decodes its samples and music.
#pragma once

#include <cstddef>
#include <cstdint>

int wavFuzzOne(const uint8_t* data, std::size_t size);
