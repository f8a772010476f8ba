/*
 * Creates a symbol's value on demand, holding one reference until destruction, and prints indented
 * names.
 */
#include "lib/config/Symbol.h"

#include <algorithm>

#include "console/ee/Console.h"
#include "lib/config/Value.h"

Symbol::~Symbol() {
  if (value_) value_->Release(1);
}

SymbolValue* Symbol::makeValue() {
  value_ = new SymbolValue(this);
  value_->AddRef(1);
  return value_;
}

bool Symbol::printValue(int depth) {
  indent(depth);
  ee::consoleOut() << getName();
  return true;
}

void Symbol::indent(int depth) {
  // A depth of -1 wraps to a huge unsigned number and indents 45.
  unsigned n = std::min(static_cast<unsigned>(depth), kMaxIndent);
  for (unsigned i = 0; i < n; ++i) ee::consoleOut() << ' ';
}
