// One input of the configuration language's fuzz target: the bytes are a
// script, compiled and run as the start-up runs its main script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Scripts with a loop keyword are left out: a loop may run forever, as the
// language allows.
int configFuzzOne(const uint8_t* data, std::size_t size);
// Whether the text holds a loop keyword as a word of its own.
bool configFuzzMayLoop(const std::string& text);
