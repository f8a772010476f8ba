// The machine itself: emitting, running, resetting, the stack, reports and the listing.
#include "lib/config/tests/ProgramFixture.h"

#include "console/ee/Console.h"
#include "lib/config/Function.h"
#include "lib/config/Variable.h"

namespace {

void bogus(Program&) {}

TEST_F(ProgramTest, EmptyAreaAndLeadingHaltRunNothing) {
  p.run(nullptr);
  EXPECT_EQ(p.stackDepth(), 0);
  op(Op::halt);
  pushInt(1);
  p.run(nullptr);
  EXPECT_EQ(p.stackDepth(), 0);
  EXPECT_TRUE(p.reports.empty());
  // Executed by hand, halt only reports.
  Op::halt(p);
  EXPECT_EQ(p.texts(), std::vector<std::string>{"Internal error: halt instruction executed"});
}

TEST_F(ProgramTest, ResetReleasesConstantsFromItsStart) {
  Value* kept = new IntValue(1);
  Value* dropped = new IntValue(2);
  kept->AddRef(1);
  dropped->AddRef(1);
  pushValue(kept);
  Instruction* middle = p.getEmitCursor();
  pushValue(dropped);
  EXPECT_EQ(kept->refCount(), 2);
  EXPECT_EQ(dropped->refCount(), 2);
  p.reset(middle);
  EXPECT_EQ(kept->refCount(), 2);
  EXPECT_EQ(dropped->refCount(), 1);
  EXPECT_EQ(p.getConstants().size(), 1u);
  EXPECT_TRUE(middle->isEnd());
  EXPECT_EQ(p.getEmitCursor(), middle);
  p.reset(nullptr);
  EXPECT_EQ(kept->refCount(), 1);
  EXPECT_TRUE(p.getConstants().empty());
  EXPECT_TRUE(p.getCode()->isEnd());
  kept->Release(1);
  dropped->Release(1);
}

TEST_F(ProgramTest, EmitValueOnACellReplacesItsConstant) {
  Value* first = new IntValue(1);
  first->AddRef(1);
  pushValue(first);
  p.reset(p.getCode());
  EXPECT_EQ(first->refCount(), 1);
  // The cell is reused: a new entry for it, no stale one.
  Instruction* pushCell = p.emit(Op::push);
  p.emitValue(new IntValue(5));
  p.reset(pushCell + 1);
  p.emitValue(new IntValue(6));
  EXPECT_EQ(p.getConstants().size(), 1u);
  p.run(nullptr);
  EXPECT_EQ(popText(), "IntValue:6");
  first->Release(1);
}

TEST_F(ProgramTest, ConstantsLeftByMovedOutBodies) {
  // An outer body with an inner one: each moved-out body leaves its constants
  // held by the area until its cells take new constants or are reset.
  Value* values[4];
  for (int i = 0; i < 4; ++i) {
    values[i] = new IntValue(i);
    values[i]->AddRef(1);
  }
  Instruction* start = p.getEmitCursor();
  Function* outer = new Function(SymbolName("outer"), start, 0);
  outer->addRef(1);
  pushValue(values[0]);
  Function* inner = new Function(SymbolName("inner"), p.getEmitCursor(), 0);
  inner->addRef(1);
  pushValue(values[1]);
  op(Op::ret);
  p.finishFunction(inner, 0);
  // The outer body goes on over the inner one's cells: its push cell is the
  // inner constant's cell, which now holds the new constant.
  pushValue(values[2]);
  op(Op::ret);
  p.finishFunction(outer, 0);
  EXPECT_EQ(values[1]->refCount(), 2);  // this test and the inner body
  EXPECT_EQ(values[2]->refCount(), 3);  // this test, the area and the outer body
  auto held = p.getConstants();
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held[0].second, values[0]);
  EXPECT_EQ(held[1].second, values[2]);
  EXPECT_LT(held[0].first, held[1].first);
  // A constant written over a left-behind one releases it.
  p.emit(Op::push);
  p.emitValue(values[3]);
  EXPECT_EQ(values[0]->refCount(), 2);  // this test and the outer body
  EXPECT_EQ(p.getConstants().size(), 2u);
  p.run(nullptr);
  EXPECT_EQ(popText(), "IntValue:3");
  p.reset(nullptr);
  EXPECT_TRUE(p.getConstants().empty());
  EXPECT_EQ(values[2]->refCount(), 2);
  EXPECT_EQ(values[3]->refCount(), 1);
  inner->release(1);
  outer->release(1);
  for (Value* v : values) {
    EXPECT_EQ(v->refCount(), 1);
    v->Release(1);
  }
}

TEST_F(ProgramTest, CodeAreaHolds8191CellsAndAnEndMarker) {
  pushInt(1);
  for (int i = 2; i < Program::kCodeSize - 1; ++i) p.emit(Op::noop);
  EXPECT_TRUE(p.reports.empty());
  EXPECT_TRUE(p.getCode()[Program::kCodeSize - 1].isEnd());
  Instruction* extra = p.emit(Op::noop);
  ASSERT_NE(extra, nullptr);
  extra->setWord(3);  // patching the returned cell is harmless
  p.emit(Op::noop);
  // Reported once for the code being compiled.
  EXPECT_EQ(p.texts(), std::vector<std::string>{"Program memory overflow"});
  EXPECT_TRUE(p.getCode()[Program::kCodeSize - 1].isEnd());
  // Code that did not fit is not run, and not reported again.
  p.run(nullptr);
  EXPECT_EQ(p.stackDepth(), 0);
  EXPECT_EQ(p.texts().size(), 1u);
  p.reset(nullptr);
  pushInt(4);
  p.run(nullptr);
  EXPECT_EQ(popText(), "IntValue:4");
}

TEST_F(ProgramTest, StackHolds1024Values) {
  Value* v = new IntValue(7);
  v->AddRef(1);
  for (int i = 0; i < Program::kStackSize; ++i) p.push(v);
  EXPECT_TRUE(p.reports.empty());
  p.push(v);
  EXPECT_EQ(p.texts(), std::vector<std::string>{"Stack overflow"});
  EXPECT_EQ(p.stackDepth(), Program::kStackSize);
  EXPECT_EQ(v->refCount(), Program::kStackSize + 1);
  clearStack();
  EXPECT_EQ(v->refCount(), 1);
  // An empty stack yields the null value with a reference of its own.
  Value* none = p.pop();
  EXPECT_TRUE(none->IsNull());
  none->Release(1);
  EXPECT_EQ(p.texts().back(), "Stack underflow");
  EXPECT_TRUE(nullValue()->IsNull());
  v->Release(1);
}

TEST_F(ProgramTest, ReportsCarryTheSourceLocation) {
  static const char kFile[] = "tracks/city.drv";
  p.emit(Op::srcfile);
  p.emitPointer(kFile);
  op(Op::srcline, {42});
  pushString("a");
  op(Op::neg);
  runAll();
  EXPECT_EQ(p.reports, std::vector<std::string>{"tracks/city.drv(42): Operator - not defined for StringValue"});
  EXPECT_STREQ(p.getFileName(), kFile);
  EXPECT_EQ(p.getLine(), 42);
  p.reportAt("other.drv", 3, "%d problems", 2);
  EXPECT_EQ(p.reports.back(), "other.drv(3): 2 problems");
}

TEST(ProgramReports, DefaultHookWritesAWarningWithFileAndLine) {
  Program program;
  ee::ConsoleCapture capture;
  program.reportAt("game.drv", 17, "Cannot find %s", "Car");
  program.report("Stack underflow");
  std::string out = capture.out();
  EXPECT_NE(out.find("WARNING : "), std::string::npos) << out;
  EXPECT_NE(out.find("game.drv(17): Cannot find Car"), std::string::npos) << out;
  EXPECT_NE(out.find("?(1): Stack underflow"), std::string::npos) << out;
}

TEST_F(ProgramTest, OutsideTextIsNeverAFormat) {
  // An error text holding "%" is reported as it is.
  pushString("x");
  pushInt(1);
  op(Op::rem);
  pushString("%s%n");
  op(Op::neg);
  runAll();
  EXPECT_EQ(p.texts(), (std::vector<std::string>{"Operator % not defined for StringValue",
                                                 "Operator - not defined for StringValue"}));
}

TEST_F(ProgramTest, TopLevelReturnStopsLaterStatements) {
  op(Op::ret);
  runAll();
  EXPECT_EQ(p.getStatus(), 1);
  // Each later statement runs its first instruction only.
  op(Op::srcline, {5});
  pushInt(1);
  runAll();
  EXPECT_EQ(p.getLine(), 5);
  EXPECT_EQ(p.stackDepth(), 0);
  // Instructions that otherwise follow in one step stop there too.
  op(Op::srcline, {8});
  op(Op::srcline, {9});
  runAll();
  EXPECT_EQ(p.getLine(), 8);
  pushInt(1);
  pushInt(2);
  runAll();
  EXPECT_EQ(popText(), "IntValue:1");
  EXPECT_EQ(p.stackDepth(), 0);
}

TEST_F(ProgramTest, ListingFormat) {
  static const char kFile[] = "a.drv";
  p.emit(Op::srcfile);
  p.emitPointer(kFile);
  op(Op::srcline, {7});
  pushInt(3);
  pushString("hi");
  pushValue(new FloatValue(2.5f));
  op(Op::cond, {0, 4});
  op(Op::loop, {6, 0, 0, 0, 2});
  op(Op::invoke, {2});
  op(Op::makearray, {0});
  op(Op::makeinstance, {-1});
  op(Op::and_);
  op(Op::xor_);
  op(Op::dup_x1);
  p.emit(bogus);
  op(Op::ret);
  ee::ConsoleCapture capture;
  p.listCode(nullptr);
  const char* expected =
      "--- disasm ---\n"
      "srcfile\n\t\"a.drv\"\n"
      "srcline\n\t7\n"
      "push\n\t3\n"
      "push\n\t\"hi\"\n"
      "push\n\t2.500000\n"
      "cond\n\tFalse:  0\n\tNext:   +4\n"
      "loop\n\tTop:    +6\n\tBody:   0\n\tUpdate: 0\n\tBottom: 0\n\tNext:   +2\n"
      "invoke\n\t2\n"
      "makearray\n\t0\n"
      "makeinstance\n\t-1\n"
      "and\n"
      "xor\n"
      "dup_x1\n"
      "<Unknown instruction>\n"
      "ret\n";
  EXPECT_EQ(capture.out(), expected);
}

TEST_F(ProgramTest, ListingFromAStartAndPrintInstructionMovesTheCursor) {
  pushInt(1);
  Instruction* second = op(Op::cond, {3, 5});
  op(Op::pop);
  ee::ConsoleCapture capture;
  Instruction* cursor = second;
  p.printInstruction(cursor);
  EXPECT_EQ(cursor, second + 2);
  capture.clear();
  p.listCode(second);
  EXPECT_EQ(capture.out(), "--- disasm ---\ncond\n\tFalse:  +3\n\tNext:   +5\npop\n");
}

TEST(OpcodeTable, Holds43InstructionsInNameOrder) {
  int rows = 0;
  while (opcodeTable[rows].handler) {
    if (rows > 0) {
      EXPECT_LT(std::string(opcodeTable[rows - 1].name), std::string(opcodeTable[rows].name));
    }
    ++rows;
  }
  EXPECT_EQ(rows, kOpcodeCount);
  EXPECT_EQ(opcodeTable[kOpcodeCount].name, nullptr);
}

TEST_F(ProgramTest, FinishFunctionMovesTheBodyOut) {
  Instruction* start = p.getEmitCursor();
  op(Op::srcline, {1});
  Function* f = new Function(SymbolName("f"), start + 2, 0);
  f->addRef(1);
  FormalParameter* a = new FormalParameter(SymbolName("a"), 0, nullValue(), 0);
  FormalParameter* b = new FormalParameter(SymbolName("b"), 1, nullValue(), 0);
  f->add(a);
  f->add(b);
  Value* k = new StringValue("k");
  k->AddRef(1);
  pushValue(k);
  op(Op::ret);
  Instruction* bodyStart = start + 2;
  p.finishFunction(f, 2);
  EXPECT_EQ(p.getEmitCursor(), bodyStart);
  EXPECT_TRUE(bodyStart->isEnd());
  EXPECT_NE(f->getCode(), bodyStart);
  EXPECT_EQ(f->getParamCount(), 2);
  EXPECT_EQ(a->getStackOffset(), -3);
  EXPECT_EQ(b->getStackOffset(), -2);
  ASSERT_EQ(f->getConstants().size(), 1u);
  EXPECT_EQ(f->getConstants()[0], k);
  EXPECT_EQ(k->refCount(), 3);  // this test, the area and the function
  ee::ConsoleCapture capture;
  p.listCode(f->getCode());
  EXPECT_EQ(capture.out(), "--- disasm ---\npush\n\t\"k\"\nret\n");
  p.reset(nullptr);
  EXPECT_EQ(k->refCount(), 2);
  f->release(1);
  EXPECT_EQ(k->refCount(), 1);
  k->Release(1);
}

}  // namespace
