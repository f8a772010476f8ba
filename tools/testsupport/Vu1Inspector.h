// Reads VU1 data memory as the microprograms see it: a qword by its address,
// as integers, floats or 64-bit halves.
//
//   lumotest::Vu1Inspector vu1;
//   EXPECT_EQ(vu1.word(0x3FE, 0), 559u);     // the program entry word
//   EXPECT_FLOAT_EQ(vu1.f(0x02F, 0), 255.0f);
#pragma once

#include <cstdint>
#include <string>

namespace lumotest {

class Vu1Inspector {
 public:
  uint32_t word(uint32_t qword, int i) const;
  float f(uint32_t qword, int i) const;
  // Bits 0-63 (half 0) or 64-127 (half 1).
  uint64_t half(uint32_t qword, int h) const;
  // "{w3 w2 w1 w0}" lines with the floats beside them.
  std::string dump(uint32_t first, uint32_t count) const;
  // Zeroes the qwords (a test's clean start).
  void clear(uint32_t first, uint32_t count) const;
};

}  // namespace lumotest
