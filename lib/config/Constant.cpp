/*
 * Ties a reference on the value to the symbol's life: the constructor takes it and the destructor
 * returns it, so the value must not be null.
 */
#include "lib/config/Constant.h"

#include "console/ee/Console.h"
#include "lib/config/Value.h"

Constant::Constant(const SymbolName& name, Value* value) : Symbol(name, nullptr), value_(value) {
  value_->AddRef(1);
}

Constant::~Constant() { value_->Release(1); }

void Constant::print(int depth) {
  indent(depth);
  ee::consolePrintf("Constant (%p): name=%s, value=%s\n", static_cast<void*>(this), getName(), value_->ToString());
}
