/*
 * Gives scripts access to one option map shared by the whole process. Each function checks its
 * argument count before touching args, and turns the key into text for the lookup.
 */
#include "lib/config/OptionFunctions.h"

#include "lib/config/ExternalFunction.h"
#include "lib/config/Scope.h"
#include "lib/config/Value.h"

extern const int optionFunctionsLinked = 1;

rt::map<rt::string, rt::string> optionMap;

namespace {

using Args = Value**;

Value* getopt(Scope*, int32_t n, Args args) {
  if (n < 1) return new ErrorValue("usage: getopt(opt)");
  auto found = optionMap.find(rt::string(args[0]->ToString()));
  // An absent option and one stored with empty text both read as ""; hasopt tells them apart.
  return new StringValue(found != optionMap.end() ? found->second.c_str() : "");
}

Value* hasopt(Scope*, int32_t n, Args args) {
  if (n < 1) return new ErrorValue("usage: hasopt(opt)");
  return new IntValue(optionMap.count(rt::string(args[0]->ToString())) ? 1 : 0);
}

Value* setopt(Scope*, int32_t n, Args args) {
  if (n < 1) return new ErrorValue("usage: setopt(key[,value])");
  // Texts of one kind share a buffer: take the key before the value.
  rt::string key = args[0]->ToString();
  // Without a value the option is stored empty: after setopt("a"), hasopt("a") gives 1.
  rt::string value = n >= 2 ? rt::string(args[1]->ToString()) : rt::string();
  optionMap[key] = value;
  return nullValue();
}

Value* unsetopt(Scope*, int32_t n, Args args) {
  if (n < 1) return new ErrorValue("usage: unsetopt(opt)");
  // Erasing an absent key changes nothing, so no check is needed.
  optionMap.erase(rt::string(args[0]->ToString()));
  return nullValue();
}

// After optionMap (defined above in this file), enters the functions into
// every global scope.
[[maybe_unused]] const bool kRegistered = (addGlobalScopeBuilder(registerOptionFunctions), true);

}  // namespace

// Every scope gets its own function objects, but an option set through one scope is seen from the
// others.
void registerOptionFunctions(Scope* scope) {
  scope->add(new ExternalFunction(SymbolName("getopt"), getopt));
  scope->add(new ExternalFunction(SymbolName("hasopt"), hasopt));
  scope->add(new ExternalFunction(SymbolName("setopt"), setopt));
  scope->add(new ExternalFunction(SymbolName("unsetopt"), unsetopt));
}
