// A function written in a script: a scope holding its parameters, with a block
// of compiled code, its parameter count and the constants that code pushes.
#pragma once

#include <cstdint>

#include "lib/config/Scope.h"
#include "lib/util/Containers.h"

class Instruction;
class Value;
class FormalParameter;

// A compiled body moved out of a program's code area: its cells (ending in an
// end marker) and one reference on every constant they push. Functions and
// their clones share it by reference count.
class FunctionCode {
 public:
  // A copy of `count` cells followed by an end marker.
  static FunctionCode* create(const Instruction* cells, int32_t count);
  void addRef() { ++refCount_; }
  void release();
  Instruction* cells();
  int32_t cellCount() const { return cellCount_; }
  void addConstant(Value* value);
  const rt::vector<Value*>& constants() const { return constants_; }

 private:
  FunctionCode() = default;
  ~FunctionCode();
  int32_t refCount_ = 1;
  int32_t cellCount_ = 0;
  rt::vector<Value*> constants_;
};

class Function : public Scope {
 public:
  // code: where the body starts; until a compiled block is given
  // (setCodeBlock) it points into the code area and is not owned.
  Function(const SymbolName& name, Instruction* code, int32_t paramCount);
  ~Function() override;

  // A function of the same name and parameter count sharing this one's code.
  // The code names the original's parameters and locals, so a clone keeps the
  // original alive.
  Symbol* clone() override;
  bool isFunction() const override { return true; }
  bool printValue(int) override { return false; }
  void print(int depth) override;

  virtual void setCode(Instruction* code);
  virtual Instruction* getCode() const { return code_; }
  virtual void setParamCount(int32_t count) { paramCount_ = count; }
  virtual int32_t getParamCount() const { return paramCount_; }
  // The parameter with this index, or null.
  virtual FormalParameter* findParameter(int32_t index);
  // Gives parameters 0 to count - 1 their stack offsets (index - count - 1),
  // in one walk over the members.
  void bindParameters(int32_t count);
  // Takes one reference on a value the code pushes.
  virtual void addConstant(Value* value);

  // Shares the block; the code reference becomes its cells.
  void setCodeBlock(FunctionCode* block);
  FunctionCode* getCodeBlock() const { return block_; }
  // The constants held for the code (those of the shared block).
  const rt::vector<Value*>& getConstants() const;

 private:
  Instruction* code_;
  int32_t paramCount_;
  FunctionCode* block_ = nullptr;
  Function* original_ = nullptr;
};
