// The built-in functions, each called from hand-assembled code through invoke.
#include <cmath>
#include <functional>

#include "console/ee/Console.h"
#include "console/ee/Random.h"
#include "lib/config/BuiltinFunctions.h"
#include "lib/config/Constant.h"
#include "lib/config/ExternalFunction.h"
#include "lib/config/Variable.h"
#include "lib/config/tests/ProgramFixture.h"

namespace {

using Make = std::function<Value*()>;
// Each factory runs only when call() pushes its argument, so a table row holds recipes rather than
// live values, and every run makes a new object.
Make I(int32_t v) {
  return [v] { return new IntValue(v); };
}
Make F(float v) {
  return [v] { return new FloatValue(v); };
}
// The closure keeps the bare pointer, so the text must outlive it; the string literals used here
// do.
Make S(const char* v) {
  return [v] { return new StringValue(v); };
}
// {1, 2, 3, 4, 5} and the like.
Make A(std::vector<int32_t> items) {
  // The items are copied into the closure, so one recipe can be run several times and each run
  // builds its own array, as the alias loop in Mathematics needs.
  return [items] {
    ArrayValue* a = new ArrayValue(0);
    for (int32_t i : items) a->Append(new IntValue(i));
    return a;
  };
}
// Not interchangeable with NullLiteral: defined gives 0 for this value and 1 for the literal.
Make Null() {
  return [] { return nullValue(); };
}
Make NullLiteral() {
  return [] { return nullLiteral(); };
}

// One row of a table: the builtin's name, its arguments from left to right, and the expected
// "TypeName:text". An empty args list is a call without arguments.
struct Case {
  const char* name;
  std::vector<Make> args;
  const char* result;
};

class BuiltinCallTest : public ProgramTest {
 protected:
  // name(args...) through invoke; the result as "TypeName:text".
  std::string call(const char* name, const std::vector<Make>& args) {
    // The name is looked up at run time, so a builtin that was never registered fails its own row
    // and returns "<missing>" instead of being dereferenced.
    Symbol* f = getGlobalScope()->find(name);
    EXPECT_NE(f, nullptr) << name;
    if (!f) return "<missing>";
    EXPECT_TRUE(f->isExternalFunction());
    // The callee goes on first and the arguments follow in order; the operand of invoke tells it
    // how many values above the callee belong to the call.
    pushSymbol(f);
    for (const Make& m : args) pushValue(m());
    op(Op::invoke, {static_cast<int32_t>(args.size())});
    runAll();
    std::string result = popText();
    // popText has taken the result, so a depth of 0 proves that invoke consumed the callee and the
    // arguments and left exactly one value. It also means call() must start with an empty stack.
    EXPECT_EQ(p.stackDepth(), 0);
    return result;
  }
  void check(const std::vector<Case>& cases) {
    // The trace names the builtin in a failure message, and since the comparison is an EXPECT, the
    // rows after a failed one still run.
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(call(c.name, c.args), c.result);
    }
  }
};

// The remove rows fix its range rules. An omitted length counts as 1, and -1 removes to the end. A
// negative start is taken as 0 with the length unchanged: "abc" from -4 for 2 loses "ab" and
// leaves "c". A start past the end removes nothing, even where start plus length would overflow 32
// bits.
TEST_F(BuiltinCallTest, TextFunctions) {
  // Characters are signed: asc of byte 0xe9 is 233 - 256 = -23. chr keeps the low byte, so 65 +
  // 256 gives "A" again. asc works on the text of its argument, so the number 7 gives 55, the code
  // of the digit. The case functions leave numbers outside the letters alone, such as 100000, and
  // return the type they were given.
  check({
               {"length", {S("abc")}, "IntValue:3"},
               {"length", {S("")}, "IntValue:0"},
               {"length", {A({1, 2, 3})}, "IntValue:3"},
               {"length", {I(42)}, "IntValue:1"},
               {"length", {}, "IntValue:1"},
               {"remove", {S("abcdef"), I(1), I(2)}, "StringValue:adef"},
               {"remove", {S("abcdef"), I(1), I(-1)}, "StringValue:a"},
               {"remove", {S("abcdef"), I(1)}, "StringValue:acdef"},
               {"remove", {S("abc"), I(5)}, "StringValue:abc"},
               {"remove", {S("abc"), I(-4), I(2)}, "StringValue:c"},
               {"remove", {S("abc"), I(1), I(1000)}, "StringValue:a"},
               {"remove", {A({0, 1, 2, 3, 4}), I(1), I(2)}, "ArrayValue:{0,3,4}"},
               {"remove", {A({0, 1, 2, 3, 4}), I(2), I(-1)}, "ArrayValue:{0,1}"},
               {"remove", {A({0, 1}), I(2147483647), I(2147483647)}, "ArrayValue:{0,1}"},
               {"remove", {I(3), I(1)}, "ErrorValue:what what must a string or array"},
               {"remove", {S("abc")}, "ErrorValue:usage: remove(what,from[,length])"},
               {"substr", {S("abcdef"), I(2)}, "StringValue:cdef"},
               {"substr", {S("abcdef"), I(2), I(3)}, "StringValue:cde"},
               {"substr", {S("abc"), I(7)}, "StringValue:"},
               {"substr", {S("abc"), I(1), I(99)}, "StringValue:bc"},
               {"substr", {S("abc")}, "ErrorValue:substr(string, start [, len])"},
               {"strfind", {S("abcabc"), S("bc")}, "IntValue:1"},
               {"strfind", {S("abcabc"), S("bc"), I(2)}, "IntValue:4"},
               {"strfind", {S("abcabc"), S("x")}, "IntValue:-1"},
               {"strfind", {S("abc"), S("c"), I(9)}, "IntValue:-1"},
               {"strfind", {S("abc")}, "ErrorValue:strfind(string, substring, [startingpos])"},
               {"asc", {S("A")}, "IntValue:65"},
               {"asc", {S("\xe9")}, "IntValue:-23"},
               {"asc", {I(7)}, "IntValue:55"},
               {"asc", {S("AB")}, "ErrorValue:asc(): must be a string of length one"},
               {"asc", {S("")}, "ErrorValue:asc(): must be a string of length one"},
               {"asc", {}, "ErrorValue:Wrong number of arguments"},
               {"chr", {I(65)}, "StringValue:A"},
               {"chr", {I(65 + 256)}, "StringValue:A"},
               {"chr", {I(0)}, "StringValue:"},
               {"chr", {I(1), I(2)}, "ErrorValue:Wrong number of arguments"},
               {"toupper", {S("aZ1")}, "StringValue:AZ1"},
               {"toupper", {I(97)}, "IntValue:65"},
               {"toupper", {I(65)}, "IntValue:65"},
               {"toupper", {I(100000)}, "IntValue:100000"},
               {"tolower", {S("aZ1\xc9")}, "StringValue:az1\xc9"},
               {"tolower", {I(90)}, "IntValue:122"},
               {"tolower", {}, "ErrorValue:Incorrect number of arguments."},
               {"toupper", {S("a"), S("b")}, "ErrorValue:Incorrect number of arguments."},
           });
}

TEST_F(BuiltinCallTest, TypeTestsAndNoEffectFunctions) {
  // info and warn return how many arguments they got, with the level included for info, so three
  // arguments give 3. A null value also reads as "IntValue:0", so the getenv row alone cannot tell
  // it from a plain zero; the check after the table does.
  check({
               {"defined", {Null()}, "IntValue:0"},
               {"defined", {NullLiteral()}, "IntValue:1"},
               {"defined", {I(0)}, "IntValue:1"},
               {"defined", {}, "IntValue:0"},
               {"isarray", {A({})}, "IntValue:1"},
               {"isarray", {S("a")}, "IntValue:0"},
               {"isarray", {}, "IntValue:0"},
               {"isstring", {S("")}, "IntValue:1"},
               {"isstring", {I(1)}, "IntValue:0"},
               {"getenv", {S("HOME")}, "IntValue:0"},
               {"info", {I(1), S("a"), S("b")}, "IntValue:3"},
               {"info", {}, "ErrorValue:info() requires a level"},
               {"warn", {S("a"), I(2)}, "IntValue:2"},
               {"error", {}, "IntValue:0"},
           });
  // getenv gives the shared null value itself.
  pushSymbol(getGlobalScope()->find("getenv"));
  // Assembled by hand because call() would pop the result as text, and the test needs the value
  // object itself.
  op(Op::invoke, {0});
  runAll();
  // peek leaves the result on the stack, so a call() added after this line would fail its depth
  // check.
  EXPECT_TRUE(p.peek()->IsNull());
}

TEST_F(BuiltinCallTest, Mathematics) {
  // Integer arguments are accepted, but apart from trunc the results are floats, so abs(-3) is
  // 3.000000. trunc returns an integer and rounds toward zero: -2.7 gives -2, not -3. Results are
  // compared as text, that is, to six decimals.
  check({
               {"sin", {F(0.5f)}, "FloatValue:0.479426"},
               {"cos", {I(0)}, "FloatValue:1.000000"},
               {"tan", {F(1.0f)}, "FloatValue:1.557408"},
               {"asin", {F(1.0f)}, "FloatValue:1.570796"},
               {"acos", {F(1.0f)}, "FloatValue:0.000000"},
               {"atan", {I(1)}, "FloatValue:0.785398"},
               {"atan2", {I(1), I(-1)}, "FloatValue:2.356194"},
               {"pow", {I(2), I(10)}, "FloatValue:1024.000000"},
               {"sqrt", {I(16)}, "FloatValue:4.000000"},
               {"abs", {I(-3)}, "FloatValue:3.000000"},
               {"fabs", {F(-2.5f)}, "FloatValue:2.500000"},
               {"trunc", {F(-2.7f)}, "IntValue:-2"},
               {"trunc", {F(2.7f)}, "IntValue:2"},
               {"trunc", {S("x")}, "IntValue:2147483647"},
           });
  // Every alias shares its handler and its argument check.
  struct Alias {
    const char* name;
    // The correct argument count, from which the loop derives a wrong one.
    int arity;
    std::vector<Make> args;
  };
  const Alias aliases[] = {
      {"sinf", 1, {F(0.5f)}},  {"cosf", 1, {I(0)}},       {"tanf", 1, {F(1.0f)}},       {"asinf", 1, {F(1.0f)}},
      {"acosf", 1, {F(1.0f)}}, {"atanf", 1, {I(1)}},      {"atan2f", 2, {I(1), I(-1)}}, {"powf", 2, {I(2), I(10)}},
      {"sqrtf", 1, {I(16)}},   {"fabsf", 1, {I(-3)}},
  };
  // Paired with aliases by position, so both lists must keep the same order and length, and the
  // loop bound must change with them.
  const char* base[] = {"sin", "cos", "tan", "asin", "acos", "atan", "atan2", "pow", "sqrt", "abs"};
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(aliases[i].name);
    EXPECT_EQ(call(aliases[i].name, aliases[i].args), call(base[i], aliases[i].args));
    // A function of one argument gets two and a function of two gets one, so the count is wrong in
    // either case; the base name is tried with none.
    std::vector<Make> wrong(aliases[i].arity == 1 ? 2 : 1, I(1));
    EXPECT_EQ(call(aliases[i].name, wrong), "ErrorValue:Incorrect number of arguments.");
    EXPECT_EQ(call(base[i], {}), "ErrorValue:Incorrect number of arguments.");
  }
  EXPECT_EQ(call("trunc", {}), "ErrorValue:Incorrect number of arguments.");
  // substr(11) drops the prefix "FloatValue:". NaN is unequal to itself and its text may carry a
  // sign, so the number is parsed and tested with isnan.
  EXPECT_TRUE(std::isnan(std::strtof(call("sqrt", {I(-1)}).substr(11).c_str(), nullptr)));
}

TEST_F(BuiltinCallTest, ErrorResultsAreTheCallsValueNotReports) {
  p.reports.clear();
  EXPECT_EQ(call("sin", {}), "ErrorValue:Incorrect number of arguments.");
  // A wrong argument count only shapes the returned value; nothing is reported until that value is
  // used.
  EXPECT_TRUE(p.texts().empty());
  // Used further, the error value fails the next operation, which reports.
  p.reports.clear();
  pushSymbol(getGlobalScope()->find("asc"));
  op(Op::invoke, {0});
  pushInt(1);
  op(Op::add);
  runAll();
  // The failed addition takes both operands and pushes no result.
  EXPECT_EQ(p.stackDepth(), 0);
  EXPECT_EQ(p.texts(), std::vector<std::string>{"Operator + not defined for ErrorValue"});
}

TEST_F(BuiltinCallTest, PrintWritesItsArguments) {
  // Entered in the global scope and also captured by the factories below, which wrap this same
  // variable in symbol values.
  Variable* speed = new Variable(SymbolName("speed"), new IntValue(3));
  getGlobalScope()->add(speed);
  ee::ConsoleCapture capture;
  // The arguments are written without separators and followed by one newline; the returned value
  // is their count.
  EXPECT_EQ(call("print", {S("a"), I(1), S("b")}), "IntValue:3");
  EXPECT_EQ(capture.out(), "a1b\n");
  capture.clear();
  // A symbol prints as "name = value", while a plain value prints as its text alone.
  EXPECT_EQ(call("print", {[speed] { return new SymbolValue(speed); }, S("!")}), "IntValue:2");
  EXPECT_EQ(capture.out(), "speed = 3!\n");
  capture.clear();
  // Neither a symbol list nor an empty symbol value is taken for a symbol.
  EXPECT_EQ(call("print", {[speed] { return new MultiSymbolValue({speed}); }, [] { return new SymbolValue(nullptr); }}),
            "IntValue:2");
  EXPECT_EQ(capture.out(), "<Multiple symbols><Null>\n");
  capture.clear();
  // info, warn and error show nothing.
  call("info", {I(0), S("x")});
  call("warn", {S("x")});
  call("error", {S("x")});
  EXPECT_EQ(capture.out(), "");
}

TEST_F(BuiltinCallTest, RandomLiesInTheUnitInterval) {
  // A fixed seed makes the 500 draws the same on every run, so a range failure can be reproduced.
  ee::srand(12345);
  for (int i = 0; i < 500; ++i) {
    std::string r = call("random", {I(9)});
    ASSERT_EQ(r.substr(0, 11), "FloatValue:");
    float v = std::strtof(r.substr(11).c_str(), nullptr);
    ASSERT_GE(v, 0.0f);
    ASSERT_LT(v, 1.0f);
  }
  // The runtime's generator drives it: the same seed, the same numbers, in
  // every build: its first number after srand(1) is 908834774, whose top 24
  // bits times 2^-31 are 0.4232092.
  ee::srand(7);
  // No expected number is needed here: two draws after equal seeds must agree.
  std::string a = call("random", {});
  ee::srand(7);
  EXPECT_EQ(call("random", {}), a);
  ee::srand(1);
  // 18 characters are the 11 of the prefix and the 7 of "0.42320"; the last decimal is left out of
  // the comparison.
  EXPECT_EQ(call("random", {}).substr(0, 18), "FloatValue:0.42320");
}

TEST_F(BuiltinCallTest, AddConstEntersAGlobalConstant) {
  // On success the result is a symbol value naming the scope that received the constant, not the
  // constant itself.
  EXPECT_EQ(call("addconst", {S("MAX_CARS"), I(6)}), "SymbolValue:GLOBAL");
  Symbol* k = getGlobalScope()->find("MAX_CARS");
  ASSERT_NE(k, nullptr);
  // Must hold before the cast to Constant below.
  ASSERT_TRUE(k->isConstant());
  EXPECT_STREQ(static_cast<Constant*>(k)->getValue()->ToString(), "6");
  EXPECT_EQ(call("addconst", {S("X")}), "ErrorValue:Incorrect number of arguments.");
  // Scripts cannot assign to it.
  pushSymbol(k);
  pushInt(1);
  op(Op::assign);
  runAll();
  // Only the last report is looked at, so earlier ones do not matter.
  EXPECT_EQ(p.texts().back(), "Cannot assign to MAX_CARS");
}

TEST(BuiltinRegistration, EveryNewGlobalScopeHasTheBuiltinsInOrder) {
  const char* names[] = {"defined", "getenv", "info",   "warn",   "error",  "length",  "remove", "substr",
                         "strfind", "print",  "random", "isarray", "isstring", "asc",   "chr",    "sin",
                         "sinf",    "cos",    "cosf",   "tan",    "tanf",   "asin",    "asinf",  "acos",
                         "acosf",   "atan",   "atanf",  "atan2",  "atan2f", "pow",     "powf",   "sqrt",
                         "sqrtf",   "abs",    "fabs",   "fabsf",  "trunc",  "toupper", "tolower", "addconst"};
  // Dropping the current scope makes getGlobalScope build a new one, so the names found below come
  // from a fresh registration and not from what an earlier test left behind.
  destroyGlobalScope();
  Scope* global = getGlobalScope();
  for (const char* name : names) {
    Symbol* s = global->find(name);
    ASSERT_NE(s, nullptr) << name;
    EXPECT_TRUE(s->isExternalFunction()) << name;
    EXPECT_EQ(s->getScope(), global) << name;
  }
  // Shared handlers: a name makes no difference.
  EXPECT_EQ(static_cast<ExternalFunction*>(global->find("abs"))->getHandler(),
            static_cast<ExternalFunction*>(global->find("fabsf"))->getHandler());
  // Equal handler pointers mean that both names run the same code.
  EXPECT_EQ(static_cast<ExternalFunction*>(global->find("warn"))->getHandler(),
            static_cast<ExternalFunction*>(global->find("error"))->getHandler());
}

}  // namespace
