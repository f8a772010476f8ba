// A string on host memory for the sound driver's own state.
#pragma once

#include <string>

#include "console/ee/HeapAllocator.h"

namespace sounddriver {

using HostString = std::basic_string<char, std::char_traits<char>, ee::HostAllocator<char>>;

}  // namespace sounddriver
