// The instructions on hand-assembled code.
#include <functional>

#include "lib/config/Class.h"
#include "lib/config/Constant.h"
#include "lib/config/Variable.h"
#include "lib/config/tests/ProgramFixture.h"

namespace {

using Make = std::function<Value*()>;
// A table row holds a function that builds the value, not the value itself, so a fresh one is made
// only when the row runs.
Make I(int32_t v) {
  return [v] { return new IntValue(v); };
}
Make F(float v) {
  return [v] { return new FloatValue(v); };
}
// Captures the pointer, not the text, so the characters must outlive the row; string literals do.
Make S(const char* v) {
  return [v] { return new StringValue(v); };
}
Make T(float seconds) {
  return [seconds] { return new TimeValue(seconds); };
}

// One table row, shared by both operator tests. Rows for one operand leave `right` empty, and
// calling an empty std::function throws, so the test that uses them must call only `left`.
struct BinaryCase {
  const char* name;
  Program::Handler handler;
  Make left, right;
  const char* result;  // "<empty>" when the instruction reports
  const char* report;  // "" when it does not
};

// Pushes left, then right, so the right operand is on top when the handler runs.
TEST_F(ProgramTest, TwoOperandInstructions) {
  // The less obvious results: integer division truncates toward zero, so -7 / 2 is -3 with
  // remainder -1. A shift by 33 acts as a shift by 1 (33 mod 32), giving 2. 65536 * 65536 is 2^32,
  // which wraps to 0 in 32 bits. Two strings compare as text, so "10" is less than "9". With a
  // string and an integer the left operand decides: 3 + "12" is 15, "12" + 3 is "123". 90 seconds
  // plus 30 is 120, shown as 2:00.
  const BinaryCase cases[] = {
      {"add", Op::add, I(3), S("12"), "IntValue:15", ""},
      {"add text", Op::add, S("12"), I(3), "StringValue:123", ""},
      {"sub", Op::sub, I(7), I(9), "IntValue:-2", ""},
      {"mul", Op::mul, I(6), F(0.5f), "FloatValue:3.000000", ""},
      {"div", Op::div, I(-7), I(2), "IntValue:-3", ""},
      {"rem", Op::rem, I(-7), I(2), "IntValue:-1", ""},
      {"shl", Op::shl, I(1), I(33), "IntValue:2", ""},
      {"shr", Op::shr, I(-8), I(1), "IntValue:-4", ""},
      {"and", Op::and_, I(6), I(3), "IntValue:2", ""},
      {"or", Op::or_, I(6), I(3), "IntValue:7", ""},
      {"xor", Op::xor_, I(6), I(3), "IntValue:5", ""},
      {"eq", Op::eq, I(1), F(1.0f), "IntValue:1", ""},
      {"ne", Op::ne, S("a"), S("a"), "IntValue:0", ""},
      {"lt", Op::lt, S("10"), S("9"), "IntValue:1", ""},
      {"gt", Op::gt, I(2), F(2.5f), "IntValue:0", ""},
      {"lte", Op::lte, I(2), I(2), "IntValue:1", ""},
      {"gte", Op::gte, F(1.5f), I(2), "IntValue:0", ""},
      {"logand", Op::logand, F(0.5f), I(1), "IntValue:1", ""},
      {"logor", Op::logor, I(0), S(""), "IntValue:0", ""},
      {"sub of texts", Op::sub, S("a"), S("b"), "<empty>", "Operator - not defined for StringValue"},
      {"div by zero", Op::div, I(7), I(0), "<empty>", "Divide by zero"},
      {"add floats", Op::add, F(0.25f), F(1.5f), "FloatValue:1.750000", ""},
      {"sub float and integer", Op::sub, F(2.5f), I(4), "FloatValue:-1.500000", ""},
      {"div integer by float", Op::div, I(3), F(0.5f), "FloatValue:6.000000", ""},
      {"div float by integer zero", Op::div, F(3.0f), I(0), "<empty>", "Divide by zero"},
      {"div integer by float zero", Op::div, I(3), F(0.0f), "<empty>", "Divide by zero"},
      {"mul wraps", Op::mul, I(65536), I(65536), "IntValue:0", ""},
      {"div of the lowest integer by -1", Op::div, I(INT32_MIN), I(-1), "IntValue:-2147483648", ""},
      {"time keeps its kind", Op::add, T(90.0f), I(30), "TimeValue:2:00", ""},
      {"a time on the right too", Op::mul, I(2), T(1.5f), "TimeValue:3", ""},
      {"shl of text", Op::shl, S("a"), I(1), "<empty>", "Operator << not defined for StringValue"},
  };
  for (const BinaryCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The program serves all rows, so reports of the row before must go first.
    p.reports.clear();
    pushValue(c.left());
    pushValue(c.right());
    op(c.handler);
    runAll();
    EXPECT_EQ(popText(), c.result);
    // With the result popped, an empty stack shows that both operands were consumed, also in the
    // rows that report and push nothing.
    EXPECT_EQ(p.stackDepth(), 0);
    if (*c.report)
      EXPECT_EQ(p.texts(), std::vector<std::string>{c.report});
    else
      EXPECT_TRUE(p.reports.empty());
  }
}

TEST_F(ProgramTest, OneOperandInstructions) {
  // not is bitwise, so ~0 is -1, while lognot gives a truth value. 0.5 yields 1 under lognot,
  // although the logand row of the other table takes 0.5 as true.
  const BinaryCase cases[] = {
      {"neg", Op::neg, I(5), nullptr, "IntValue:-5", ""},
      {"not", Op::not_, I(0), nullptr, "IntValue:-1", ""},
      {"lognot", Op::lognot, F(0.5f), nullptr, "IntValue:1", ""},
      {"neg of text", Op::neg, S("a"), nullptr, "<empty>", "Operator - not defined for StringValue"},
      {"not of text", Op::not_, S("a"), nullptr, "<empty>", "Operator ~ not defined for StringValue"},
  };
  for (const BinaryCase& c : cases) {
    SCOPED_TRACE(c.name);
    p.reports.clear();
    pushValue(c.left());
    op(c.handler);
    runAll();
    EXPECT_EQ(popText(), c.result);
    if (*c.report)
      EXPECT_EQ(p.texts(), std::vector<std::string>{c.report});
    else
      EXPECT_TRUE(p.reports.empty());
  }
}

// add finds one operand of two, reports and drops it. Were the 1 left behind, lognot would find an
// operand and the second report would be missing.
TEST_F(ProgramTest, OperatorsWithoutOperandsReportAndDropWhatIsThere) {
  pushInt(1);
  op(Op::add);
  op(Op::lognot);
  runAll();
  EXPECT_EQ(p.stackDepth(), 0);
  EXPECT_EQ(p.texts(), (std::vector<std::string>{"Illegal add: Stack underflow", "Illegal lognot: Stack underflow"}));
}

TEST_F(ProgramTest, StackInstructions) {
  pushString("a");
  pushString("b");
  // Copies the top entry beneath the one below it: a b becomes b a b, with the top on the right.
  op(Op::dup_x1);
  runAll();
  EXPECT_EQ(popText(), "StringValue:b");
  EXPECT_EQ(popText(), "StringValue:a");
  EXPECT_EQ(popText(), "StringValue:b");

  pushString("a");
  pushString("b");
  // a b becomes b a. The dup and pop after the push of c cancel out, so the pops below see c, a,
  // b.
  op(Op::swap);
  pushString("c");
  op(Op::dup);
  op(Op::pop);
  op(Op::noop);
  runAll();
  EXPECT_EQ(popText(), "StringValue:c");
  EXPECT_EQ(popText(), "StringValue:a");
  EXPECT_EQ(popText(), "StringValue:b");
  EXPECT_TRUE(p.reports.empty());

  // Five instructions but four reports: dup_x1 and swap need two entries, report, and leave the 1
  // in place, unlike the operators, which drop what they find. The first pop then takes the 1, and
  // the second pop and dup find nothing.
  pushInt(1);
  op(Op::dup_x1);
  op(Op::swap);
  op(Op::pop);
  op(Op::pop);
  op(Op::dup);
  runAll();
  EXPECT_EQ(p.texts(), (std::vector<std::string>{"Illegal dup_x1: Stack underflow", "Illegal swap: Stack underflow",
                                                 "Stack underflow", "Illegal dup: Stack underflow"}));
}

TEST_F(ProgramTest, PushKeepsOneReferencePerEntry) {
  Value* v = new IntValue(3);
  // The test's own reference keeps the value alive, so its count can still be read after the stack
  // and the code have let go of it.
  v->AddRef(1);
  pushValue(v);
  op(Op::dup);
  // Runs without resetting, so the emitted push still holds its reference when the count is taken.
  // Clearing the stack and resetting below bring it from 4 down to 1.
  p.run(nullptr);
  EXPECT_EQ(v->refCount(), 4);  // test, area, two stack entries
  op(Op::pop);
  clearStack();
  p.reset(nullptr);
  EXPECT_EQ(v->refCount(), 1);
  // Gives back the reference taken at the start; it is the last one, so `v` must not be used
  // afterwards.
  v->Release(1);
}

TEST_F(ProgramTest, MiscellaneousInstructions) {
  pushInt(1);
  op(Op::createobject);
  op(Op::pushthis);  // top level: no `this`
  runAll();
  EXPECT_EQ(p.texts(), std::vector<std::string>{"createobject not implemented"});
  // One entry, and it is null: the 1 pushed first is not left beneath it. The assertion stops the
  // test before peek could look at an empty stack.
  ASSERT_EQ(p.stackDepth(), 1);
  EXPECT_TRUE(p.peek()->IsNull());
}

// Gives the tests a variable `x` and a constant `K` in the global scope. They are added there and
// kept as plain pointers; the fixture deletes neither.
class VariablesTest : public ProgramTest {
 protected:
  void SetUp() override {
    global = getGlobalScope();
    // Starts out null, which lets a test tell "not assigned" from any integer, as the failing loop
    // condition does.
    x = new Variable(SymbolName("x"), nullValue());
    global->add(x);
    k = new Constant(SymbolName("K"), new IntValue(9));
    global->add(k);
  }
  // Emits an array of the given integers.
  void pushArray(std::initializer_list<int32_t> items) {
    // Pushed in order, so the first item lies deepest and becomes element 0.
    for (int32_t i : items) pushInt(i);
    // The operand is the number of entries to take off the stack, so it must match the pushes
    // above.
    op(Op::makearray, {static_cast<int32_t>(items.size())});
  }
  Scope* global = nullptr;
  Variable* x = nullptr;
  Constant* k = nullptr;
};

TEST_F(VariablesTest, AssignAndEval) {
  pushSymbol(x);
  pushInt(5);
  // Expects the target below the value, stores the value and leaves it on the stack as the result
  // of the expression.
  op(Op::assign);
  runAll();
  EXPECT_EQ(popText(), "IntValue:5");
  EXPECT_STREQ(x->getValue()->ToString(), "5");

  pushSymbol(x);
  op(Op::eval);
  pushInt(3);
  op(Op::eval);  // not a reference: left alone
  runAll();
  EXPECT_EQ(popText(), "IntValue:3");
  EXPECT_EQ(popText(), "IntValue:5");
  EXPECT_TRUE(p.reports.empty());

  // Three failures in a row: a target that is no symbol, a constant, and a null symbol, which
  // prints as <Null>. None leaves anything on the stack, so they don't disturb one another.
  pushInt(3);
  pushInt(4);
  op(Op::assign);
  pushSymbol(k);
  pushInt(1);
  op(Op::assign);
  pushSymbol(nullptr);
  op(Op::eval);
  runAll();
  EXPECT_EQ(p.stackDepth(), 0);
  EXPECT_EQ(p.texts(), (std::vector<std::string>{"Illegal assign: 3 not an lvalue", "Cannot assign to K",
                                                 "Cannot evaluate <Null>"}));
  EXPECT_STREQ(k->getValue()->ToString(), "9");
}

TEST_F(VariablesTest, AssignmentStatements) {
  // target = value; with the pop that ends the statement.
  struct Case {
    const char* name;
    std::function<Value*()> target;
    std::function<Value*()> value;
    std::vector<std::string> reports;
    // Null when nothing is stored; the value and its holders are then not checked.
    const char* stored;  // x afterwards
    // The list row expects 2 because `x` and `mass` hold the same object rather than a copy each.
    int holders;         // of the stored value once the statement is done
  };
  Scope* car = new Scope(SymbolName("car"), false);
  global->add(car);
  Variable* mass = new Variable(SymbolName("mass"), nullValue());
  car->add(mass);
  auto symbolOf = [](Symbol* s) { return [s]() -> Value* { return new SymbolValue(s); }; };
  auto integer = [](int32_t v) { return [v]() -> Value* { return new IntValue(v); }; };
  const Case cases[] = {
      {"a variable", symbolOf(x), integer(5), {}, "5", 1},
      {"a stored error is reported, and the pop finds nothing",
       symbolOf(x),
       [] { return new ErrorValue("broken"); },
       {"broken", "Stack underflow"},
       "broken",
       1},
      {"a constant", symbolOf(k), integer(6), {"Cannot assign to K", "Stack underflow"}, nullptr, 0},
      {"not an lvalue", integer(3), integer(6), {"Illegal assign: 3 not an lvalue", "Stack underflow"}, nullptr, 0},
      {"every symbol of a list",
       [&] { return new MultiSymbolValue({x, mass}); },
       integer(7),
       {},
       "7",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes what the row before stored, so its value and references can't pass for this row's.
    // `mass` needs no such reset, as only the last row writes it.
    x->setValue(nullValue());
    p.reports.clear();
    pushValue(c.target());
    pushValue(c.value());
    op(Op::assign);
    // Takes off the value that assign leaves. Where assign fails, or stores an error, it leaves
    // nothing, and this pop adds the "Stack underflow" that those rows list second.
    op(Op::pop);
    runAll();
    EXPECT_EQ(p.stackDepth(), 0);
    EXPECT_EQ(p.texts(), c.reports);
    if (c.stored) {
      Value* stored = x->getValue();
      // An error's text comes from Message(), other values' from ToString(). The std::string on
      // the expected side makes this a comparison of text, not of pointers.
      EXPECT_EQ(stored->IsError() ? static_cast<ErrorValue*>(stored)->Message() : stored->ToString(),
                std::string(c.stored));
      // By now the statement has run and its entries are gone, so only the variables are left as
      // holders.
      EXPECT_EQ(stored->refCount(), c.holders);
    }
  }
  EXPECT_STREQ(mass->getValue()->ToString(), "7");
}

// Reading a variable that holds an error reports it and pushes nothing, but the variable keeps the
// very same object. The 1 and 2 pushed around the read must end up next to each other on the
// stack.
TEST_F(VariablesTest, ReadingAStoredErrorReportsAndKeepsIt) {
  Value* error = new ErrorValue("broken");
  x->setValue(error);
  // Between other pushes: the pushes around it are made.
  pushInt(1);
  pushSymbol(x);
  op(Op::eval);
  pushInt(2);
  runAll();
  EXPECT_EQ(popText(), "IntValue:2");
  EXPECT_EQ(popText(), "IntValue:1");
  EXPECT_EQ(p.stackDepth(), 0);
  EXPECT_EQ(p.texts(), std::vector<std::string>{"broken"});
  ASSERT_EQ(x->getValue(), error);
  // Only `x` holds the error; a larger count would mean that the failed read kept a reference.
  EXPECT_EQ(error->refCount(), 1);
  EXPECT_STREQ(static_cast<ErrorValue*>(x->getValue())->Message(), "broken");
}

TEST_F(VariablesTest, EvalRightAfterAPushOrAMemberReference) {
  // On a full stack the push overflows and the eval works on what is on top.
  x->setValue(new IntValue(5));
  // Fills the stack exactly, with 0 at the bottom and kStackSize - 1 on top. The symbol pushed
  // next doesn't fit and is dropped, so eval meets that top integer and leaves it alone.
  for (int i = 0; i < Program::kStackSize; ++i) pushInt(i);
  pushSymbol(x);
  op(Op::eval);
  p.run(nullptr);
  EXPECT_EQ(p.stackDepth(), Program::kStackSize);
  EXPECT_EQ(popText(), "IntValue:" + std::to_string(Program::kStackSize - 1));
  EXPECT_EQ(p.texts(), std::vector<std::string>{"Stack overflow"});
  // The next part counts pushes from an empty stack, so the full stack, the code already run and
  // the old reports must all go.
  clearStack();
  p.reset(nullptr);
  p.reports.clear();
  // Each push of a run that finds the stack full reports.
  for (int i = 0; i < Program::kStackSize + 2; ++i) pushInt(i);
  p.run(nullptr);
  EXPECT_EQ(p.stackDepth(), Program::kStackSize);
  // kStackSize + 2 pushes leave two that don't fit, and each of the two reports.
  EXPECT_EQ(p.texts(), (std::vector<std::string>{"Stack overflow", "Stack overflow"}));
  clearStack();
  p.reset(nullptr);
  p.reports.clear();

  // A member read through iref gives the member's value; a formal parameter,
  // a kind derived from the variable, still reads as a parameter.
  Scope* car = new Scope(SymbolName("car"), false);
  global->add(car);
  car->add(new Variable(SymbolName("mass"), new IntValue(1200)));
  car->add(new FormalParameter(SymbolName("arg"), 0, new IntValue(7), 0));
  pushSymbol(car);
  pushString("mass");
  op(Op::iref);
  op(Op::eval);
  pushSymbol(car);
  pushString("arg");
  op(Op::iref);
  op(Op::eval);  // no call: the parameter reads as the null value
  runAll();
  // The null value prints as integer 0, so this is the parameter, pushed last; the 7 it was made
  // with doesn't show up.
  EXPECT_EQ(popText(), "IntValue:0");
  EXPECT_EQ(popText(), "IntValue:1200");
  EXPECT_TRUE(p.reports.empty());
}

TEST_F(VariablesTest, ArrayReferences) {
  pushSymbol(x);
  pushArray({10, 20, 30, 40, 50});
  op(Op::assign);
  op(Op::pop);
  // x[1]
  pushSymbol(x);
  // aref needs the array itself, not the symbol, so `x` is evaluated first. aref gives a reference
  // to the element, which takes a second eval to read.
  op(Op::eval);
  pushInt(1);
  op(Op::aref);
  op(Op::eval);
  runAll();
  EXPECT_EQ(popText(), "IntValue:20");
  EXPECT_TRUE(p.reports.empty());

  // x[7] is reported, still a reference; reading it fails.
  pushSymbol(x);
  op(Op::eval);
  pushInt(7);
  op(Op::aref);
  op(Op::eval);
  runAll();
  EXPECT_EQ(p.stackDepth(), 0);
  // Two reports from one read: aref notes the index but still pushes a reference, which the
  // assignment below relies on, and eval then fails on that reference.
  EXPECT_EQ(p.texts(), (std::vector<std::string>{"Illegal aref: index is out of bounds (7 - [0,5))",
                                                 "Index 7 out of bounds"}));

  // x[7] = 1 grows the array with null values.
  p.reports.clear();
  pushSymbol(x);
  op(Op::eval);
  pushInt(7);
  op(Op::aref);
  pushInt(1);
  op(Op::assign);
  runAll();
  EXPECT_EQ(popText(), "IntValue:1");
  // Storing at index 7 makes the five elements eight: 5 and 6 are filled in and 7 gets the 1.
  EXPECT_STREQ(x->getValue()->ToString(), "{10,20,30,40,50,0,0,1}");
  // The printed 0 could be an integer as well; only IsNull shows that the gap holds null values.
  EXPECT_TRUE(static_cast<ArrayValue*>(x->getValue())->Get(5)->IsNull());

  // The aref with index 7 was out of bounds for the five elements of that moment, so it reported
  // here too.
  p.reports.clear();
  pushSymbol(x);
  op(Op::eval);
  pushString("one");
  op(Op::aref);
  pushInt(3);
  pushInt(0);
  op(Op::aref);
  runAll();
  EXPECT_EQ(p.stackDepth(), 0);
  EXPECT_EQ(p.texts(), (std::vector<std::string>{"Illegal aref: bad index: one", "Illegal aref: 3 not an array"}));
}

TEST_F(VariablesTest, MakeArray) {
  pushInt(1);
  pushString("a");
  // Leaves one entry, the array {2}, so the makearray below finds its three: 1, "a" and {2}.
  pushArray({2});
  op(Op::makearray, {3});
  // A count of zero takes nothing and pushes an empty array, above the one just made.
  op(Op::makearray, {0});
  runAll();
  EXPECT_EQ(popText(), "ArrayValue:{}");
  EXPECT_EQ(popText(), "ArrayValue:{1,\"a\",{2}}");
  // One entry where two are wanted: makearray reports, drops the 1 and pushes nothing.
  pushInt(1);
  op(Op::makearray, {2});
  runAll();
  EXPECT_EQ(p.stackDepth(), 0);
  EXPECT_EQ(p.texts(), std::vector<std::string>{"Illegal makearray: Stack underflow"});
}

// Adds a class `Car` and an instance `car1` whose variables are separate from those of the class.
// Three member names start with "sp" and one doesn't, so patterns have something to match and
// something to leave out.
class MembersTest : public VariablesTest {
 protected:
  void SetUp() override {
    // Must come first: it sets `global`, which is used below.
    VariablesTest::SetUp();
    car = new Class(SymbolName("Car"));
    global->add(car);
    for (const char* name : {"speed", "spin", "spot", "mass"}) car->add(new Variable(SymbolName(name), nullValue()));
    car1 = car->createInstance("car1", "", "t.drv", 1);
    global->add(car1);
  }
  // Gives the names behind a reference, whether a list or a single symbol. Whatever isn't a list
  // is cast to SymbolValue unchecked, so pass only references.
  std::vector<std::string> names(Value* v) {
    std::vector<std::string> out;
    if (v->IsMultiSymbol())
      for (Symbol* s : static_cast<MultiSymbolValue*>(v)->GetSymbols()) out.push_back(s->getName());
    else
      out.push_back(static_cast<SymbolValue*>(v)->GetSymbol()->getName());
    return out;
  }
  Class* car = nullptr;
  Scope* car1 = nullptr;
};

TEST_F(MembersTest, InstanceAndClassMembers) {
  pushSymbol(car1);
  pushString("sp*");
  op(Op::iref);
  runAll();
  ASSERT_EQ(p.stackDepth(), 1);
  EXPECT_TRUE(p.peek()->IsMultiSymbol());
  EXPECT_EQ(names(p.peek()), (std::vector<std::string>{"speed", "spin", "spot"}));
  // Assigning through the list sets every matched variable of the instance.
  op(Op::eval);  // a list stays as it is
  pushInt(4);
  op(Op::assign);
  runAll();
  EXPECT_EQ(popText(), "IntValue:4");
  EXPECT_STREQ(static_cast<Variable*>(car1->find("spin"))->getValue()->ToString(), "4");
  // The class has a `spin` of its own, which assigning through the instance leaves null.
  EXPECT_TRUE(static_cast<Variable*>(car->find("spin"))->getValue()->IsNull());

  pushSymbol(car);
  pushString("mass");
  op(Op::cref);
  runAll();
  ASSERT_EQ(p.stackDepth(), 1);
  // A plain name gives a single symbol; only the pattern above gave a list.
  EXPECT_FALSE(p.peek()->IsMultiSymbol());
  EXPECT_EQ(static_cast<SymbolValue*>(p.peek())->GetSymbol(), car->find("mass"));
  EXPECT_TRUE(p.reports.empty());
}

// One member text met again (a function body's constant) finds what it found
// the first time: a plain name its member, a pattern its matches.
TEST_F(MembersTest, AMemberTextMetAgainFindsTheSame) {
  // Made once and pushed in all three rounds, so iref meets the same two objects again, not equal
  // copies. The rounds are emitted together and run once, so the code holds on to both values
  // until the last iref.
  Value* plain = new StringValue("spot");
  Value* pattern = new StringValue("sp[io]*");
  for (int round = 0; round < 3; ++round) {
    for (Value* member : {plain, pattern}) {
      pushSymbol(car1);
      pushValue(member);
      op(Op::iref);
    }
  }
  runAll();
  ASSERT_EQ(p.stackDepth(), 6);
  // The pattern is pushed second in a round, so its result lies at the even depths and the plain
  // name's right below. sp[io]* matches "spin" and "spot" but not "speed".
  for (int depth = 0; depth < 6; depth += 2) {
    EXPECT_EQ(names(p.peek(depth)), (std::vector<std::string>{"spin", "spot"})) << depth;
    EXPECT_FALSE(p.peek(depth + 1)->IsMultiSymbol()) << depth;
    EXPECT_EQ(names(p.peek(depth + 1)), std::vector<std::string>{"spot"}) << depth;
  }
  EXPECT_TRUE(p.reports.empty());
}

TEST_F(MembersTest, MemberReferenceFailures) {
  struct Case {
    const char* name;
    Symbol* target;  // null: the integer 3
    // Tells a symbol value without a symbol from the integer 3, since `target` is null in both
    // cases.
    bool nullSymbol;
    Make member;
    Program::Handler handler;
    const char* result;
    const char* report;
  };
  // When the target is a real symbol and the member a string, a failed lookup still leaves a
  // multi-symbol value on the stack. The last three rows, with an operand of the wrong kind or a
  // null symbol, leave nothing.
  const Case cases[] = {
      {"no match", car1, false, S("zz*"), Op::iref, "MultiSymbolValue:<Multiple symbols>",
       "Illegal iref: zz* not a member of car1"},
      {"no such member", car1, false, S("zz"), Op::iref, "MultiSymbolValue:<Multiple symbols>",
       "Illegal iref: zz not a member of car1"},
      {"no such class member", car, false, S("zz"), Op::cref, "MultiSymbolValue:<Multiple symbols>",
       "Illegal cref: zz not a member of Car"},
      {"iref on a class", car, false, S("mass"), Op::iref, "MultiSymbolValue:<Multiple symbols>",
       "Illegal iref: Car not an instance"},
      {"cref on an instance", car1, false, S("mass"), Op::cref, "MultiSymbolValue:<Multiple symbols>",
       "Illegal cref: car1 not a class"},
      {"member not a string", car1, false, I(3), Op::iref, "<empty>", "Illegal iref: 3 not a string"},
      {"target not a symbol", nullptr, false, S("mass"), Op::cref, "<empty>", "Illegal cref: 3 not a symbol"},
      {"null symbol", nullptr, true, S("mass"), Op::iref, "<empty>", "Illegal iref: <Null> references <Null>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p.reports.clear();
    if (c.target || c.nullSymbol)
      pushSymbol(c.target);
    else
      pushInt(3);
    pushValue(c.member());
    op(c.handler);
    runAll();
    EXPECT_EQ(popText(), c.result);
    EXPECT_EQ(p.texts(), std::vector<std::string>{c.report});
  }
}

// if (c) { push 1 } [else { push 2 }]; push 9
class BranchTest : public ProgramTest {
 protected:
  void emitIf(Make condition, bool withElse) {
    pushValue(condition());
    // The two operand words are filled in once the places they lead to are known. Both are
    // distances from the cond itself, counted in instructions: word 1 leads to the else branch,
    // word 2 to the code after the statement. The first branch follows the operands directly.
    Instruction* c = op(Op::cond, {0, 0});
    pushInt(1);
    // Ends the branch, after which cond carries on at word 2. This is why a true condition gives
    // "19" and not "129".
    op(Op::halt);
    if (withElse) {
      // Set before the branch is emitted, so it names its first instruction. Without an else the
      // word stays 0, which means there is none.
      c[1].setWord(static_cast<int32_t>(p.getEmitCursor() - c));
      pushInt(2);
      op(Op::halt);
    }
    c[2].setWord(static_cast<int32_t>(p.getEmitCursor() - c));
    pushInt(9);
  }
  // Empties the stack into one string, bottom entry first: 1 below 9 gives "19". Cutting 9
  // characters removes "IntValue:", so this works for integers only.
  std::string runToText() {
    runAll();
    std::string out;
    while (p.stackDepth() > 0) out = popText().substr(9) + out;
    return out;
  }
};

TEST_F(BranchTest, Cond) {
  struct Case {
    Make condition;
    bool withElse;
    const char* stack;
  };
  const Case cases[] = {
      {I(1), true, "19"}, {I(0), true, "29"}, {S("x"), false, "19"}, {I(0), false, "9"}, {F(0.0f), false, "9"},
  };
  for (const Case& c : cases) {
    emitIf(c.condition, c.withElse);
    EXPECT_EQ(runToText(), c.stack);
  }
  EXPECT_TRUE(p.reports.empty());
  // A condition that failed runs neither branch.
  pushString("a");
  op(Op::neg);
  Instruction* c = op(Op::cond, {0, 0});
  pushInt(1);
  op(Op::halt);
  c[1].setWord(static_cast<int32_t>(p.getEmitCursor() - c));
  pushInt(2);
  op(Op::halt);
  c[2].setWord(static_cast<int32_t>(p.getEmitCursor() - c));
  pushInt(9);
  EXPECT_EQ(runToText(), "9");
  EXPECT_EQ(p.texts(), (std::vector<std::string>{"Operator - not defined for StringValue",
                                                 "Illegal cond: Stack underflow"}));
}

class LoopTest : public VariablesTest {
 protected:
  // i = i + 1 as a block.
  void emitIncrement(Variable* v) {
    // Pushed twice: the first stays as the target of assign, the second is evaluated for the sum.
    pushSymbol(v);
    pushSymbol(v);
    op(Op::eval);
    pushInt(1);
    op(Op::add);
    op(Op::assign);
    // Removes the value left by assign, so a round of the loop adds nothing to the stack.
    op(Op::pop);
    op(Op::halt);
  }
  // A loop with the condition "x < limit" at the top or the bottom; the body
  // counts in `count`.
  void emitLoop(bool atTop, int32_t limit, Variable* count) {
    // Operand words, as distances from this instruction: 1 the condition at the top, 2 the body, 3
    // the step, 4 the condition at the bottom, 5 the code after the loop. A word left at 0 means
    // the loop has no such part.
    Instruction* l = op(Op::loop, {0, 0, 0, 0, 0});
    // The distance to the next instruction to be emitted, so it must be read before the block it
    // stands for.
    auto here = [&] { return static_cast<int32_t>(p.getEmitCursor() - l); };
    // Leaves the result of lt on the stack for the loop to take, and ends with halt like the other
    // blocks.
    auto condition = [&] {
      pushSymbol(x);
      op(Op::eval);
      pushInt(limit);
      op(Op::lt);
      op(Op::halt);
    };
    if (atTop) {
      l[1].setWord(here());
      condition();
    }
    l[2].setWord(here());
    emitIncrement(count);
    l[3].setWord(here());
    emitIncrement(x);
    if (!atTop) {
      l[4].setWord(here());
      condition();
    }
    l[5].setWord(here());
    // Found on the stack afterwards, it shows that the loop continued at word 5.
    pushInt(99);
  }
};

TEST_F(LoopTest, ConditionAtTopOrBottom) {
  struct Case {
    bool atTop;
    int32_t limit;
    const char* count;
  };
  // With limit 3 both kinds run the body for x = 0, 1 and 2. With limit 0 they differ: the
  // condition at the top stops the loop before the body, the one at the bottom is tested after it
  // has run once.
  const Case cases[] = {{true, 3, "3"}, {true, 0, "0"}, {false, 3, "3"}, {false, 0, "1"}};
  for (const Case& c : cases) {
    Variable* count = new Variable(SymbolName("count"), new IntValue(0));
    global->add(count);
    // Needed in each round, as the loop before has counted `x` up.
    x->setValue(new IntValue(0));
    emitLoop(c.atTop, c.limit, count);
    runAll();
    EXPECT_STREQ(count->getValue()->ToString(), c.count);
    EXPECT_EQ(popText(), "IntValue:99");
    EXPECT_EQ(p.stackDepth(), 0);
  }
  EXPECT_TRUE(p.reports.empty());
}

// The condition leaves no value, so the loop reports an underflow and ends. `x` is still null
// afterwards, so the body didn't run even once. Words 3 and 4 stay 0: no step and no condition at
// the bottom.
TEST_F(LoopTest, AFailingConditionEndsTheLoop) {
  Instruction* l = op(Op::loop, {0, 0, 0, 0, 0});
  l[1].setWord(static_cast<int32_t>(p.getEmitCursor() - l));
  pushString("a");
  op(Op::neg);
  op(Op::halt);
  l[2].setWord(static_cast<int32_t>(p.getEmitCursor() - l));
  emitIncrement(x);
  l[5].setWord(static_cast<int32_t>(p.getEmitCursor() - l));
  runAll();
  EXPECT_TRUE(x->getValue()->IsNull());
  EXPECT_EQ(p.texts(), (std::vector<std::string>{"Operator - not defined for StringValue",
                                                 "Illegal loop: Stack underflow"}));
}

TEST_F(ProgramTest, SourceLocationInstructions) {
  // The code stores a pointer to the name, not its characters, so the array is static.
  static const char kFile[] = "cars.drv";
  p.emit(Op::srcfile);
  p.emitPointer(kFile);
  op(Op::srcline, {12});
  pushInt(1);
  op(Op::add);
  op(Op::srcline, {13});
  op(Op::pop);
  // Runs of line marks, after a file and on their own: the last one counts.
  static const char kOther[] = "tracks.drv";
  p.emit(Op::srcfile);
  p.emitPointer(kOther);
  for (int32_t line : {3, 4, 7}) op(Op::srcline, {line});
  op(Op::pop);
  // No new file mark here, so the file stays tracks.drv while the line moves on to 23.
  for (int32_t line : {20, 21, 22, 23}) op(Op::srcline, {line});
  op(Op::pop);
  runAll();
  // Compares the reports in full, with file and line in front; the other tests use texts(), which
  // gives the message alone.
  EXPECT_EQ(p.reports, (std::vector<std::string>{"cars.drv(12): Illegal add: Stack underflow",
                                                 "cars.drv(13): Stack underflow", "tracks.drv(7): Stack underflow",
                                                 "tracks.drv(23): Stack underflow"}));
}

}  // namespace
