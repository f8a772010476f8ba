#include "lib/config/Program.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "console/ee/Console.h"
#include "lib/config/BuiltinFunctions.h"
#include "lib/config/Function.h"
#include "lib/config/OptionFunctions.h"
#include "lib/config/Value.h"
#include "lib/config/Variable.h"
#include "lib/util/ErrorStream.h"

// The built-in functions register themselves while the program starts; this
// keeps their objects in every program that runs scripts.
[[gnu::used]] static const void* const kLinkedBuiltins[] = {&builtinFunctionsLinked, &optionFunctionsLinked};

Program::Program() : sp_(stack_), pc_(code_), emitCursor_(code_) {
  for (Instruction& cell : code_) cell.clear();
}

Program::~Program() {
  reset(nullptr);
  // Values still on the stack lose its references too.
  while (sp_ > stack_) popValue()->Release(1);
}

// ---- stack

void Program::overflowDrop(Value* value) {
  report("Stack overflow");
  // A value nobody holds yet goes away here.
  value->AddRef(1);
  value->Release(1);
}

void Program::push(Value* value) { pushValue(value ? value : nullValue()); }

Value* Program::pop() {
  if (sp_ == stack_) {
    report("Stack underflow");
    Value* none = nullValue();
    none->AddRef(1);
    return none;
  }
  return popValue();
}

Value* Program::peek(int32_t depth) const {
  if (depth < 0 || depth >= stackDepth()) return nullptr;
  return sp_[-1 - depth];
}

bool Program::lackOperands(int32_t n, const char* name) {
  if (frameDepth() >= n) return true;
  report("Illegal %s: Stack underflow", name);
  // What the frame holds was meant as this instruction's operands.
  while (sp_ > frameBase()) popValue()->Release(1);
  return false;
}

void Program::reportResult(Value* error) {
  report("%s", static_cast<ErrorValue*>(error)->Message());
  // A stored error value (read from a variable) keeps its holders.
  error->AddRef(1);
  error->Release(1);
}

// ---- emitting

Instruction* Program::overflowCell() {
  if (!overflowed_) compileError("Program memory overflow");
  overflowed_ = true;
  overflowCell_.clear();
  return &overflowCell_;
}

Instruction* Program::putValueSlow(Value* value) {
  if (!value) value = nullValue();
  Instruction* cell = emitCell();
  value->AddRef(1);
  if (cell == &overflowCell_) {
    value->Release(1);
    return cell;
  }
  // A cell of code moved out by finishFunction keeps that code's constant until
  // the cell is reused for one.
  auto found = firstMovedOutFrom(cell);
  if (found != movedOut_.end() && found->first == cell) {
    Value* old = found->second;
    movedOut_.erase(found);
    noteMovedOut();
    old->Release(1);
  }
  holdCell(cell);
  cell->setPointer(value);
  return cell;
}

rt::vector<Program::Constant>::iterator Program::firstMovedOutFrom(const Instruction* cell) {
  return std::lower_bound(movedOut_.begin(), movedOut_.end(), cell,
                          [](const Constant& entry, const Instruction* at) { return entry.first < at; });
}

template <class Visit>
void Program::takeHeld(const Instruction* from, Visit visit) {
  int32_t count = heldCount_;
  int32_t first = count;
  if (from == code_) {
    first = 0;
  } else {
    std::size_t start = static_cast<std::size_t>(from - code_);
    while (first > 0 && held_[first - 1] >= start) --first;
  }
  heldCount_ = first;
  for (int32_t i = first; i < count; ++i) visit(code_ + held_[i]);
}

rt::vector<Program::Constant> Program::getConstants() const {
  rt::vector<Constant> all;
  for (int32_t i = 0; i < heldCount_; ++i) all.emplace_back(code_ + held_[i], static_cast<Value*>(code_[held_[i]].pointer()));
  all.insert(all.end(), movedOut_.begin(), movedOut_.end());
  std::sort(all.begin(), all.end());
  return all;
}

void Program::reset(Instruction* start) {
  if (!start) start = code_;
  if (start < code_ || start >= code_ + kCodeSize) {
    report("Internal error: reset outside the code area");
    return;
  }
  takeHeld(start, [](Instruction* cell) { static_cast<Value*>(cell->pointer())->Release(1); });
  if (!movedOut_.empty()) {
    auto first = firstMovedOutFrom(start);
    std::size_t kept = static_cast<std::size_t>(first - movedOut_.begin());
    for (auto it = first; it != movedOut_.end(); ++it) it->second->Release(1);
    movedOut_.resize(kept);
    noteMovedOut();
  }
  pc_ = start;
  emitCursor_ = start;
  start->clear();
  overflowed_ = false;
}

// ---- running

void Program::run(Instruction* start) {
  // Code that did not fit is not run; its overflow was reported while it was
  // compiled.
  if (overflowed_) return;
  // Blocks and calls run nested on the processor's stack: a bound keeps a
  // runaway recursion or a pathological nesting from overrunning it.
  if (runDepth_ >= kMaxRunDepth) {
    report("Program nesting too deep");
    return;
  }
  ++runDepth_;
  const Program* outer = running_;
  running_ = this;
  pc_ = start ? start : code_;
  for (;;) {
    Handler handler = pc_->handler();
    if (!handler || handler == &Op::halt) break;
    handler(*this);
    if (status_) break;
    ++pc_;
  }
  running_ = outer;
  --runDepth_;
}

// ---- reports

void Program::report(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vreport(format, args);
  va_end(args);
}

void Program::reportAt(const char* file, int32_t line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  errorHook(file, line, format, args);
  va_end(args);
}

void Program::vreport(const char* format, va_list args) { errorHook(fileName_, line_, format, args); }

void Program::compileError(const char* text) { report("%s", text); }

void Program::errorHook(const char* file, int32_t line, const char* format, va_list args) {
  char text[ErrorStream::kMessageLimit];
  std::vsnprintf(text, sizeof text, format, args);
  LOG_MESSAGE(LOG_WARNING, (file ? file : "?") << "(" << line << "): " << text);
}

// ---- listing

void Program::listCode(Instruction* start) {
  std::ostream& out = ee::consoleOut();
  out << "--- disasm ---" << '\n' << std::flush;
  for (Instruction* cursor = start ? start : code_; !cursor->isEnd(); ++cursor) printInstruction(cursor);
}

namespace {

void printOffset(std::ostream& out, const char* label, int32_t offset) {
  out << label;
  if (offset != 0)
    out << "+" << offset;
  else
    out << "0";
  out << '\n' << std::flush;
}

}  // namespace

void Program::printInstruction(Instruction*& cursor) {
  std::ostream& out = ee::consoleOut();
  Handler handler = cursor->handler();
  const OpcodeRow* row = opcodeTable;
  while (row->handler && row->handler != handler) ++row;
  if (!row->handler) {
    out << "<Unknown instruction>" << '\n' << std::flush;
    return;
  }
  out << row->name << '\n' << std::flush;
  if (handler == &Op::invoke || handler == &Op::makearray || handler == &Op::makeinstance ||
      handler == &Op::srcline) {
    ++cursor;
    out << "\t" << cursor->word() << '\n' << std::flush;
  } else if (handler == &Op::push) {
    ++cursor;
    Value* value = static_cast<Value*>(cursor->pointer());
    out << "\t";
    if (!value)
      out << "<Null>";
    else if (value->IsString())
      out << '"' << value->ToString() << '"';
    else
      out << value->ToString();
    out << '\n' << std::flush;
  } else if (handler == &Op::srcfile) {
    ++cursor;
    const char* name = static_cast<const char*>(cursor->pointer());
    out << "\t\"" << (name ? name : "") << "\"" << '\n' << std::flush;
  } else if (handler == &Op::cond) {
    printOffset(out, "\tFalse:  ", cursor[1].word());
    printOffset(out, "\tNext:   ", cursor[2].word());
    cursor += 2;
  } else if (handler == &Op::loop) {
    static const char* const kLabels[] = {"\tTop:    ", "\tBody:   ", "\tUpdate: ", "\tBottom: ", "\tNext:   "};
    for (int i = 0; i < 5; ++i) printOffset(out, kLabels[i], cursor[1 + i].word());
    cursor += 5;
  }
}

// ---- functions

void Program::finishFunction(Function* function, int32_t paramCount) {
  Instruction* start = function->getCode();
  if (!start || start < code_ || start > emitCursor_) {
    report("Internal error: function body of %s is not in the code area", function->getName());
    return;
  }
  int32_t count = overflowed_ ? 0 : static_cast<int32_t>(emitCursor_ - start);
  FunctionCode* block = FunctionCode::create(start, count);
  function->setCodeBlock(block);
  block->release();
  // The body's constants stay held by the area, as moved-out ones, until
  // their cells are reused or reset.
  rt::vector<Constant> moved;
  takeHeld(start, [&moved](Instruction* cell) {
    moved.emplace_back(cell, static_cast<Value*>(cell->pointer()));
  });
  if (!moved.empty()) {
    auto at = firstMovedOutFrom(start);
    at = movedOut_.insert(at, moved.begin(), moved.end());
    std::inplace_merge(at, at + static_cast<std::ptrdiff_t>(moved.size()), movedOut_.end());
    noteMovedOut();
  }
  if (!overflowed_)
    for (auto it = firstMovedOutFrom(start); it != movedOut_.end(); ++it) function->addConstant(it->second);
  function->setParamCount(paramCount);
  // A body that overflowed was reported and is left empty; the enclosing code
  // is whole unless it had reached the area's last cell before the body began.
  if (start + 1 < code_ + kCodeSize) overflowed_ = false;
  emitCursor_ = start;
  // The enclosing code goes on here; until it does, the area ends here.
  start->clear();
  function->bindParameters(paramCount);
}
