/*
 * Supplies what a value does when its kind defines nothing of its own: an operator yields a new
 * ErrorValue naming itself and the kind, so a script's mistake travels on as a result. Logical and
 * and or instead work for every kind through IsTrue. The error messages and the shared null values
 * are also made here.
 */
#include "lib/config/Value.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

Value* Value::shared_[2] = {nullptr, nullptr};

// Texts that carry a value's kind or a name go in as arguments, never as the format.
Value* Value::undefinedOperator(const char* op) {
  return new ErrorValue("Operator %s not defined for %s", op, TypeName());
}

Value* Value::Neg() { return undefinedOperator("-"); }
Value* Value::Not() { return undefinedOperator("~"); }
Value* Value::LogNot() { return undefinedOperator("!"); }
Value* Value::Eq(Value*) { return undefinedOperator("=="); }
Value* Value::Ne(Value*) { return undefinedOperator("!="); }
Value* Value::Lt(Value*) { return undefinedOperator("<"); }
Value* Value::Gt(Value*) { return undefinedOperator(">"); }
Value* Value::Lte(Value*) { return undefinedOperator("<="); }
Value* Value::Gte(Value*) { return undefinedOperator(">="); }
Value* Value::Add(Value*) { return undefinedOperator("+"); }
Value* Value::Sub(Value*) { return undefinedOperator("-"); }
Value* Value::Mul(Value*) { return undefinedOperator("*"); }
Value* Value::Div(Value*) { return undefinedOperator("/"); }
Value* Value::Rem(Value*) { return undefinedOperator("%"); }
Value* Value::Shl(Value*) { return undefinedOperator("<<"); }
Value* Value::Shr(Value*) { return undefinedOperator(">>"); }
Value* Value::And(Value*) { return undefinedOperator("&"); }
Value* Value::Or(Value*) { return undefinedOperator("|"); }
Value* Value::Xor(Value*) { return undefinedOperator("^"); }

// The result is 1 or 0, never an operand: 5 and 3 give 1. An ErrorValue counts as false here, and
// its message is not passed on.
Value* Value::LogAnd(Value* right) { return new IntValue(IsTrue() && right->IsTrue() ? 1 : 0); }
Value* Value::LogOr(Value* right) { return new IntValue(IsTrue() || right->IsTrue() ? 1 : 0); }

Value* Value::Assign(Value*) { return new ErrorValue("Assign() not defined for %s", TypeName()); }
Value* Value::Eval() { return new ErrorValue("Eval() not defined for %s", TypeName()); }

ErrorValue::ErrorValue(const char* format, ...) {
  // Scratch space shared by all errors; the text is copied to a pool block below, so the next
  // error does not overwrite it.
  static char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  message_ = configPoolCopy(buffer);
}

// The base is built afresh, so the copy starts with a count of 0 whatever the other's is. The
// message is duplicated because each destructor frees its own.
ErrorValue::ErrorValue(const ErrorValue& other) : Value(), message_(configPoolCopy(other.message_)) {}

ErrorValue::~ErrorValue() { ConfigPool::free(message_); }

Value* Value::makeShared(int which) {
  Value* value = new IntValue(0);
  // This reference belongs to shared_, so holders that pair AddRef with Release never bring the
  // count to 0.
  value->AddRef(1);
  shared_[which] = value;
  return value;
}
