// libFuzzer entry points of the QZ reader's fuzz target.
#include <cstddef>
#include <cstdint>

#include "console/ee/GuestMemory.h"
#include "lib/Lumo/tests/QzFuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ee::mapGuestMemory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) { return qzFuzzOne(data, size); }
