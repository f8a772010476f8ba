// The entry of every fuzz target (libFuzzer): guest memory is mapped once, then
// each input goes to the target's harness.
#pragma once

#include <cstddef>
#include <cstdint>

// Runs one input; 0 (inputs the harness does not take are simply returned).
int fuzzTarget(const uint8_t* data, std::size_t size);
