// The machine on a loop-heavy hand-assembled program: arithmetic, a script
// function call and an array append per round. Reports instructions per second.
#include <benchmark/benchmark.h>

#include "lib/config/Function.h"
#include "lib/config/Program.h"
#include "lib/config/Scope.h"
#include "lib/config/Value.h"
#include "lib/config/Variable.h"

namespace {

using Op = Program::Op;

// The sum adds i * 2 + 1 per round, so 1000 rounds give 999 * 1000 + 1000 = 1000000, which is
// kRounds * kRounds and fits an int32_t.
constexpr int32_t kRounds = 1000;
// Instructions executed per round: the condition 4, the body 19, the called
// function 8, the update 7.
constexpr int64_t kInstructionsPerRound = 4 + 19 + 8 + 7;

// The constructor assembles the code once, and runOnce runs it again from loop without a reset.
// The symbol pointers are borrowed: the global scope holds the symbols.
struct Machine {
  Program program;
  Variable* i;
  Variable* sum;
  Variable* arr;
  Function* step;
  Instruction* loop;

  void push(Value* v) {
    program.emit(Op::push);
    program.emitValue(v);
  }
  void pushSymbol(Symbol* s) { push(new SymbolValue(s)); }
  void read(Symbol* s) {
    pushSymbol(s);
    program.emit(Op::eval);
  }
  Variable* variable(const char* name) {
    Variable* v = new Variable(SymbolName(name), nullValue());
    getGlobalScope()->add(v);
    return v;
  }

  Machine() {
    i = variable("i");
    sum = variable("sum");
    arr = variable("arr");
    // step(a, b) { return a * 2 + b; }
    step = new Function(SymbolName("step"), program.getEmitCursor(), 0);
    getGlobalScope()->add(step);
    step->add(new FormalParameter(SymbolName("a"), 0, nullValue(), 0));
    step->add(new FormalParameter(SymbolName("b"), 1, nullValue(), 0));
    read(step->find("a"));
    push(new IntValue(2));
    program.emit(Op::mul);
    read(step->find("b"));
    program.emit(Op::add);
    program.emit(Op::ret);
    // A second return, of the null value, for a body that runs off its end; here the ret before it
    // is taken first.
    push(nullValue());
    program.emit(Op::ret);
    // Moves the body out and sets the emit cursor back to its start, so the loop below is
    // assembled over the same cells. Taking the loop cell any earlier would point into the body.
    program.finishFunction(step, 2);

    // while (i < kRounds) { sum = sum + step(i, 1); arr = arr + i; } with i = i + 1 as update
    loop = program.emit(Op::loop);
    Instruction* offsets[5];
    // The five words are the offsets of top, body, update, bottom and next, counted from the loop
    // cell and patched once known. With the loop cell at 0 and the words at 1 to 5, the condition
    // starts at 6; its 7 cells put the body at 13. The bottom offset stays 0, as there is no such
    // part.
    for (Instruction*& o : offsets) o = program.emitWord(0);
    auto here = [this] { return static_cast<int32_t>(program.getEmitCursor() - loop); };
    offsets[0]->setWord(here());
    read(i);
    push(new IntValue(kRounds));
    program.emit(Op::lt);
    // Each part ends in a halt, which the instruction counts per round leave out.
    program.emit(Op::halt);
    offsets[1]->setWord(here());
    pushSymbol(sum);
    read(sum);
    pushSymbol(step);
    read(i);
    push(new IntValue(1));
    program.emit(Op::invoke);
    program.emitWord(2);
    program.emit(Op::add);
    program.emit(Op::assign);
    program.emit(Op::pop);
    pushSymbol(arr);
    read(arr);
    read(i);
    program.emit(Op::add);
    program.emit(Op::assign);
    program.emit(Op::pop);
    program.emit(Op::halt);
    offsets[2]->setWord(here());
    pushSymbol(i);
    read(i);
    push(new IntValue(1));
    program.emit(Op::add);
    program.emit(Op::assign);
    program.emit(Op::pop);
    program.emit(Op::halt);
    offsets[4]->setWord(here());
  }

  void runOnce() {
    // Fresh values for every run; an array carried over would grow by another 1000 elements each
    // time and fail the size check.
    i->setValue(new IntValue(0));
    sum->setValue(new IntValue(0));
    arr->setValue(new ArrayValue(0));
    program.run(loop);
  }
};

void BM_LoopProgram(benchmark::State& state) {
  // The benchmark library may call this function several times; each new Machine then replaces the
  // earlier symbols of the same names in the global scope.
  Machine* m = new Machine;
  for (auto _ : state) {
    m->runOnce();
    benchmark::DoNotOptimize(m->sum->getValue());
  }
  if (m->sum->getValue()->ToInt() != kRounds * kRounds ||
      static_cast<ArrayValue*>(m->arr->getValue())->Size() != kRounds)
    state.SkipWithError("wrong result");
  state.SetItemsProcessed(state.iterations() * kRounds * kInstructionsPerRound);
  state.counters["instructions/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kRounds * kInstructionsPerRound),
                         benchmark::Counter::kIsRate);
  delete m;
}
BENCHMARK(BM_LoopProgram);

}  // namespace

BENCHMARK_MAIN();
