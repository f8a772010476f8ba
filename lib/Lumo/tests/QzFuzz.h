// One input of the QZ reader's fuzz target: the bytes are loaded as a file
// with the test classes registered, then everything loaded is dropped.
#pragma once

#include <cstddef>
#include <cstdint>

// `failed` (when given) tells whether the reader reported a fault.
int qzFuzzOne(const uint8_t* data, std::size_t size, bool* failed = nullptr);
