// One input of the scripts' fuzz target: the bytes are a script run with the
// script classes and built-ins of the particle, effects and controls scripts
// registered; then, as the start-up does, every effect, rain and system the
// script describes is made and configured from it, and all of it dropped.
#pragma once

#include <cstddef>
#include <cstdint>

// Scripts with a loop keyword are left out, as the language fuzz target does.
int scriptFuzzOne(const uint8_t* data, std::size_t size);
