// Script and native functions, called through invoke and makeinstance.
#include <functional>
#include <utility>

#include "console/ee/Console.h"
#include "lib/config/Class.h"
#include "lib/config/ExternalFunction.h"
#include "lib/config/Function.h"
#include "lib/config/Variable.h"
#include "lib/config/tests/ProgramFixture.h"

namespace {

// The tests write instructions by hand at the program's emit cursor, run them with runAll and take
// results off the stack with popText. The order of the push calls is therefore the order of the
// operands.
class CallTest : public ProgramTest {
 protected:
  void SetUp() override {
    global = getGlobalScope();
    // A global script variable that the constructors in InstanceTest add to, so a test can tell
    // which of them ran.
    made = new Variable(SymbolName("made"), new IntValue(0));
    global->add(made);
  }

  // Compiles a function with the given parameters into `owner`: the body is
  // emitted by `body`, then "push null; ret" ends it, as the compiler does.
  Function* define(Scope* owner, const char* name, std::vector<const char*> params,
                   const std::function<void(Function*)>& body) {
    // The cursor is read before anything is emitted, because this is the address where the
    // function's code begins. The parameters are added before the body is emitted, since the body
    // looks them up by name in f.
    Instruction* mark = p.getEmitCursor();
    Function* f = new Function(SymbolName(name), mark, 0);
    for (std::size_t i = 0; i < params.size(); ++i)
      f->add(new FormalParameter(SymbolName(params[i]), static_cast<int32_t>(i), nullValue(), 0));
    body(f);
    pushValue(nullValue());
    op(Op::ret);
    p.finishFunction(f, static_cast<int32_t>(params.size()));
    owner->add(f);
    return f;
  }
  // Emits the lookup of a parameter's value: the symbol is found now, while the code is being
  // written, and eval fetches its value when the code runs.
  void pushParameter(Function* f, const char* name) {
    pushSymbol(f->find(name));
    op(Op::eval);
  }
  // f(args...) at top level; returns the result's text.
  std::string call(Symbol* f, std::vector<Value*> args) {
    // An invoke expects the function first and then its arguments from left to right, with their
    // number as operand. The depth check at the end means this helper works only on an empty
    // stack; a test that keeps values below the call emits it by hand.
    pushSymbol(f);
    for (Value* v : args) pushValue(v);
    op(Op::invoke, {static_cast<int32_t>(args.size())});
    runAll();
    std::string result = popText();
    EXPECT_EQ(p.stackDepth(), 0);
    return result;
  }
  // add2(a, b) = a + b, in the global scope unless another is given
  Function* defineAdd2(Scope* owner = nullptr) {
    // The explicit ret returns the sum, so the null that define appends is not reached.
    return define(owner ? owner : global, "add2", {"a", "b"}, [this](Function* f) {
      pushParameter(f, "a");
      pushParameter(f, "b");
      op(Op::add);
      op(Op::ret);
    });
  }

  Scope* global = nullptr;
  Variable* made = nullptr;
};

TEST_F(CallTest, ScriptFunctionArguments) {
  Function* add2 = defineAdd2();
  // An empty report means that nothing may be reported. A missing parameter counts as nothing in
  // the sum, so {3} gives 3 + null = 3, and a surplus argument is dropped: {1, 2, 30} gives 1 + 2
  // = 3.
  struct Case {
    std::vector<int32_t> args;
    const char* result;
    const char* report;
  };
  const Case cases[] = {
      {{3, 4}, "IntValue:7", ""},
      // Too few: the missing parameter reads as the null value.
      {{3}, "IntValue:3", "add2: Incorrect number of arguments (1 not 2)"},
      {{}, "IntValue:0", "add2: Incorrect number of arguments (0 not 2)"},
      // Too many: the parameters take the first arguments.
      {{1, 2, 30}, "IntValue:3", "add2: Incorrect number of arguments (3 not 2)"},
  };
  for (const Case& c : cases) {
    p.reports.clear();
    std::vector<Value*> args;
    for (int32_t a : c.args) args.push_back(new IntValue(a));
    EXPECT_EQ(call(add2, args), c.result);
    if (*c.report)
      EXPECT_EQ(p.texts(), std::vector<std::string>{c.report});
    else
      EXPECT_TRUE(p.reports.empty());
  }
}

TEST_F(CallTest, RecursionReturnsThroughBranches) {
  // fact(n) = n <= 1 ? 1 : n * fact(n - 1)
  Function* fact = new Function(SymbolName("fact"), nullptr, 1);
  // define cannot be used here, because the body pushes the function's own symbol and so needs it
  // to exist beforehand. It is made without code, and setCode supplies the start address before
  // the first instruction is emitted.
  global->add(fact);
  fact->setCode(p.getEmitCursor());
  fact->add(new FormalParameter(SymbolName("n"), 0, nullValue(), 0));
  pushParameter(fact, "n");
  pushInt(1);
  op(Op::lte);
  // Both operands are offsets from the cond instruction itself and are filled in once the targets
  // are known: c[1] leads to the else branch, c[2] to the code after both. The first branch
  // follows the operands directly, and a halt closes each branch.
  Instruction* c = op(Op::cond, {0, 0});
  pushInt(1);
  op(Op::ret);
  op(Op::halt);
  c[1].setWord(static_cast<int32_t>(p.getEmitCursor() - c));
  pushParameter(fact, "n");
  pushSymbol(fact);
  pushParameter(fact, "n");
  pushInt(1);
  op(Op::sub);
  op(Op::invoke, {1});
  op(Op::mul);
  op(Op::ret);
  op(Op::halt);
  c[2].setWord(static_cast<int32_t>(p.getEmitCursor() - c));
  // Both branches return, so this is reached only if a ret inside a branch left just the branch
  // instead of the whole function.
  pushValue(nullValue());
  op(Op::ret);
  p.finishFunction(fact, 1);
  EXPECT_EQ(call(fact, {new IntValue(10)}), "IntValue:3628800");
  EXPECT_EQ(p.getStatus(), 0);
  EXPECT_TRUE(p.reports.empty());
}

TEST_F(CallTest, ReturnFromInsideALoopAndThis) {
  // f() { loop { return this } }
  Function* f = define(global, "f", {}, [this](Function*) {
    // The offsets count from the loop instruction: l[2] is set to the start of the body and l[5]
    // to the code after the loop. The other operands stay 0. If ret failed to leave the loop,
    // nothing in it would end the repetition.
    Instruction* l = op(Op::loop, {0, 0, 0, 0, 0});
    l[2].setWord(static_cast<int32_t>(p.getEmitCursor() - l));
    op(Op::pushthis);
    op(Op::ret);
    op(Op::halt);
    l[5].setWord(static_cast<int32_t>(p.getEmitCursor() - l));
  });
  // The function was called on no instance, so this is the global scope.
  EXPECT_EQ(call(f, {}), "SymbolValue:GLOBAL");
  EXPECT_TRUE(p.reports.empty());
}

TEST_F(CallTest, UnboundedRecursionStopsAtTheStackLimit) {
  // The function is nothing but a call to itself, so some limit has to end it. Made before its
  // code, like fact, because the body pushes its own symbol.
  Function* f = new Function(SymbolName("forever"), nullptr, 0);
  global->add(f);
  f->setCode(p.getEmitCursor());
  pushSymbol(f);
  op(Op::invoke, {0});
  op(Op::ret);
  p.finishFunction(f, 0);
  call(f, {});
  // An ASSERT, since front() on an empty list is undefined. Only the first report is compared, as
  // others may follow while the calls unwind; call() has already checked that the stack came back
  // empty.
  ASSERT_FALSE(p.reports.empty());
  EXPECT_EQ(p.texts().front(), "Program nesting too deep");
  // The stack limit holds as well when the frames are wide.
  p.reports.clear();
  Function* wide = new Function(SymbolName("wide"), nullptr, 0);
  global->add(wide);
  wide->setCode(p.getEmitCursor());
  // These eight values stay on the stack below each nested call, so here the stack runs out before
  // the nesting limit is reached, and the first report is a different one.
  for (int i = 0; i < 8; ++i) pushInt(i);
  pushSymbol(wide);
  op(Op::invoke, {0});
  op(Op::ret);
  p.finishFunction(wide, 0);
  call(wide, {});
  ASSERT_FALSE(p.reports.empty());
  EXPECT_EQ(p.texts().front(), "Stack overflow");
}

TEST_F(CallTest, DeeplyNestedBlocksStopAtTheNestingLimit) {
  // if (1) { if (1) { ... push 5 ... } } nested past the limit.
  const int depth = Program::kMaxRunDepth + 10;
  std::vector<Instruction*> conds;
  for (int i = 0; i < depth; ++i) {
    pushInt(1);
    conds.push_back(op(Op::cond, {0, 0}));
  }
  pushInt(5);
  // Blocks are closed from the innermost outwards, each with its own halt and with operand 2 set
  // to the cell after it. Operand 1 stays 0, as there is no else branch.
  for (int i = depth - 1; i >= 0; --i) {
    op(Op::halt);
    conds[i][2].setWord(static_cast<int32_t>(p.getEmitCursor() - conds[i]));
  }
  // This stands after the outermost block and has to run even though the nesting was cut off. The
  // 5 must not show up: 6 is the one value on the stack, and the limit is reported once, not per
  // level.
  pushInt(6);
  runAll();
  EXPECT_EQ(popText(), "IntValue:6");
  EXPECT_EQ(p.stackDepth(), 0);
  EXPECT_EQ(p.texts(), std::vector<std::string>{"Program nesting too deep"});
}

TEST_F(CallTest, BodyCannotReachBelowItsFrame) {
  // The body pops more than it pushed, then tries a call without operands.
  Value* argument = new IntValue(5);
  // The test holds a reference of its own, so the value outlives the call and its count can be
  // read at the end.
  argument->AddRef(1);
  Function* f = define(global, "greedy", {"a"}, [this](Function*) {
    // The frame starts out empty although the argument lies just below it. Each of the three
    // instructions has to report an underflow and leave the argument alone, and the body then goes
    // on to return 8.
    op(Op::pop);
    op(Op::swap);
    op(Op::invoke, {1});
    pushInt(8);
    op(Op::ret);
  });
  EXPECT_EQ(call(f, {argument}), "IntValue:8");
  EXPECT_EQ(p.texts(), (std::vector<std::string>{"Stack underflow", "Illegal swap: Stack underflow",
                                                 "Illegal invoke: Stack underflow"}));
  // Once the program has been reset, the test's own reference has to be the only one left. A
  // higher count would mean the call kept the argument, a lower one that it was released twice.
  p.reset(nullptr);
  EXPECT_EQ(argument->refCount(), 1);
  argument->Release(1);
}

TEST_F(CallTest, FailingArgumentInsideACall) {
  Function* add2 = defineAdd2();
  // outer(x) { return add2(1 - "a", x) }: the failed argument leaves add2
  // without its operands.
  Value* kept = new IntValue(2);
  kept->AddRef(1);
  Function* outer = define(global, "outer", {"x"}, [&](Function* f) {
    pushSymbol(add2);
    pushString("a");
    pushInt(1);
    op(Op::sub);
    pushParameter(f, "x");
    // This needs three entries, the function and two arguments, but the failed subtraction left
    // nothing, so the frame holds just add2 and x. It has to stop there and not make up the number
    // from the caller's part of the stack.
    op(Op::invoke, {2});
    op(Op::ret);
  });
  pushInt(100);  // the caller's own value below the call
  pushSymbol(outer);
  pushValue(kept);
  op(Op::invoke, {1});
  runAll();
  // outer returns the null value, which prints as IntValue:0, and the caller's 100 is still in
  // place beneath it.
  EXPECT_EQ(popText(), "IntValue:0");
  EXPECT_EQ(popText(), "IntValue:100");
  EXPECT_EQ(p.texts(), (std::vector<std::string>{"Operator - not defined for StringValue",
                                                 "Illegal invoke: Stack underflow"}));
  EXPECT_EQ(kept->refCount(), 1);
  kept->Release(1);
}

TEST_F(CallTest, ClonesShareTheCode) {
  // The test takes a reference to both scopes because neither is added to the global one;
  // releasing it ends the scope.
  Scope* home = new Scope(SymbolName("home"), true);
  home->addRef(1);
  Function* add2 = defineAdd2(home);
  Scope* other = new Scope(SymbolName("other"), true);
  other->addRef(1);
  Function* copy = static_cast<Function*>(add2->clone());
  other->add(copy);
  // Compared while the original still exists: add2 must not be used once home has been released.
  EXPECT_EQ(copy->getCode(), add2->getCode());
  // The original goes away with its scope; the clone still runs.
  home->release(1);
  EXPECT_EQ(call(copy, {new IntValue(1), new IntValue(2)}), "IntValue:3");
  other->release(1);
}

TEST_F(CallTest, FunctionQueriesAndPrint) {
  Function* add2 = defineAdd2();
  // Positions count from 0, so 1 is the second parameter; a position past the end or below 0 gives
  // null.
  EXPECT_EQ(add2->findParameter(1), add2->find("b"));
  EXPECT_EQ(add2->findParameter(2), nullptr);
  EXPECT_EQ(add2->findParameter(-1), nullptr);
  ee::ConsoleCapture capture;
  add2->print(2);
  EXPECT_FALSE(add2->printValue(0));
  std::string out = capture.out();
  // The first 12 and last 13 characters are compared and what lies between the parentheses is left
  // open. The argument 2 shows as two spaces of indentation. As the output still ends with the
  // name, printValue has written nothing.
  EXPECT_EQ(out.substr(0, 12), "  Function (");
  EXPECT_EQ(out.substr(out.size() - 13), "): name=add2\n");
}

// recordCall is handed over as a plain function and has no object to store into, so it leaves what
// it saw in these globals. Each call overwrites them.
Scope* seenScope = nullptr;
Program* seenProgram = nullptr;
std::vector<std::string> seenArgs;

Value* recordCall(Scope* scope, int32_t n, Value** args) {
  seenScope = scope;
  seenProgram = scope ? scope->getProgram() : nullptr;
  seenArgs.clear();
  // The texts are copied into strings, so the checks made after the call do not depend on the
  // arguments still being there.
  for (int32_t i = 0; i < n; ++i) seenArgs.push_back(args[i]->ToString());
  return new StringValue("done");
}

TEST_F(CallTest, NativeFunctions) {
  ExternalFunction* native = new ExternalFunction(SymbolName("native"), recordCall);
  global->add(native);
  EXPECT_EQ(call(native, {new IntValue(1), new StringValue("two")}), "StringValue:done");
  EXPECT_EQ(seenScope, global);
  EXPECT_EQ(seenProgram, &p);
  EXPECT_EQ(seenArgs, (std::vector<std::string>{"1", "two"}));
  EXPECT_TRUE(p.reports.empty());

  // Without a function behind it, the call still gives a result, an ErrorValue with the name in
  // its text, and reports nothing.
  ExternalFunction* bare = new ExternalFunction(SymbolName("bare"), nullptr);
  global->add(bare);
  EXPECT_EQ(call(bare, {new IntValue(1)}), "ErrorValue:bare: Not initialized");
  EXPECT_TRUE(p.texts().empty());

  // A copy in an instance receives the instance.
  Class* cls = new Class(SymbolName("Widget"));
  global->add(cls);
  cls->add(new ExternalFunction(SymbolName("poke"), recordCall));
  Scope* w = cls->createInstance("w", "", "t.drv", 1);
  global->add(w);
  call(w->find("poke"), {});
  EXPECT_EQ(seenScope, w);
  ee::ConsoleCapture capture;
  native->print(0);
  EXPECT_EQ(capture.out().substr(0, 18), "ExternalFunction (");
}

int32_t sideEffects = 0;
Value* sideEffect(Scope*, int32_t, Value**) {
  ++sideEffects;
  return new IntValue(1);
}

TEST_F(CallTest, LogicalOperatorsSeeBothOperandsEvaluated) {
  // 0 && effect() and 1 || effect(): the call runs either way.
  ExternalFunction* effect = new ExternalFunction(SymbolName("effect"), sideEffect);
  global->add(effect);
  sideEffects = 0;
  pushInt(0);
  pushSymbol(effect);
  op(Op::invoke, {0});
  // The call was emitted before the operator, so the function has run by the time logand sees the
  // 0. Two side effects show that neither operator skips its right operand. The results come off
  // in reverse: 1 || 1 first, then 0 && 1.
  op(Op::logand);
  pushInt(1);
  pushSymbol(effect);
  op(Op::invoke, {0});
  op(Op::logor);
  runAll();
  EXPECT_EQ(sideEffects, 2);
  EXPECT_EQ(popText(), "IntValue:1");
  EXPECT_EQ(popText(), "IntValue:0");
}

TEST_F(CallTest, BadCountsInHandWrittenCode) {
  // This value has to survive all three instructions, so a bad count must be refused before
  // anything is popped. For makeinstance -1 is a legal count meaning no argument list, which is
  // why the bad one here is -5.
  pushInt(1);
  op(Op::invoke, {-2});
  op(Op::makearray, {2147483647});
  op(Op::makeinstance, {-5});
  runAll();
  EXPECT_EQ(popText(), "IntValue:1");
  EXPECT_EQ(p.texts(), (std::vector<std::string>{"Illegal invoke: bad argument count -2",
                                                 "Illegal makearray: bad element count 2147483647",
                                                 "Illegal makeinstance: bad argument count -5"}));
}

// Hands back the argument itself, not a copy, or null when there is none.
Value* firstArgument(Scope*, int32_t n, Value** args) { return n > 0 ? args[0] : nullptr; }

TEST_F(CallTest, ANativeMayReturnItsArgument) {
  ExternalFunction* identity = new ExternalFunction(SymbolName("identity"), firstArgument);
  global->add(identity);
  // The argument is made by the code, so the stack holds its only reference.
  pushSymbol(identity);
  pushString("a");
  pushString("b");
  // The sum is a new value that no constant in the code refers to. The result is that same object,
  // so it must be kept alive while the call drops its arguments. A native returning null, as in
  // the last check, gives the null value.
  op(Op::add);
  op(Op::invoke, {1});
  runAll();
  EXPECT_EQ(popText(), "StringValue:ab");
  EXPECT_EQ(call(identity, {}), "IntValue:0");
}

TEST_F(CallTest, NotAFunction) {
  Variable* v = new Variable(SymbolName("v"), nullValue());
  global->add(v);
  std::vector<std::pair<Value*, const char*>> cases = {
      {new IntValue(3), "3: Not a function"},
      {new SymbolValue(v), "v: Not a function"},
      {new SymbolValue(nullptr), "<Null>: Not a function"},
      {new MultiSymbolValue({v, v}), "<Multiple symbols>: Not a function"},
  };
  for (auto& c : cases) {
    p.reports.clear();
    // The value called and its argument both have to leave the stack, with a null value as the
    // result, so that the code after a failed call finds the stack as it expects.
    pushValue(c.first);
    pushInt(1);
    op(Op::invoke, {1});
    runAll();
    EXPECT_EQ(popText(), "IntValue:0");
    EXPECT_EQ(p.stackDepth(), 0);
    EXPECT_EQ(p.texts(), std::vector<std::string>{c.second});
  }
}

class InstanceTest : public CallTest {
 protected:
  void SetUp() override {
    // Has to come first, because it sets global and made, which the lines below use.
    CallTest::SetUp();
    car = new Class(SymbolName("Car"));
    global->add(car);
    car->add(new Variable(SymbolName("speed"), nullValue()));
    // $ctor0() { made = made + 1 }
    define(car, "$ctor0", {}, [this](Function*) { increment(); });
    // $ctor1(a, b) { made = made + 10; speed = a + b }
    define(car, "$ctor1", {"a", "b"}, [this](Function* f) {
      // After counting, the body assigns to the instance's own member: this and "speed" go through
      // iref to give the target, then a + b is assigned. The final pop drops what assign leaves on
      // the stack.
      increment(10);
      op(Op::pushthis);
      pushString("speed");
      op(Op::iref);
      pushParameter(f, "a");
      pushParameter(f, "b");
      op(Op::add);
      op(Op::assign);
      op(Op::pop);
    });
  }
  void increment(int32_t by = 1) {
    // The symbol is pushed twice: the first stays as the target of assign, the second is turned by
    // eval into the old value. With made at 0 and by at 10, assign stores 0 + 10.
    pushSymbol(made);
    pushSymbol(made);
    op(Op::eval);
    pushInt(by);
    op(Op::add);
    op(Op::assign);
    op(Op::pop);
  }
  // new cls name [pattern] (args...)
  std::string makeInstance(Value* cls, const char* name, const char* pattern, int32_t n) {
    // The operands of makeinstance are the name, the pattern or null, the class and then the
    // arguments 1 to n. With n = -1 the loop pushes nothing and the instruction receives -1, which
    // means no argument list at all.
    pushString(name);
    if (pattern)
      pushString(pattern);
    else
      pushValue(nullValue());
    pushValue(cls);
    for (int32_t i = 0; i < n; ++i) pushInt(i + 1);
    op(Op::makeinstance, {n});
    runAll();
    std::string result = popText();
    EXPECT_EQ(p.stackDepth(), 0);
    return result;
  }
  // Gives the newest instance; the class must already have one, as back() on an empty list is
  // undefined.
  Scope* lastInstance() { return car->getInstances().back(); }
  Class* car = nullptr;
};

TEST_F(InstanceTest, ConstructorChoice) {
  struct Case {
    int32_t n;
    int32_t made;
    const char* report;
  };
  const Case cases[] = {
      {-1, 1, ""},  // no argument list: the constructor without parameters
      {0, 1, ""},
      {2, 10, ""},
      {1, 0, "Car has no constructor with 1 argument"},
      {3, 0, "Car has no constructor with 3 arguments"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    p.reports.clear();
    // Reset for each row, so that 1 stands for $ctor0, 10 for $ctor1 and 0 for no constructor run.
    made->setValue(new IntValue(0));
    // The instance is expected even where no constructor fits: the mismatch is reported, but the
    // object is still made.
    EXPECT_EQ(makeInstance(new SymbolValue(car), "car1", nullptr, c.n), "SymbolValue:car1");
    EXPECT_EQ(made->getValue()->ToInt(), c.made);
    if (*c.report)
      EXPECT_EQ(p.texts(), std::vector<std::string>{c.report});
    else
      EXPECT_TRUE(p.reports.empty()) << p.reports.front();
  }
  // The two-argument constructor set the instance's own speed: 1 + 2.
  Scope* withArgs = car->getInstances()[2];
  // Each row made one instance, so index 2 belongs to the third row, the one with two arguments.
  // The class's own speed has to stay null, which shows that the instance has a separate variable.
  EXPECT_STREQ(static_cast<Variable*>(withArgs->find("speed"))->getValue()->ToString(), "3");
  EXPECT_TRUE(static_cast<Variable*>(car->find("speed"))->getValue()->IsNull());
}

TEST_F(InstanceTest, NamesAndPatterns) {
  makeInstance(new SymbolValue(car), "car1", nullptr, -1);
  EXPECT_STREQ(lastInstance()->getName(), "car1");
  // Without a pattern the name serves as one.
  EXPECT_STREQ(lastInstance()->getPattern(), "car1");
  makeInstance(new SymbolValue(car), "any", "car*", -1);
  EXPECT_STREQ(lastInstance()->getPattern(), "car*");
  EXPECT_TRUE(lastInstance()->nameMatches("car7"));
}

Scope* nativeCtorScope = nullptr;
int32_t nativeCtorArgs = -1;
Value* nativeCtor(Scope* scope, int32_t n, Value**) {
  nativeCtorScope = scope;
  nativeCtorArgs = n;
  return new IntValue(1);
}

TEST_F(InstanceTest, NativeConstructorNeedsAnArgumentList) {
  Class* gadget = new Class(SymbolName("Gadget"));
  global->add(gadget);
  gadget->add(new ExternalFunction(SymbolName("$ctor0"), nativeCtor));
  // Set to -1 so that a constructor that did not run can be told from one called with 0 arguments.
  // Unlike the script $ctor0, the native one is skipped when there is no argument list, and it is
  // called with 2 arguments despite its name.
  nativeCtorArgs = -1;
  EXPECT_EQ(makeInstance(new SymbolValue(gadget), "g1", nullptr, -1), "SymbolValue:g1");
  EXPECT_EQ(nativeCtorArgs, -1);
  EXPECT_EQ(makeInstance(new SymbolValue(gadget), "g2", nullptr, 2), "SymbolValue:g2");
  EXPECT_EQ(nativeCtorArgs, 2);
  EXPECT_EQ(nativeCtorScope, gadget->getInstances().back());
  EXPECT_TRUE(p.reports.empty());
}

TEST_F(InstanceTest, ClassValueFailures) {
  std::vector<std::pair<Value*, const char*>> cases = {
      {new IntValue(3), "Illegal makeinstance: 3 not a symbol"},
      {new MultiSymbolValue({car}), "Illegal makeinstance: <Multiple symbols> not a symbol"},
      {new SymbolValue(nullptr), "Illegal makeinstance: null symbol"},
      {new SymbolValue(made), "Illegal makeinstance: made not a class"},
  };
  for (auto& c : cases) {
    p.reports.clear();
    // A failed makeinstance takes its operands off but pushes no result, hence "<empty>", whereas
    // a failed invoke leaves a null value.
    EXPECT_EQ(makeInstance(c.first, "x", nullptr, 1), "<empty>");
    EXPECT_EQ(p.texts(), std::vector<std::string>{c.second});
  }
  EXPECT_TRUE(car->getInstances().empty());
  // Too few operands: reported, nothing read below them.
  pushValue(new SymbolValue(car));
  // Even without arguments the instruction needs a name, a pattern and a class, and only the class
  // is there. That one operand has to be removed as well, leaving the stack empty.
  op(Op::makeinstance, {-1});
  runAll();
  EXPECT_EQ(p.stackDepth(), 0);
  EXPECT_EQ(p.texts().back(), "Illegal makeinstance: Stack underflow");
}

}  // namespace
