// A native function callable from scripts: a symbol holding a handler written
// in the program.
#pragma once

#include <cstdint>

#include "lib/config/Symbol.h"

class Scope;
class Value;

class ExternalFunction : public Symbol {
 public:
  // (owning scope, argument count, the arguments, first first) -> a new value
  // or null. The arguments stay owned by the caller.
  using Handler = Value* (*)(Scope* scope, int32_t n, Value** arguments);

  ExternalFunction(const SymbolName& name, Handler handler);

  Symbol* clone() override;
  bool isExternalFunction() const override { return true; }
  bool printValue(int) override { return false; }
  void print(int depth) override;

  // The handler's result; without a handler the error value "<name>: Not initialized".
  virtual Value* call(int32_t n, Value** arguments);

  Handler getHandler() const { return handler_; }

 private:
  Handler handler_;
};
