/*
 * Manages the compiled code of script functions and its ownership. A FunctionCode is a single pool
 * block, a header with the cells behind it, and its reference count keeps code and constants alive
 * together. A Function either points at code it does not own or shares such a block, which its
 * clones then share as well.
 */
#include "lib/config/Function.h"

#include <cstring>
#include <new>

#include "console/ee/Console.h"
#include "lib/config/ConfigPool.h"
#include "lib/config/Program.h"
#include "lib/config/Value.h"
#include "lib/config/Variable.h"

namespace {

// Zero cells after the end marker: an instruction at the end of the body reads
// zeros for operands it lacks, never memory outside the block.
constexpr int32_t kGuardCells = 6;

}  // namespace

// The caller owns the first reference. For 3 cells the block has room for 10: the copies, the end
// marker and the 6 guard cells. A negative count is treated as 0.
FunctionCode* FunctionCode::create(const Instruction* cells, int32_t count) {
  if (count < 0) count = 0;
  std::size_t bytes = sizeof(FunctionCode) + sizeof(Instruction) * (std::size_t(count) + 1 + kGuardCells);
  void* memory = ConfigPool::alloc(bytes);
  FunctionCode* code = new (memory) FunctionCode;
  code->cellCount_ = count;
  Instruction* out = code->cells();
  for (int32_t i = 0; i < count; ++i) out[i] = cells[i];
  for (int32_t i = count; i < count + 1 + kGuardCells; ++i) out[i].clear();
  return code;
}

Instruction* FunctionCode::cells() {
  static_assert(sizeof(FunctionCode) % alignof(Instruction) == 0, "cells follow the header aligned");
  return reinterpret_cast<Instruction*>(reinterpret_cast<char*>(this) + sizeof(FunctionCode));
}

void FunctionCode::release() {
  if (--refCount_ > 0) return;
  // The object was built by placement new in pool memory, so it is destroyed by hand and its block
  // given back to the pool.
  this->~FunctionCode();
  ConfigPool::free(this);
}

FunctionCode::~FunctionCode() {
  for (Value* value : constants_) value->Release(1);
}

void FunctionCode::addConstant(Value* value) {
  value->AddRef(1);
  constants_.push_back(value);
}

Function::Function(const SymbolName& name, Instruction* code, int32_t paramCount)
    : Scope(name, true), code_(code), paramCount_(paramCount) {}

Function::~Function() {
  if (block_) block_->release();
  if (original_) original_->release(1);
}

Symbol* Function::clone() {
  Function* copy = new Function(symbolName(), code_, paramCount_);
  if (block_) copy->setCodeBlock(block_);
  // A clone of a clone refers to the first original, so no chain of clones is kept alive. The
  // destructor returns this reference.
  copy->original_ = original_ ? original_ : this;
  copy->original_->addRef(1);
  return copy;
}

void Function::print(int depth) {
  indent(depth);
  ee::consoleOut() << "Function (" << static_cast<const void*>(this) << ")" << ": name=" << getName() << '\n'
                   << std::flush;
}

// Dropping the block also drops this function's hold on its constants. The new code must not lie
// in that block unless something else keeps it alive.
void Function::setCode(Instruction* code) {
  if (block_) {
    block_->release();
    block_ = nullptr;
  }
  code_ = code;
}

void Function::setCodeBlock(FunctionCode* block) {
  // The new reference comes first: if the same block is passed again and this function holds its
  // only reference, releasing first would free it.
  if (block) block->addRef();
  if (block_) block_->release();
  block_ = block;
  code_ = block ? block->cells() : nullptr;
}

FormalParameter* Function::findParameter(int32_t index) {
  for (const auto& entry : members()) {
    Symbol* symbol = entry.second;
    if (symbol && symbol->isFormalParameter()) {
      FormalParameter* parameter = static_cast<FormalParameter*>(symbol);
      if (parameter->getIndex() == index) return parameter;
    }
  }
  return nullptr;
}

// With a count of 2, parameter 0 gets offset -3 and parameter 1 gets -2. Parameters whose index is
// out of range keep the offset they had.
void Function::bindParameters(int32_t count) {
  for (const auto& entry : members()) {
    Symbol* symbol = entry.second;
    if (!symbol || !symbol->isFormalParameter()) continue;
    FormalParameter* parameter = static_cast<FormalParameter*>(symbol);
    const int32_t index = parameter->getIndex();
    if (index >= 0 && index < count) parameter->setStackOffset(index - count - 1);
  }
}

void Function::addConstant(Value* value) {
  if (!value) return;
  // Constants live with the code block so that clones sharing the code keep them.
  if (!block_) {
    // create returns one reference and setCodeBlock adds another, so the release leaves the
    // function as sole owner. setCodeBlock also redirects code_ to the empty cells, which is why
    // the old pointer is saved and restored.
    FunctionCode* empty = FunctionCode::create(nullptr, 0);
    Instruction* code = code_;
    setCodeBlock(empty);
    empty->release();
    code_ = code;
  }
  block_->addConstant(value);
}

const rt::vector<Value*>& Function::getConstants() const {
  // The result is a reference, so a function without a block needs an empty list that outlives the
  // call.
  static const rt::vector<Value*> none;
  return block_ ? block_->constants() : none;
}
