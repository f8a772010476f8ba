// Symbols that hold a script value: script variables, variables bound to
// native storage through a converter, and the parameters of script functions.
#pragma once

#include <cstdint>

#include "lib/config/Symbol.h"
#include "lib/config/Value.h"
#include "lib/config/ValueConverter.h"

class Variable : public Symbol {
 public:
  // Holds one reference on the value.
  Variable(const SymbolName& name, Value* value) : Symbol(name, nullptr), value_(value) { value_->AddRef(1); }
  ~Variable() override;

  Symbol* clone() override;
  bool isVariable() const override { return true; }
  // Indentation, then "name = text".
  bool printValue(int depth) override;
  void print(int depth) override;

  // The held value, without adding a reference.
  virtual Value* getValue() const { return value_; }
  // Holds the new value and gives up the old one.
  virtual void setValue(Value* value) {
    if (value == value_) return;
    value->AddRef(1);
    value_->Release(1);
    value_ = value;
  }

 protected:
  // The diagnostic line with the kind's word and what the kind adds after the value.
  void printLine(int depth, const char* kind, const char* extra);

 private:
  Value* value_;
};

class NativeVariable : public Variable {
 public:
  // The converter is shared and not owned.
  NativeVariable(const SymbolName& name, ValueConverter<>* converter, Value* defaultValue);

  Symbol* clone() override = 0;
  bool isNativeVariable() const override { return true; }
  // The converter writes the held value into the native field at address.
  virtual int store(void* address);

  ValueConverter<>* getConverter() const { return converter_; }

 private:
  ValueConverter<>* converter_;
};

// Bound to the address of one native static; shared by every copy of its scope.
class StaticVariable : public NativeVariable {
 public:
  StaticVariable(const SymbolName& name, void* address, ValueConverter<>* converter, Value* defaultValue);

  Symbol* clone() override { return this; }
  bool isStaticVariable() const override { return true; }
  bool printValue(int) override { return false; }
  void print(int depth) override;
  int store(void* address) override;

  void* getAddress() const { return address_; }

 private:
  void* address_;
};

// Bound to a byte offset inside every native object of its class.
class InstanceVariable : public NativeVariable {
 public:
  InstanceVariable(const SymbolName& name, int32_t offset, ValueConverter<>* converter, Value* defaultValue);

  Symbol* clone() override;
  bool isInstanceVariable() const override { return true; }
  void print(int depth) override;
  int store(void* address) override;

  int32_t getOffset() const { return offset_; }

 private:
  int32_t offset_;
};

class FormalParameter : public Variable {
 public:
  FormalParameter(const SymbolName& name, int32_t index, Value* value, int32_t stackOffset);

  Symbol* clone() override;
  bool isFormalParameter() const override { return true; }
  void print(int depth) override;

  virtual int32_t getIndex() const { return index_; }
  virtual void setStackOffset(int32_t offset) { stackOffset_ = offset; }
  virtual int32_t getStackOffset() const { return stackOffset_; }

 private:
  int32_t index_;
  int32_t stackOffset_;
};
