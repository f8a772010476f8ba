// One input of the visibility lists' fuzz target: the bytes as a
// "visLists.dat" of a 4 x 3 grid of 10 m cells, read into both kinds of
// lists, searched from every cell and written back.
#pragma once

#include <cstddef>
#include <cstdint>

int visListsFuzzOne(const uint8_t* data, std::size_t size);
