// Inputs of the host input files' fuzz targets: the bytes as a "--host-input"
// script, parsed and played through every stamp; or as a "--host-keymap"
// file, parsed and read with every key down in turn; or as a
// "--host-window-events" file, parsed and taken frame by frame.
#pragma once

#include <cstddef>
#include <cstdint>

int inputScriptFuzzOne(const uint8_t* data, std::size_t size);
int keyMapFuzzOne(const uint8_t* data, std::size_t size);
int windowEventsFuzzOne(const uint8_t* data, std::size_t size);
