/*
 * Supports the field handlers with a check on array headers and with text forms of values for
 * listings. readArrayHeader hands out a count above zero only after it has passed the element
 * size, data and memory checks, so array readers can allocate straight after it. The describe
 * functions append to the caller's string, and the vector, matrix and box forms are built from
 * describeFloats.
 */
#include "lib/Lumo/SimpleWriter.h"

#include <cstdio>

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
  // Cleared first, so the caller sees 0 after every failure.
  count = 0;
  int32_t n = 0;
  if (!in.readInt(n, "an array count")) return false;
  int32_t size = elementSize;
  if (elementSize >= 0 && !in.readInt(size, "an array element size")) return false;
  // An empty array passes whatever element size it states, and that size has already been read
  // past.
  if (n <= 0) return true;
  if (size != elementSize) {
    in.fault("a %s of %d elements has elements of %d bytes where the class's have %d", arrayType, n, size,
             elementSize);
    return false;
  }
  // The product is taken in 64 bits: 0x40000000 elements of 16 bytes would come out as 0 in 32.
  // Elements without a stated size count as 4 bytes each.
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

void Qz::describeValue(std::string& out, float v) {
  char text[32];
  // Six significant digits are kept, so 1234567 is listed as 1.23457e+06.
  std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
  out += text;
}

void Qz::describeFloats(std::string& out, const float* values, int n) {
  out += '(';
  for (int i = 0; i < n; ++i) {
    if (i) out += ", ";
    describeValue(out, values[i]);
  }
  out += ')';
}

namespace {
// The floats of a value kept byte for byte.
template <class T, int N>
void floatsOf(std::string& out, const T& v) {
  static_assert(sizeof(T) >= N * 4);
  float f[N];
  std::memcpy(f, &v, sizeof f);
  Qz::describeFloats(out, f, N);
}
}  // namespace

void Qz::describeValue(std::string& out, const Math::Vector3& v) { floatsOf<Math::Vector3, 4>(out, v); }
void Qz::describeValue(std::string& out, const Math::Vector4& v) { floatsOf<Math::Vector4, 4>(out, v); }
void Qz::describeValue(std::string& out, const Math::Quaternion& v) { floatsOf<Math::Quaternion, 4>(out, v); }

void Qz::describeValue(std::string& out, const Math::Matrix4& v) {
  float f[16];
  std::memcpy(f, &v, sizeof f);
  for (int row = 0; row < 4; ++row) {
    if (row) out += ' ';
    describeFloats(out, f + 4 * row, 4);
  }
}

void Qz::describeValue(std::string& out, const Math::Box& v) {
  float f[8];
  std::memcpy(f, &v, sizeof f);
  int32_t valid;
  // The validity flag is an integer in the slot of f[3], between the two corners at f[0] to f[2]
  // and f[4] to f[6].
  std::memcpy(&valid, reinterpret_cast<const unsigned char*>(&v) + 12, 4);
  if (!valid) {
    out += "{ INVALID BBOX }";
    return;
  }
  out += '{';
  describeFloats(out, f, 3);
  out += " to ";
  describeFloats(out, f + 4, 3);
  out += '}';
}

std::string Qz::quoted(const char* text) {
  std::string s = "\"";
  for (const char* p = text; *p; ++p) {
    // Unsigned, because a signed byte 0xE9 would widen to FFFFFFE9 in the hex form. The text must
    // not be null.
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      s += '\\';
      s += static_cast<char>(c);
    } else if (c < 32 || c > 126) {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", c);
      s += b;
    } else {
      s += static_cast<char>(c);
    }
  }
  return s + "\"";
}
