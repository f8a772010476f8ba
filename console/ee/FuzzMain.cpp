/*
 * Maps guest memory in libFuzzer's initializer, so every input finds it ready.
 */
#include "console/ee/FuzzMain.h"

#include "console/ee/GuestMemory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ee::mapGuestMemory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) { return fuzzTarget(data, size); }
