/*
 * Gives access to the data memory of vector unit 1, with the float, 64-bit and text views all
 * built on the same word read.
 */
#include "tools/testsupport/Vu1Inspector.h"

#include <cstdio>
#include <cstring>

#include "console/vu/VectorUnit.h"

namespace lumotest {

// The component wraps at four: 5 reads word 1.
uint32_t Vu1Inspector::word(uint32_t qword, int i) const { return vu::unit(1).dataQword(qword)[i & 3]; }

float Vu1Inspector::f(uint32_t qword, int i) const {
  uint32_t w = word(qword, i);
  float v;
  std::memcpy(&v, &w, 4);
  return v;
}

uint64_t Vu1Inspector::half(uint32_t qword, int h) const {
  return uint64_t(word(qword, 2 * h)) | uint64_t(word(qword, 2 * h + 1)) << 32;
}

std::string Vu1Inspector::dump(uint32_t first, uint32_t count) const {
  std::string out;
  for (uint32_t q = first; q < first + count; ++q) {
    char line[160];
    // The hex words run from the highest to the lowest, the floats from the lowest up, so the two
    // halves mirror each other.
    std::snprintf(line, sizeof line, "%03X: {%08X %08X %08X %08X} (%g, %g, %g, %g)\n", q, word(q, 3), word(q, 2),
                  word(q, 1), word(q, 0), double(f(q, 0)), double(f(q, 1)), double(f(q, 2)), double(f(q, 3)));
    out += line;
  }
  return out;
}

void Vu1Inspector::clear(uint32_t first, uint32_t count) const {
  for (uint32_t q = first; q < first + count; ++q) std::memset(vu::unit(1).dataQword(q), 0, 16);
}

}  // namespace lumotest
