// One input of the fast-load archive fuzz target: the bytes are an archive file
// of the data root, loaded by the game's loader (every entry then found and
// read through the file devices) and checked by the host's reader and lister.
#pragma once

#include <cstddef>
#include <cstdint>

int fastFileFuzzOne(const uint8_t* data, std::size_t size);
