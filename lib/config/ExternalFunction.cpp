/*
 * Wraps a native handler as a symbol that scripts can call. The call passes the owning scope and
 * the arguments straight through and returns whatever the handler gives, while a clone carries the
 * same handler under the same name.
 */
#include "lib/config/ExternalFunction.h"

#include "console/ee/Console.h"
#include "lib/config/Value.h"

ExternalFunction::ExternalFunction(const SymbolName& name, Handler handler)
    : Symbol(name, nullptr), handler_(handler) {}

Symbol* ExternalFunction::clone() { return new ExternalFunction(symbolName(), handler_); }

void ExternalFunction::print(int depth) {
  indent(depth);
  ee::consoleOut() << "ExternalFunction (" << static_cast<const void*>(this) << ")" << ": name=" << getName()
                   << '\n'
                   << std::flush;
}

Value* ExternalFunction::call(int32_t n, Value** arguments) {
  if (!handler_) return new ErrorValue("%s: Not initialized", getName());
  return handler_(getScope(), n, arguments);
}
