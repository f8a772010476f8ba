/*
 * Implements the operators of script floats, each returning a newly made value. Arithmetic and
 * comparisons convert the right operand to float, while the bitwise and logical operators truncate
 * this value to an integer first and give an IntValue.
 */
#include <cstdio>

#include "lib/config/Value.h"
#include "lib/config/ValueOps.h"

using namespace valueops;

namespace {

Value* compareFloat(float f, Compare c, Value* right) {
  return new IntValue(compare(c, f, right->ToFloat()) ? 1 : 0);
}

}  // namespace

// All floats share the one buffer, so the text lasts only until the next call on any FloatValue;
// copy it to keep it.
const char* FloatValue::ToString() {
  // "%f" of -3.4028235e38 is 47 characters.
  static char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%f", double(value_));
  return buffer;
}

int32_t FloatValue::ToInt() { return truncateToInt(value_); }

// A time on the right makes the result a time, whichever arithmetic operator was used.
Value* FloatValue::makeResult(float result, Value* right) {
  if (right->IsTime()) return new TimeValue(result);
  return new FloatValue(result);
}

// The cast needs Op and Arith to number their operators alike. The zero test comes before the
// calculation, so a divisor of 0.0 or -0.0 gives an error value rather than an infinity or NaN.
Value* FloatValue::arithmetic(Op op, Value* right) {
  float r = right->ToFloat();
  Arith a = static_cast<Arith>(op);
  if (isDivision(a) && r == 0.0f) return new ErrorValue("Divide by zero");
  return makeResult(floatArith(a, value_, r), right);
}

Value* FloatValue::Neg() { return new FloatValue(-value_); }
Value* FloatValue::Not() { return new IntValue(~truncateToInt(value_)); }
// Tests the truncated value, so 0.5 gives 1 just as 0.0 does.
Value* FloatValue::LogNot() { return new IntValue(truncateToInt(value_) == 0 ? 1 : 0); }
Value* FloatValue::Eq(Value* r) { return compareFloat(value_, Compare::Eq, r); }
Value* FloatValue::Ne(Value* r) { return compareFloat(value_, Compare::Ne, r); }
Value* FloatValue::Lt(Value* r) { return compareFloat(value_, Compare::Lt, r); }
Value* FloatValue::Gt(Value* r) { return compareFloat(value_, Compare::Gt, r); }
Value* FloatValue::Lte(Value* r) { return compareFloat(value_, Compare::Lte, r); }
Value* FloatValue::Gte(Value* r) { return compareFloat(value_, Compare::Gte, r); }
Value* FloatValue::Add(Value* r) { return arithmetic(Op::Add, r); }
Value* FloatValue::Sub(Value* r) { return arithmetic(Op::Sub, r); }
Value* FloatValue::Mul(Value* r) { return arithmetic(Op::Mul, r); }
Value* FloatValue::Div(Value* r) { return arithmetic(Op::Div, r); }
Value* FloatValue::Rem(Value* r) { return arithmetic(Op::Rem, r); }
// Both operands are integers by the time they are combined: 6.9 shifted left by 1 gives 12.
Value* FloatValue::Shl(Value* r) { return new IntValue(bits(Bits::Shl, truncateToInt(value_), r->ToInt())); }
Value* FloatValue::Shr(Value* r) { return new IntValue(bits(Bits::Shr, truncateToInt(value_), r->ToInt())); }
Value* FloatValue::And(Value* r) { return new IntValue(bits(Bits::And, truncateToInt(value_), r->ToInt())); }
Value* FloatValue::Or(Value* r) { return new IntValue(bits(Bits::Or, truncateToInt(value_), r->ToInt())); }
Value* FloatValue::Xor(Value* r) { return new IntValue(bits(Bits::Xor, truncateToInt(value_), r->ToInt())); }
