/*
 * Carries out the script operators whose left operand is an integer. The right operand's kind
 * picks the path: a float or time makes comparisons and arithmetic run in floats, anything else is
 * read through ToInt. Each operator returns a newly made value and leaves its own integer as it
 * was.
 */
#include <cstdio>

#include "lib/config/Value.h"
#include "lib/config/ValueOps.h"

using namespace valueops;

namespace {

Value* compareInt(int32_t i, Compare c, Value* right) {
  // Large integers lose precision as floats: 16777217 compares equal to 16777216.0.
  bool result = right->IsFloat() || right->IsTime() ? compare(c, float(i), right->ToFloat())
                                                    : compare(c, i, right->ToInt());
  return new IntValue(result ? 1 : 0);
}

// Program's plainArithmetic computes the plain integer and float cases of add, sub, mul and div
// itself, so both must agree.
Value* arithmetic(int32_t i, Arith op, Value* right) {
  if (right->IsTime() || right->IsFloat()) {
    float r = right->ToFloat();
    if (isDivision(op) && r == 0.0f) return new ErrorValue("Divide by zero");
    float result = floatArith(op, float(i), r);
    // A time on the right keeps its kind: 2 + 1.5 s gives a TimeValue of 3.5.
    if (right->IsTime()) return new TimeValue(result);
    return new FloatValue(result);
  }
  int32_t r = right->ToInt();
  // Tested before intArith, since dividing an integer by zero is undefined in C++.
  if (isDivision(op) && r == 0) return new ErrorValue("Divide by zero");
  return new IntValue(intArith(op, i, r));
}

}  // namespace

const char* IntValue::ToString() {
  // Shared by all integers, so the next call overwrites the text; the longest, "-2147483648",
  // takes 12 bytes with its terminator.
  static char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%d", value_);
  return buffer;
}

Value* IntValue::Neg() { return new IntValue(intArith(Arith::Sub, 0, value_)); }
Value* IntValue::Not() { return new IntValue(~value_); }
Value* IntValue::LogNot() { return new IntValue(value_ == 0 ? 1 : 0); }
Value* IntValue::Eq(Value* r) { return compareInt(value_, Compare::Eq, r); }
Value* IntValue::Ne(Value* r) { return compareInt(value_, Compare::Ne, r); }
Value* IntValue::Lt(Value* r) { return compareInt(value_, Compare::Lt, r); }
Value* IntValue::Gt(Value* r) { return compareInt(value_, Compare::Gt, r); }
Value* IntValue::Lte(Value* r) { return compareInt(value_, Compare::Lte, r); }
Value* IntValue::Gte(Value* r) { return compareInt(value_, Compare::Gte, r); }
Value* IntValue::Add(Value* r) { return arithmetic(value_, Arith::Add, r); }
Value* IntValue::Sub(Value* r) { return arithmetic(value_, Arith::Sub, r); }
Value* IntValue::Mul(Value* r) { return arithmetic(value_, Arith::Mul, r); }
Value* IntValue::Div(Value* r) { return arithmetic(value_, Arith::Div, r); }
Value* IntValue::Rem(Value* r) { return arithmetic(value_, Arith::Rem, r); }
// Shifts and bitwise operators read even a float through ToInt and give an integer.
Value* IntValue::Shl(Value* r) { return new IntValue(bits(Bits::Shl, value_, r->ToInt())); }
Value* IntValue::Shr(Value* r) { return new IntValue(bits(Bits::Shr, value_, r->ToInt())); }
Value* IntValue::And(Value* r) { return new IntValue(bits(Bits::And, value_, r->ToInt())); }
Value* IntValue::Or(Value* r) { return new IntValue(bits(Bits::Or, value_, r->ToInt())); }
Value* IntValue::Xor(Value* r) { return new IntValue(bits(Bits::Xor, value_, r->ToInt())); }
