// Arithmetic and comparison helpers shared by the number kinds. Integer
// arithmetic wraps modulo 2^32 as the console's does.
#pragma once

#include <cmath>
#include <cstdint>

namespace valueops {

enum class Compare { Eq, Ne, Lt, Gt, Lte, Gte };
enum class Arith { Add, Sub, Mul, Div, Rem };
enum class Bits { Shl, Shr, And, Or, Xor };

template <class T>
inline bool compare(Compare c, T a, T b) {
  switch (c) {
    case Compare::Eq: return a == b;
    case Compare::Ne: return a != b;
    case Compare::Lt: return a < b;
    case Compare::Gt: return a > b;
    case Compare::Lte: return a <= b;
    case Compare::Gte: return a >= b;
  }
  return false;
}

// b != 0 for Div and Rem.
inline int32_t intArith(Arith op, int32_t a, int32_t b) {
  uint32_t ua = uint32_t(a), ub = uint32_t(b);
  switch (op) {
    case Arith::Add: return int32_t(ua + ub);
    case Arith::Sub: return int32_t(ua - ub);
    case Arith::Mul: return int32_t(ua * ub);
    case Arith::Div: return b == -1 ? int32_t(0u - ua) : a / b;
    case Arith::Rem: return b == -1 ? 0 : a % b;
  }
  return 0;
}

inline float floatArith(Arith op, float a, float b) {
  switch (op) {
    case Arith::Add: return a + b;
    case Arith::Sub: return a - b;
    case Arith::Mul: return a * b;
    case Arith::Div: return a / b;
    case Arith::Rem: return std::fmod(a, b);
  }
  return 0.0f;
}

// Shift counts use their low five bits; a right shift keeps the sign.
inline int32_t bits(Bits op, int32_t a, int32_t b) {
  switch (op) {
    case Bits::Shl: return int32_t(uint32_t(a) << (uint32_t(b) & 31u));
    case Bits::Shr: return a >> (uint32_t(b) & 31u);
    case Bits::And: return a & b;
    case Bits::Or: return a | b;
    case Bits::Xor: return a ^ b;
  }
  return 0;
}

inline bool isDivision(Arith op) { return op == Arith::Div || op == Arith::Rem; }

}  // namespace valueops
