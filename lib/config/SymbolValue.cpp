/*
 * Implements the language's references: to one symbol, to several, and to an array element. Eval
 * fetches what a reference stands for, Assign writes through it, and a failure comes back as an
 * ErrorValue. Both symbol kinds assign through assignTo, which does the checks. Equality asks
 * whether two references have the same target, not whether the stored values match.
 */
#include "lib/config/Constant.h"
#include "lib/config/Symbol.h"
#include "lib/config/Value.h"
#include "lib/config/Variable.h"

const char* SymbolValue::ToString() { return symbol_ ? symbol_->getName() : "<Null>"; }

Value* SymbolValue::Eq(Value* right) {
  // A MultiSymbolValue also answers true to IsSymbol but is not a SymbolValue, so it has to be
  // ruled out before the cast.
  bool same = right->IsSymbol() && !right->IsMultiSymbol() &&
              static_cast<SymbolValue*>(right)->GetSymbol() == symbol_;
  return new IntValue(same ? 1 : 0);
}

Value* SymbolValue::Ne(Value* right) {
  bool same = right->IsSymbol() && !right->IsMultiSymbol() &&
              static_cast<SymbolValue*>(right)->GetSymbol() == symbol_;
  return new IntValue(same ? 0 : 1);
}

Value* SymbolValue::Eval() {
  if (!symbol_) return new ErrorValue("Cannot evaluate <Null>");
  if (symbol_->isConstant()) return static_cast<Constant*>(symbol_)->getValue();
  if (symbol_->isVariable()) return static_cast<Variable*>(symbol_)->getValue();
  // These have no stored value to fetch, so the reference evaluates to itself: the caller gets
  // back the same object, not a new one.
  if (symbol_->isScope() || symbol_->isExternalFunction()) return this;
  return new ErrorValue("Cannot evaluate %s", symbol_->getName());
}

namespace {

// Returns value itself on success and a new ErrorValue otherwise, so a caller can tell the two
// apart by comparing pointers.
Value* assignTo(Symbol* symbol, Value* value) {
  if (!symbol) return new ErrorValue("Cannot assign to <Null>");
  if (!symbol->isVariable()) return new ErrorValue("Cannot assign to %s", symbol->getName());
  // A native key keeps its value rather than take one its field cannot hold.
  if (auto* native = dynamic_cast<NativeVariable*>(symbol); native && native->getConverter())
    if (const char* wanted = native->getConverter()->refuses(value))
      return new ErrorValue("%s: %s is not %s", symbol->getName(), value->ToString(), wanted);
  static_cast<Variable*>(symbol)->setValue(value);
  return value;
}

}  // namespace

Value* SymbolValue::Assign(Value* value) { return assignTo(symbol_, value); }

MultiSymbolValue::MultiSymbolValue(const rt::vector<Symbol*>& symbols) : symbols_(symbols) {}

Value* MultiSymbolValue::Assign(Value* value) {
  for (Symbol* symbol : symbols_) {
    Value* result = assignTo(symbol, value);
    // The first failure ends the loop and nothing is rolled back: if the second of three symbols
    // is a constant, the first has the new value and the third keeps its old one.
    if (result != value) return result;
  }
  return value;
}

ARefValue::ARefValue(ArrayValue* array, int32_t index) : array_(array), index_(index) {
  // This reference keeps the array alive while the value points into it; the destructor gives it
  // back.
  if (array_) array_->AddRef(1);
}

ARefValue::~ARefValue() {
  if (array_) array_->Release(1);
}

Value* ARefValue::Eq(Value* right) {
  bool same = right->IsARef() && static_cast<ARefValue*>(right)->array_ == array_ &&
              static_cast<ARefValue*>(right)->index_ == index_;
  return new IntValue(same ? 1 : 0);
}

Value* ARefValue::Ne(Value* right) {
  bool same = right->IsARef() && static_cast<ARefValue*>(right)->array_ == array_ &&
              static_cast<ARefValue*>(right)->index_ == index_;
  return new IntValue(same ? 0 : 1);
}

Value* ARefValue::Assign(Value* value) {
  if (!array_) return new ErrorValue("Cannot assign to <Null> array");
  return array_->Set(index_, value);
}

Value* ARefValue::Eval() {
  if (!array_) return new ErrorValue("Cannot evaluate <Null> array");
  return array_->Get(index_);
}
