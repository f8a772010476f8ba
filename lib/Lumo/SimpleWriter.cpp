#include "lib/Lumo/SimpleWriter.h"

#include "console/ee/Heap.h"
#include "lib/Lumo/Memory.h"

namespace {
// No array can be larger than the console's development memory.
constexpr int64_t kArrayByteLimit = 0x8000000;
}  // namespace

// Bytes the allocation operators can still give.
int64_t Qz::memoryLeft() {
  if (!Memory::heapMode()) return Memory::getFree();
  ee::HeapInfo info = ee::heapInfo();
  return int64_t(info.fordblks) + info.keepcost;
}

bool readArrayHeader(QzIn& in, int32_t& count, int elementSize, int memorySize, const char* arrayType) {
  count = 0;
  int32_t n = 0;
  if (!in.readInt(n, "an array count")) return false;
  int32_t size = elementSize;
  if (elementSize >= 0 && !in.readInt(size, "an array element size")) return false;
  if (n <= 0) return true;
  if (size != elementSize) {
    in.fault("a %s of %d elements has elements of %d bytes where the class's have %d", arrayType, n, size,
             elementSize);
    return false;
  }
  int64_t bytes = int64_t(n) * (elementSize >= 0 ? elementSize : 4);
  if (bytes > in.remainingBound() || bytes > kArrayByteLimit) {
    in.fault("a %s of %d elements runs past the end of the data", arrayType, n);
    return false;
  }
  if (int64_t(n) * memorySize > Qz::memoryLeft()) {
    in.fault("a %s of %d elements needs %lld bytes, more than the memory has left", arrayType, n,
             static_cast<long long>(int64_t(n) * memorySize));
    return false;
  }
  count = n;
  return true;
}
