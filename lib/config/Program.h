// The stack machine that runs compiled configuration code: one fixed code area,
// one fixed value stack, the interpreter loop, call frames, the code listing and
// the report sink.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <utility>

#include "lib/config/Value.h"
#include "lib/util/Containers.h"

class Program;
class Function;
class Scope;
class FormalParameter;

// One 8-byte code cell: an instruction (its handler), an operand (a 32-bit word
// or a pointer), or the end marker (all zero).
class Instruction {
 public:
  using Handler = void (*)(Program&);

  Instruction() = default;

  bool isEnd() const { return raw_ == 0; }
  Handler handler() const { return reinterpret_cast<Handler>(raw_); }
  int32_t word() const { return static_cast<int32_t>(static_cast<uint32_t>(raw_)); }
  void* pointer() const { return reinterpret_cast<void*>(raw_); }

  void setHandler(Handler handler) { raw_ = reinterpret_cast<uintptr_t>(handler); }
  // The rest of the cell is zero.
  void setWord(int32_t word) { raw_ = static_cast<uint32_t>(word); }
  void setPointer(const void* pointer) { raw_ = reinterpret_cast<uintptr_t>(pointer); }
  void clear() { raw_ = 0; }

 private:
  uintptr_t raw_ = 0;
};
static_assert(sizeof(Instruction) == 8, "a code cell is 8 bytes");

// One row of the instruction table that the listing uses: handler and name.
struct OpcodeRow {
  Instruction::Handler handler;
  const char* name;
};
constexpr int kOpcodeCount = 43;
// The 43 instructions in name order, then one all-zero row.
extern const OpcodeRow opcodeTable[kOpcodeCount + 1];

class Program {
 public:
  static constexpr int32_t kStackSize = 1024;
  static constexpr int32_t kCodeSize = 8192;
  // How deeply blocks and calls may nest.
  static constexpr int32_t kMaxRunDepth = 256;
  using Handler = Instruction::Handler;

  Program();
  virtual ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Runs from start (null: the first code cell) until the end marker, a halt,
  // or a ret; callers look at the status.
  virtual void run(Instruction* start = nullptr);
  // Adds one reference to the value and stores it on top of the stack.
  virtual void push(Value* value);
  // Takes the top value with the stack's reference; the caller releases it.
  virtual Value* pop();

  // Each writes one cell at the emit cursor, moves the cursor on, leaves an end
  // marker after it and returns the written cell for later patching.
  virtual Instruction* emit(Handler instruction) { return putHandler(instruction); }
  // An operand pointing at the value; the code area keeps one reference to it.
  virtual Instruction* emitValue(Value* value) { return putValue(value); }
  virtual Instruction* emitWord(int32_t word) { return putWord(word); }
  // The pointed-to data must outlive the code.
  virtual Instruction* emitPointer(const void* pointer) { return putPointer(pointer); }

  virtual void report(const char* format, ...) __attribute__((format(printf, 2, 3)));
  virtual void reportAt(const char* file, int32_t line, const char* format, ...)
      __attribute__((format(printf, 4, 5)));
  virtual void vreport(const char* format, va_list args);
  // The one sink of every report: a warning on the log stream, "file(line): text".
  virtual void errorHook(const char* file, int32_t line, const char* format, va_list args);
  // A fault of the code area while code is emitted. The machine knows only where
  // the running code is; a compiler replaces this to name the source it compiles.
  virtual void compileError(const char* text);

  // Moves the run and emit cursors to start (null: the first cell), releases the
  // constants of every cell from there on and leaves an end marker at start.
  void reset(Instruction* start = nullptr);
  // "--- disasm ---", then every instruction from start up to the end marker.
  void listCode(Instruction* start = nullptr);
  // Lists the instruction at the cursor and moves the cursor onto its last
  // operand cell.
  void printInstruction(Instruction*& cursor);
  // Moves a compiled body (from the function's code reference to the emit
  // cursor) out of the code area into the function.
  void finishFunction(Function* function, int32_t paramCount);

  // Inspection, for the compiler and for tests.
  Instruction* getCode() { return code_; }
  Instruction* getEmitCursor() { return emitCursor_; }
  Instruction* getPc() { return pc_; }
  int32_t getStatus() const { return status_; }
  const char* getFileName() const { return fileName_; }
  int32_t getLine() const { return line_; }
  // The program whose code runs now (the innermost run), null outside every
  // run: where a built-in's caller stands.
  static const Program* running() { return running_; }
  int32_t stackDepth() const { return static_cast<int32_t>(sp_ - stack_); }
  // The value `depth` entries below the top (0: the top), or null.
  Value* peek(int32_t depth = 0) const;
  // The code area's constants by cell, in cell order.
  using Constant = std::pair<const Instruction*, Value*>;
  rt::vector<Constant> getConstants() const;
  // Whether the code being compiled overflowed the area (reported once); such
  // code is not run. A reset, or a function body moved out, ends the state.
  bool overflowed() const { return overflowed_; }

 protected:
  // What the emit calls do, for a compiler's own emitting.
  Instruction* putHandler(Handler instruction) {
    Instruction* cell = emitCell();
    cell->setHandler(instruction);
    return cell;
  }
  Instruction* putWord(int32_t word) {
    Instruction* cell = emitCell();
    cell->setWord(word);
    return cell;
  }
  Instruction* putPointer(const void* pointer) {
    Instruction* cell = emitCell();
    cell->setPointer(pointer);
    return cell;
  }
  Instruction* putValue(Value* value) {
    // In line: the usual case of a cell that no moved-out body left a constant in.
    if (value && emitCursor_ < valueLimit_) {
      Instruction* cell = emitCell();
      value->AddRef(1);
      holdCell(cell);
      cell->setPointer(value);
      return cell;
    }
    return putValueSlow(value);
  }
  Instruction* putValueSlow(Value* value);
  // An instruction and its word: putHandler and putWord with one check of the
  // room they take.
  Instruction* putHandlerWord(Handler instruction, int32_t word) {
    Instruction* cell = emitCursor_;
    if (cell + 2 < code_ + kCodeSize) {
      cell[0].setHandler(instruction);
      cell[1].setWord(word);
      emitCursor_ = cell + 2;
      emitCursor_->clear();
      return cell;
    }
    cell = putHandler(instruction);
    putWord(word);
    return cell;
  }
  // A push of the value: putHandler(push) and putValue(value) with one check of
  // the room they take.
  Instruction* putPush(Value* value) {
    Instruction* cell = emitCursor_;
    if (value && cell + 1 < valueLimit_) {
      cell[0].setHandler(&Op::push);
      value->AddRef(1);
      holdCell(cell + 1);
      cell[1].setPointer(value);
      emitCursor_ = cell + 2;
      emitCursor_->clear();
      return cell;
    }
    cell = putHandler(&Op::push);
    putValue(value);
    return cell;
  }

 public:

  // The instructions. `and`, `or`, `xor` and `not` carry a trailing underscore
  // because their plain names are reserved words.
  struct Op {
    static void add(Program& p);
    static void and_(Program& p);
    static void aref(Program& p);
    static void assign(Program& p);
    static void cond(Program& p);
    static void createobject(Program& p);
    static void cref(Program& p);
    static void div(Program& p);
    static void dup(Program& p);
    static void dup_x1(Program& p);
    static void eq(Program& p);
    static void eval(Program& p);
    static void gt(Program& p);
    static void gte(Program& p);
    static void halt(Program& p);
    static void invoke(Program& p);
    static void iref(Program& p);
    static void logand(Program& p);
    static void lognot(Program& p);
    static void logor(Program& p);
    static void loop(Program& p);
    static void lt(Program& p);
    static void lte(Program& p);
    static void makearray(Program& p);
    static void makeinstance(Program& p);
    static void mul(Program& p);
    static void ne(Program& p);
    static void neg(Program& p);
    static void noop(Program& p);
    static void not_(Program& p);
    static void or_(Program& p);
    static void pop(Program& p);
    static void push(Program& p);
    static void pushthis(Program& p);
    static void rem(Program& p);
    static void ret(Program& p);
    static void shl(Program& p);
    static void shr(Program& p);
    static void srcfile(Program& p);
    static void srcline(Program& p);
    static void sub(Program& p);
    static void swap(Program& p);
    static void xor_(Program& p);
  };

 private:
  using Binary = Value* (Value::*)(Value*);
  using Unary = Value* (Value::*)();

  // The first stack entry of the current call (the bottom at top level).
  Value* const* frameBase() const { return fp_ ? fp_ : stack_; }
  int32_t frameDepth() const { return static_cast<int32_t>(sp_ - frameBase()); }
  // True when the current frame holds n values; otherwise reports, drops what
  // the frame holds and returns false.
  bool haveOperands(int32_t n, const char* name) { return frameDepth() >= n || lackOperands(n, name); }
  bool lackOperands(int32_t n, const char* name);
  void pushValue(Value* value) {
    if (sp_ == stack_ + kStackSize) return overflowDrop(value);
    value->AddRef(1);
    *sp_++ = value;
  }
  // Reports the overflow and drops a value nobody holds yet.
  void overflowDrop(Value* value);
  Value* popValue() { return *--sp_; }
  // Pushes a result, or reports it and drops it when it is an error.
  void pushResult(Value* result) {
    if (!result) return;
    if (result->IsError()) return reportResult(result);
    pushValue(result);
  }
  void reportResult(Value* error);
  // After an instruction that left top on the stack: an eval next has nothing
  // to do for a value that is not a reference, and is passed over.
  void passEval(Value* top) {
    if (pc_[1].handler() == &Op::eval && !top->IsReference()) ++pc_;
  }
  template <Binary operation>
  void binary(const char* name);
  // binary for + - * /, with plain integers and floats computed in place
  // (arith is the operator's valueops::Arith).
  template <Binary operation, int arith>
  void arithmetic(const char* name);
  template <Unary operation>
  void unary(const char* name);
  // What eval makes of v: false when v stays as it is, else true with the
  // value that replaces it (an error value is reported where it is pushed).
  bool evaluate(Value* v, Value*& result);
  // push and the eval after it in one step.
  void pushEvaluated(Value* value);
  void memberReference(bool classes);
  Value* callFunction(Function* function, Value* self, int32_t argc);
  Value* readParameter(FormalParameter* parameter);
  Instruction* emitCell() {
    if (emitCursor_ + 1 >= code_ + kCodeSize) return overflowCell();
    Instruction* cell = emitCursor_++;
    emitCursor_->clear();
    return cell;
  }
  // Reports the first overflow and hands out the spare cell.
  Instruction* overflowCell();
  Instruction* operand() { return ++pc_; }
  // Marks the cell as holding the constant written in it. Constants are only
  // written at the emit cursor, above every held cell, so the list stays in
  // cell order.
  void holdCell(const Instruction* cell) { held_[heldCount_++] = static_cast<uint16_t>(cell - code_); }
  // Calls visit(cell), in cell order, for every held cell from `from` on (all
  // lie below the emit cursor) and drops their marks.
  template <class Visit>
  void takeHeld(const Instruction* from, Visit visit);
  // The first moved-out constant at or after the cell.
  rt::vector<Constant>::iterator firstMovedOutFrom(const Instruction* cell);
  // Sets valueLimit_ after a change of movedOut_.
  void noteMovedOut() { valueLimit_ = movedOut_.empty() ? code_ + kCodeSize - 1 : code_; }

  Value* stack_[kStackSize];
  Value** sp_;
  Value** fp_ = nullptr;
  int32_t status_ = 0;
  // Guard cells after the area: an instruction at its end reads zeros, never
  // outside the object.
  static constexpr int32_t kGuardCells = 8;
  Instruction code_[kCodeSize + kGuardCells];
  Instruction* pc_;
  Instruction* emitCursor_;
  // The constants of the code area: a cell below the emit cursor that holds
  // one is listed here, in cell order, and has the value's pointer in itself.
  // A function body moved out leaves its cells' constants behind in movedOut_,
  // in cell order, until a reset or a new constant in the cell releases them.
  static_assert(kCodeSize <= 0x10000, "a held cell's index fits 16 bits");
  uint16_t held_[kCodeSize];
  int32_t heldCount_ = 0;
  rt::vector<Constant> movedOut_;
  // A constant is written in line at a cell below this: the area's last cell,
  // or the first while moved-out constants are left (a write over one of
  // theirs goes the slow way).
  Instruction* valueLimit_ = code_ + kCodeSize - 1;
  const char* fileName_ = "?";
  int32_t line_ = 1;
  static inline const Program* running_ = nullptr;
  // The argument count of the current call.
  int32_t argc_ = 0;
  bool overflowed_ = false;
  int32_t runDepth_ = 0;
  // Where an emit that does not fit writes.
  Instruction overflowCell_;
};
