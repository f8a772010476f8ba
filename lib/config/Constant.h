// A symbol that names one fixed value. Constants are shared, never copied, and
// scripts cannot assign to them.
#pragma once

#include "lib/config/Symbol.h"

class Value;

class Constant : public Symbol {
 public:
  // Holds one reference on the value for the constant's whole life.
  Constant(const SymbolName& name, Value* value);
  ~Constant() override;

  Symbol* clone() override { return this; }
  bool isConstant() const override { return true; }
  // Constants do not appear in listings.
  bool printValue(int) override { return false; }
  void print(int depth) override;
  // The held value, without adding a reference.
  virtual Value* getValue() const { return value_; }

 private:
  Value* value_;
};
