// Scripts compiled and run by ConfigFile: the grammar's constructs, the code
// they compile to, the compile errors, includes and strict mode.
#include <cstdlib>

#include "console/ee/Heap.h"
#include "lib/config/Class.h"
#include "lib/config/Function.h"
#include "console/ee/tests/FuzzCorpus.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/config/tests/ConfigFuzz.h"

namespace {

struct ScriptCase {
  const char* script;
  // name=value pairs of global variables after the run
  std::vector<std::pair<const char*, const char*>> globals;
  // the reports, "file(line): text"
  std::vector<std::string> reports;
};

class ConfigFileGrammarTest : public ConfigFileTest {
 protected:
  // Compares the whole list of reports, in order, so an extra report fails the row just as a
  // missing one does. The rows count on no global being carried over: "x = y;" expects y to be 0
  // although the row before it leaves y at 4.
  void check(const std::vector<ScriptCase>& cases) {
    for (const ScriptCase& c : cases) {
      std::vector<std::string> reports = runScript(c.script);
      EXPECT_EQ(reports, c.reports) << c.script;
      for (auto& [name, value] : c.globals) EXPECT_EQ(global(name), value) << c.script << "\n  variable " << name;
    }
  }
};

TEST_F(ConfigFileGrammarTest, ExpressionsAndAssignments) {
  // Operators bind as in C: 2 + 3 * 4 - 10 / 5 % 3 is 2 + 12 - (2 % 3) = 12, and 6 & 3 | 8 ^ 1 is
  // 2 | 9 = 11. The compound assignments take x from 7 through 5, 15, 3, 1, 8, 4, 5 and 5 to 3.
  check({
      {"", {}, {}},
      {"variable x = 1;", {{"x", "1"}}, {}},
      {"x = 2 + 3 * 4 - 10 / 5 % 3;", {{"x", "12"}}, {}},
      {"x = (2 + 3) * 4;", {{"x", "20"}}, {}},
      {"x = 1 << 4 >> 2; y = 6 & 3 | 8 ^ 1; z = ~0; w = !0;", {{"x", "4"}, {"y", "11"}, {"z", "-1"}, {"w", "1"}}, {}},
      {"x = 1 < 2 && 2 <= 2 && 3 > 2 && 3 >= 4 == 0 && 1 != 2 || 0;", {{"x", "1"}}, {}},
      {"x = -5; y = +x; z = - -x;", {{"x", "-5"}, {"y", "-5"}, {"z", "-5"}}, {}},
      {"x = true; y = false; z = null;", {{"x", "1"}, {"y", "0"}, {"z", "0"}}, {}},
      {"x = \"ab\" + \"cd\";", {{"x", "abcd"}}, {}},
      {"x = y = 3;", {{"x", "3"}, {"y", "3"}}, {}},
      // old value, new value, new value
      {"variable x = 5; variable a = x++; variable b = ++x; variable c = (x += 2); d = x--; e = --x;",
       {{"a", "5"}, {"b", "7"}, {"c", "9"}, {"d", "9"}, {"e", "7"}, {"x", "7"}},
       {}},
      {"x = 7; x -= 2; x *= 3; x /= 5; x %= 2; x <<= 3; x >>= 1; x |= 1; x &= 5; x ^= 6;", {{"x", "3"}}, {}},
      {"x = 1 ? 2 : 3; y = 0 ? 2 : 0 ? 3 : 4;", {{"x", "2"}, {"y", "4"}}, {}},
      // an undeclared name is created in the global scope
      {"x = y;", {{"x", "0"}, {"y", "0"}}, {}},
  });
}

// Arithmetic may reuse an operand nobody else holds for its result: values
// that variables, arrays, parameters and a body's constants hold stay as they were.
TEST_F(ConfigFileGrammarTest, ResultsLeaveHeldValuesAlone) {
  // Calling twice(3) two times would show a changed body constant: if v * 2 + 1 wrote its result
  // over the 2 or the 1, the second call would no longer give 7. An int mixed with a float gives a
  // float, so twice(2.5) + twice(1) is 6.0 + 3 = "9.000000", and null counts as 0 in a sum.
  check({
      {"variable a = 2; variable b = a + 1; variable c = a * a - a;", {{"a", "2"}, {"b", "3"}, {"c", "2"}}, {}},
      {"variable f = 1.5; variable g = f * 2 + f; variable h = 2 * f * f;",
       {{"f", "1.500000"}, {"g", "4.500000"}, {"h", "4.500000"}},
       {}},
      {"function twice(v) { return v * 2 + 1; } x = twice(3); y = twice(3); z = twice(2.5) + twice(1); w = x;",
       {{"x", "7"}, {"y", "7"}, {"z", "9.000000"}, {"w", "7"}},
       {}},
      {"variable arr = { 4, 0.5 }; x = arr[0] * 3 + arr[1]; y = arr[0] + 0; z = arr[1] * 1;",
       {{"x", "12.500000"}, {"y", "4"}, {"z", "0.500000"}},
       {}},
      {"x = (1 + 2) * 1.5 - 4 / 2; y = (7 - 3) / (1 + 1); z = null + 1; n = null;",
       {{"x", "2.500000"}, {"y", "2"}, {"z", "1"}, {"n", "0"}},
       {}},
  });
}

TEST_F(ConfigFileGrammarTest, StatementsAndLoops) {
  // In the loop with two counters s gathers 10 + 9 + 8 = 27 and j ends at 7, since the update part
  // also runs after the last pass. The do loop runs its body before the first test, which gives n
  // = 5 although 5 < 3 is false. In the last row f is not called, yet x exists with the value 0:
  // compiling the body is what makes the global.
  check({
      {"x = 0; if (1) x = 1;", {{"x", "1"}}, {}},
      {"x = 0; if (0) x = 1; else x = 2;", {{"x", "2"}}, {}},
      // the else belongs to the inner if
      {"x = 0; if (1) if (0) x = 1; else x = 2;", {{"x", "2"}}, {}},
      {"x = 0; if (0) if (1) x = 1; else x = 2;", {{"x", "0"}}, {}},
      {"s = 0; for (i = 0; i < 5; i++) s += i;", {{"s", "10"}, {"i", "5"}}, {}},
      {"s = 0; for (i = 0, j = 10; i < 3; i++, j--) s += j;", {{"s", "27"}, {"i", "3"}, {"j", "7"}}, {}},
      {"s = 0; i = 0; for (; i < 4;) i++;", {{"i", "4"}}, {}},
      {"n = 0; while (n < 10) n += 3;", {{"n", "12"}}, {}},
      {"n = 0; do n += 5; while (n < 3);", {{"n", "5"}}, {}},
      {"n = 0; do { n++; } while (n < 3);", {{"n", "3"}}, {}},
      {";;; { } { x = 1; y = 2; }", {{"x", "1"}, {"y", "2"}}, {}},
      // a brace at a statement's start is an array when a block does not fit
      {"{ 1, 2 }; { 1, 2, }; x = { };", {{"x", "{}"}}, {}},
      {"x = { 1, { 2, \"t\" }, 3.5 }; y = x[1][1];", {{"x", "{1,{2,\"t\"},3.500000}"}, {"y", "t"}}, {}},
      {"variable f = lambda (a, b) { return a * b; }; x = f(6, 7);", {{"x", "42"}}, {}},
      {"function f(n) { if (n <= 1) return 1; return n * f(n - 1); } x = f(5);", {{"x", "120"}}, {}},
      // a variable of a function body is made once and shared by all calls
      {"function c() { variable n; n = n + 1; return n; } c(); c(); x = c();", {{"x", "3"}}, {}},
      {"function f() { x = 1; } variable y = 2;", {{"x", "0"}, {"y", "2"}}, {}},
  });
}

TEST_F(ConfigFileGrammarTest, ClassesInstancesAndPatterns) {
  // A value set on the class with C::v is not seen through an instance, so a.v stays 0 while C::v
  // is 4. A quoted name on the left is a pattern that reaches each match: "lamp*".p = 60 sets both
  // lamps, hence 120. A variable declared inside a with block becomes a member of the instance,
  // which is why lamp.q can be read afterwards.
  check({
      {"class C { variable v; } C a; C b = \"b*\"; a.v = 1; b.v = 2; x = a.v + b.v;", {{"x", "3"}}, {}},
      {"class C { variable v; } C::v = 4; C a; x = a.v; C::v = 5; y = C::v;", {{"x", "0"}, {"y", "5"}}, {}},
      {"class B { variable a; function get() { return a; } } class D : B { variable d; } "
       "D o; o.a = 9; x = o.get();",
       {{"x", "9"}},
       {}},
      // a constructor, with arguments after the name
      {"class C { variable v; function C(x) { v = x; } } variable o = new C(\"a\")(\"b\"); x = o.v;",
       {{"x", "b"}},
       {}},
      {"class C { variable v; } variable o = new C(\"n\", \"n*\"); o.v = 3; x = o.v;", {{"x", "3"}}, {}},
      // parenthesised, the second list calls the new object
      {"class C { variable v; function C(x) { v = x; } }\nvariable o = (new C(\"a\"))(\"b\");", {},
       {"main.cfg(2): a: Not a function"}},
      {"class C { variable v; } C n1; \"n1\".v = 3; \"C\"::v = 2; x = n1.v + \"C\"::v;", {{"x", "5"}}, {}},
      {"variable va; variable vb; \"v*\" = 3;", {{"va", "3"}, {"vb", "3"}}, {}},
      {"class L { variable p; } L lampA; L lampB; \"lamp*\".p = 60; x = lampA.p + lampB.p;", {{"x", "120"}}, {}},
      {"class L { variable p; } L lamp; with lamp { p = 7; variable q = 8; } x = lamp.p + lamp.q;",
       {{"x", "15"}},
       {}},
      {"class C { class Inner { variable i; } variable v; } x = 1;", {{"x", "1"}}, {}},
  });
}

TEST_F(ConfigFileGrammarTest, SyntaxErrorsNameTheToken) {
  check({
      {"break;", {}, {"main.cfg(1): syntax error at token Break"}},
      {"function f() { return ; }", {}, {"main.cfg(1): syntax error at token Semicolon"}},
      {"class C { }", {}, {"main.cfg(1): syntax error at token RBrace"}},
      {"for (variable i = 0; i < 3; i++) ;", {}, {"main.cfg(1): syntax error at token Variable"}},
      {"class C { variable x = 1; }", {}, {"main.cfg(1): syntax error at token Equal"}},
      {"a b abc;", {}, {"main.cfg(1): syntax error at token Identifier (abc)"}},
      {"x = 1 2;", {}, {"main.cfg(1): syntax error at token IntegerLiteral (2)"}},
      {"x = 1 2.5;", {}, {"main.cfg(1): syntax error at token FloatLiteral (2.5)"}},
      {"x = 1 \"s\";", {}, {"main.cfg(1): syntax error at token StringLiteral (s)"}},
      {"x = 1 :30;", {}, {"main.cfg(1): syntax error at token TimeLiteral"}},
      {"x = ", {}, {"main.cfg(1): syntax error at token end-of-file"}},
      {"\"s\"[0];", {}, {"main.cfg(1): syntax error at token LBracket"}},
      {"x = 1;\ny = 2;\n\nz = ) ;\nw = 4;", {{"x", "1"}, {"y", "2"}, {"w", "<none>"}},
       {"main.cfg(4): syntax error at token RParen"}},
  });
}

TEST_F(ConfigFileGrammarTest, CompileErrors) {
  // A compile error ends the file like a syntax error does, but leaves what ran before it: x is 1
  // while y, on the next line, does not exist. An include takes its operand as text, so 5 is
  // looked up as a file named "5".
  check({
      {"x = 1; foo bar;\ny = 2;", {{"x", "1"}, {"y", "<none>"}}, {"main.cfg(1): foo is not a class name"}},
      {"class D : nothing { variable v; }", {}, {"main.cfg(1): nothing is not a class name"}},
      {"x = new Nope(\"a\");", {}, {"main.cfg(1): Nope is not a class name"}},
      {"\"nomatch*\".v = 1;", {}, {"main.cfg(1): Cannot find nomatch*"}},
      {"\"nomatch*\" = 1;", {}, {"main.cfg(1): Cannot find nomatch*"}},
      {"with \"text\" { }", {}, {"main.cfg(1): text is not a symbol"}},
      {"with print { }", {}, {"main.cfg(1): print is not an instance"}},
      {"include 5;", {}, {"main.cfg(1): Cannot open include file: 5"}},
  });
}

// A name a with block makes anew (not the instance's, nor any other known
// one) is a warning naming the file, line, name and instance, once; the
// script still runs as written, the name made a global. Strict, it is the
// error it always was.
TEST_F(ConfigFileGrammarTest, ANameAWithBlockMakesAnewIsAWarning) {
  const char* lamp = "class L { variable power; } L lamp;\nvariable known = 2;\n";
  // Warnings are kept in a list of their own, apart from the errors runScript() returns, so each
  // case states both and a message that changes from one kind to the other fails.
  const struct {
    const char* what;
    std::string script;
    std::vector<std::pair<std::string, std::string>> globals;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
  } cases[] = {
      {"members and known names", std::string(lamp) + "with lamp { power = known; variable extra = 1; }", {}, {}, {}},
      {"a misspelt key, twice",
       std::string(lamp) + "with lamp {\n  powr = 60;\n  powr = 61;\n}",
       {{"powr", "61"}},
       {"main.cfg(4): powr is not a member of lamp nor a known name: it is made a global variable"},
       {}},
      {"an unknown name read", std::string(lamp) + "with lamp { power = later; }\nlater = 3;", {{"later", "3"}},
       {"main.cfg(3): later is not a member of lamp nor a known name: it is made a global variable"}, {}},
      {"the innermost instance is named",
       std::string(lamp) + "L torch;\nwith lamp { with torch { glow = 1; } }",
       {},
       {"main.cfg(4): glow is not a member of torch nor a known name: it is made a global variable"},
       {}},
      {"outside a with block, as ever", "fresh = 1;", {{"fresh", "1"}}, {}, {}},
      {"strict", std::string(lamp) + "set(\"strict\");\nwith lamp { powr = 60; }", {}, {},
       {"main.cfg(4): Cannot find or create powr"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Names must not survive from one case to the next. A powr left behind by an earlier case
    // would be a known name, and the warning under test would not come.
    destroyGlobalScope();
    EXPECT_EQ(runScript(c.script), c.errors);
    // In the case with powr twice a single warning is expected: the first assignment makes the
    // global, so by the second one the name is known.
    EXPECT_EQ(file->warnings, c.warnings);
    for (const auto& [name, value] : c.globals) EXPECT_EQ(global(name.c_str()), value) << name;
  }
}

TEST_F(ConfigFileGrammarTest, ACodeAreaOverflowConcernsTheStatementThatOverflowed) {
  // A single expression of 3001 ones joined by 3000 additions, enough to outgrow the code area
  // within one statement.
  std::string sum = "1";
  for (int i = 0; i < 3000; ++i) sum += " + 1";
  // 1500 ifs nested in each other form one statement with many unfinished parts. The overflow is
  // met over and over while they are closed, but must be reported once.
  std::string chain;
  for (int i = 0; i < 1500; ++i) chain += "if (1) ";
  const struct {
    std::string script;
    std::vector<std::string> reports;
  } cases[] = {
      // a function body: the definition is left empty, the statements after it run
      {"variable x = 0;\nfunction f() { x = " + sum + "; }\nprint(\"one\");\nprint(\"two\");",
       {"main.cfg(2): Program memory overflow"}},
      // a statement: it is not run, the next ones are
      {"variable x = 0;\nx = " + sum + ";\nprint(\"one\");\nprint(\"two\");",
       {"main.cfg(2): Program memory overflow"}},
      // one report for the statement, however often it overflows
      {"variable x = 0;\n" + chain + "x = 1;\nprint(\"one\");\nprint(\"two\");",
       {"main.cfg(2): Program memory overflow"}},
  };
  for (const auto& c : cases) {
    // The capture has to stand before the run, because the printed text is the proof that the
    // statements after the overflow were still carried out. Only the first 40 characters of a
    // script go into a failure message, as the scripts are thousands of characters long.
    ee::ConsoleCapture capture;
    EXPECT_EQ(runScript(c.script), c.reports) << c.script.substr(0, 40);
    EXPECT_EQ(capture.out(), "one\ntwo\n") << c.script.substr(0, 40);
  }
}

TEST_F(ConfigFileGrammarTest, AnInstructionWithItsOperandAtTheEndOfTheCodeAreaFitsWholeOrOverflows) {
  // Cells left before the area's end when a push of a value, or an invoke
  // with its count, is emitted: each needs two and the end marker after them.
  const struct {
    // With 3 cells left the instruction takes two and the end marker the last one, which is the
    // tightest fit. With 2 left the pair itself would go in but the marker would not, so that
    // already counts as an overflow.
    int left;
    bool fits;
  } cases[] = {{4, true}, {3, true}, {2, false}, {1, false}};
  for (bool push : {true, false})
    for (const auto& c : cases) {
      // Each case fills the code area nearly to its end, so it needs a new file with an empty
      // area.
      delete file;
      file = new CapturingConfigFile();
      // One past the last cell of the area; end[-1] is the last cell that may be written.
      Instruction* end = file->getCode() + Program::kCodeSize;
      while (file->getEmitCursor() < end - c.left) file->emitOp(Program::Op::noop);
      Instruction* cell = file->getEmitCursor();
      Value* v = new IntValue(7);
      // The test holds a reference of its own, so the value outlives the file's use of it and the
      // counts below can be read: 1 is the test alone, 2 is the test and the code area.
      v->AddRef(1);
      Instruction* pushed = push ? file->emitPush(v) : nullptr;
      if (!push) file->emitInvoke(3);
      EXPECT_EQ(file->overflowed(), !c.fits) << push << " " << c.left;
      EXPECT_EQ(file->reports.size(), c.fits ? 0u : 1u) << push << " " << c.left;
      // A push that fits takes a reference for its cell. One that overflows must not keep any,
      // since no cell is left from which reset() could give it back.
      EXPECT_EQ(v->refCount(), push && c.fits ? 2 : 1) << c.left;
      // Whether the instruction went in or not, the last cell must still read as an end, or a walk
      // over the code would run past the area.
      EXPECT_TRUE(end[-1].isEnd()) << push << " " << c.left;
      if (c.fits) {
        // The handler goes in the first cell and its operand in the second: the value's pointer
        // for a push, the argument count for an invoke. emitPush() returns the handler's cell.
        EXPECT_EQ(cell->handler(), push ? Program::Op::push : Program::Op::invoke) << c.left;
        if (push) {
          EXPECT_EQ(pushed, cell) << c.left;
          EXPECT_EQ(cell[1].pointer(), v) << c.left;
        } else {
          EXPECT_EQ(cell[1].word(), 3) << c.left;
        }
        // The marker follows directly after the operand. With 3 cells left this is the same cell
        // as end[-1].
        EXPECT_TRUE(cell[2].isEnd()) << push << " " << c.left;
      }
      // Resetting the area gives back the references its push cells hold, so the count falls from
      // 2 to the test's own 1, which the Release() below then drops.
      file->reset();
      EXPECT_EQ(v->refCount(), 1) << push << " " << c.left;
      v->Release(1);
    }
}

TEST_F(ConfigFileGrammarTest, ADefinitionOnlyFileRunsNothing) {
  ee::ConsoleCapture capture;
  // Both bodies hold a print, so any output would mean that defining a function or a method had
  // run it.
  runScript("function f() { print(\"ran\"); } class C { variable v; function g() { print(\"ran\"); } }");
  EXPECT_EQ(capture.out(), "");
  EXPECT_TRUE(file->reports.empty());
}

TEST_F(ConfigFileGrammarTest, FunctionsAndConstructorsGetNumberedNames) {
  // Constructors are numbered across classes, so B's is $ctor1 although it is the only one B has.
  // Functions without a name count separately and start at $function0 in the global scope.
  runScript(
      "class A { variable v; function A() { v = 1; } }\n"
      "class B { variable v; function B(x) { v = x; } }\n"
      "variable f = lambda () { };\n"
      "variable g = lambda (a) { return a; };\n");
  Scope* a = static_cast<Scope*>(getGlobalScope()->find("A"));
  Scope* b = static_cast<Scope*>(getGlobalScope()->find("B"));
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->find("$ctor0"), nullptr);
  EXPECT_NE(b->find("$ctor1"), nullptr);
  Symbol* f = getGlobalScope()->find("$function0");
  ASSERT_TRUE(f && f->isFunction());
  // push nullValue, ret
  Instruction* code = static_cast<Function*>(f)->getCode();
  // Indexes count cells, not instructions: code[1] holds the value pushed, so the return stands at
  // code[2]. An empty body therefore returns null.
  EXPECT_EQ(code[0].handler(), Program::Op::push);
  EXPECT_EQ(code[2].handler(), Program::Op::ret);
  EXPECT_NE(getGlobalScope()->find("$function1"), nullptr);
}

TEST_F(ConfigFileGrammarTest, MembersInAMethodCompileToReferencesOfThis) {
  // The method uses a member and a parameter side by side, to show that the two compile
  // differently: the member is looked up by name in the current instance, the parameter is pushed
  // directly as a symbol.
  write("main.cfg", "class C { variable m; function f(p) { return m + p; } }\n");
  file = new CapturingConfigFile("main.cfg");
  file->run();
  Scope* c = static_cast<Scope*>(getGlobalScope()->find("C"));
  ASSERT_TRUE(c);
  Symbol* f = c->find("f");
  ASSERT_TRUE(f && f->isFunction());
  std::vector<Program::Handler> handlers;
  for (Instruction* cell = static_cast<Function*>(f)->getCode(); !cell->isEnd(); ++cell) {
    Program::Handler h = cell->handler();
    // The marks for source line and file carry one operand cell each. Both cells are skipped, so
    // the expected list holds only the code of the expression and does not depend on where marks
    // are placed.
    if (h == Program::Op::srcline || h == Program::Op::srcfile) {
      ++cell;
      continue;
    }
    handlers.push_back(h);
    // The cell after a push is its value, not a handler, and must be stepped over. The other
    // instructions expected here take a single cell.
    if (h == Program::Op::push) ++cell;
  }
  using Op = Program::Op;
  // m: pushthis, push "m", iref, eval; p: push SymbolValue(p), eval; add; ret
  std::vector<Program::Handler> expected = {Op::pushthis, Op::push, Op::iref, Op::eval, Op::push,
                                            Op::eval,     Op::add,  Op::ret,  Op::push, Op::ret};
  // The push and return at the end are the null return that closes a body. It is there even though
  // the body's own return has already left the function.
  EXPECT_EQ(handlers, expected);
}

TEST_F(ConfigFileGrammarTest, AnEmptyLoopTestStillHasItsBlock) {
  // The loop has no end, so the function is only compiled and not called; the test reads the code
  // instead of running it.
  runScript("function f() { for (;;) x = 1; }");
  Symbol* f = getGlobalScope()->find("f");
  ASSERT_TRUE(f && f->isFunction());
  Instruction* loop = static_cast<Function*>(f)->getCode();
  while (!loop->isEnd() && loop->handler() != Program::Op::loop) ++loop;
  ASSERT_FALSE(loop->isEnd());
  // The operands of a loop are distances in cells from the loop instruction itself, which is why
  // loop[top] is the first cell of the test. A distance of 0 marks a part that is absent, so the
  // empty test must have a real one, leading to a block that holds just a halt.
  int32_t top = loop[1].word();
  EXPECT_GT(top, 0);
  EXPECT_EQ(loop[top].handler(), Program::Op::halt);
  // no update part, no bottom test, and the next statement after the body
  EXPECT_EQ(loop[3].word(), 0);
  EXPECT_EQ(loop[4].word(), 0);
  EXPECT_GT(loop[5].word(), loop[2].word());
}

TEST_F(ConfigFileGrammarTest, DerivedClassesCopyTheBaseAsItWas) {
  // The with block adds a member to class B after D has been derived. D took its members when it
  // was declared, so it has a but not late.
  runScript("class B { variable a; } class D : B { variable d; } with B { variable late; }");
  Scope* b = static_cast<Scope*>(getGlobalScope()->find("B"));
  Scope* d = static_cast<Scope*>(getGlobalScope()->find("D"));
  ASSERT_TRUE(b && d);
  EXPECT_NE(b->find("late"), nullptr);
  EXPECT_EQ(d->find("late"), nullptr);
  EXPECT_NE(d->find("a"), nullptr);
}

TEST_F(ConfigFileGrammarTest, StrictMode) {
  // Strict mode acts from the call onward and only on names that would have to be made: x, created
  // before it, stays valid. Settings ignore case and are applied from left to right, so the last
  // one wins: "strict", "nostrict" leaves the mode off and z is made with the value 0.
  check({
      {"variable y; x = 1; set(\"strict\");\ny = z;\nw = 2;", {{"x", "1"}, {"w", "<none>"}},
       {"main.cfg(2): Cannot find or create z"}},
      {"set(\"STRICT\"); y = 1;", {}, {"main.cfg(1): Cannot find or create y"}},
      {"set(\"nostrict\", \"strict\"); y = 1;", {}, {"main.cfg(1): Cannot find or create y"}},
      {"set(\"strict\", \"nostrict\"); y = z;", {{"y", "0"}}, {}},
      // declared names stay usable
      {"variable a = 1; set(\"strict\"); variable b = a + 1;", {{"b", "2"}}, {}},
  });
}

TEST_F(ConfigFileGrammarTest, AnUnknownSettingIsAnErrorValueAndStopsTheSettings) {
  // The call reports nothing; the script meets the error where it uses the value.
  auto reports = runScript("set(\"fast\", \"strict\");\nr = set(\"fast\");\ny = z;");
  // The next check reads the first element, so an empty list has to stop the test here. Only that
  // first report is compared.
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports[0], "main.cfg(2): Unknown setting: 'fast'");
  EXPECT_FALSE(file->scopes().strict());
  EXPECT_EQ(global("y"), "0");
}

TEST_F(ConfigFileGrammarTest, StrictModeReachesIncludedFiles) {
  // The mode was set by the including file, but the error carries the name and line of the
  // included one.
  write("inc.cfg", "q = 1;\n");
  EXPECT_EQ(runScript("set(\"strict\");\ninclude \"inc.cfg\";\n"),
            std::vector<std::string>{"inc.cfg(1): Cannot find or create q"});
}

class ConfigFileIncludeTest : public ConfigFileTest {};

TEST_F(ConfigFileIncludeTest, TheIncludeStackRestoresFileAndLine) {
  write("b.cfg", "trace = trace + \"b\";\ninclude \"c.cfg\";\n\n{1}[5];\n");
  write("c.cfg", "trace = trace + \"c\";\n{1}[6];\n");
  std::vector<std::string> reports;
  // The first report of each failing statement.
  for (const std::string& r : runScript("trace = \"a\";\ninclude \"b.cfg\";\n{1}[7];\nnosuch n;\n"))
    if (r.find("Illegal aref") != std::string::npos || r.find("class name") != std::string::npos) reports.push_back(r);
  // Each file adds its letter as it is entered, so "abc" shows that an include runs at its place
  // in the text, before the statements that follow it.
  EXPECT_EQ(global("trace"), "abc");
  std::vector<std::string> expected = {
      "c.cfg(2): Illegal aref: index is out of bounds (6 - [0,1))",
      "b.cfg(4): Illegal aref: index is out of bounds (5 - [0,1))",
      "main.cfg(3): Illegal aref: index is out of bounds (7 - [0,1))",
      "main.cfg(4): nosuch is not a class name",
  };
  EXPECT_EQ(reports, expected);
  // The last statement of main.cfg is a compile error, and the include stack must be empty after
  // that kind of ending too.
  EXPECT_EQ(file->includeDepth(), 0);
}

TEST_F(ConfigFileIncludeTest, IncludeForms) {
  // Adding 1 to p makes p the number of times the file ran, so including it twice must give 2: a
  // second include of the same file is not skipped. The operand is an expression worked out at run
  // time, and null includes nothing.
  write("part.cfg", "p = p + 1;");
  struct Case {
    const char* script;
    const char* p;
    std::vector<std::string> reports;
  };
  const Case cases[] = {
      {"p = 0; include \"part.cfg\"; include \"part.cfg\";", "2", {}},
      {"p = 0; variable name = \"part\"; include name + \".cfg\";", "1", {}},
      {"p = 0; include null;", "0", {}},
      {"p = 0; { include \"part.cfg\"; }", "1", {}},
      // a missing include stops the file
      {"p = 0; include \"missing.cfg\";\np = 5;", "0", {"main.cfg(1): Cannot open include file: missing.cfg"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runScript(c.script), c.reports) << c.script;
    EXPECT_EQ(global("p"), c.p) << c.script;
  }
}

TEST_F(ConfigFileIncludeTest, AnErrorInAnIncludedFileSkipsTheRestOfEveryFile) {
  write("bad.cfg", "b = 1;\nbreak;\nb = 2;\n");
  auto reports = runScript("a = 1;\ninclude \"bad.cfg\";\na = 2;\n");
  EXPECT_EQ(reports, std::vector<std::string>{"bad.cfg(2): syntax error at token Break"});
  EXPECT_EQ(global("a"), "1");
  EXPECT_EQ(global("b"), "1");
}

TEST_F(ConfigFileIncludeTest, AnIncludeEndingInACommentLeavesTheIncluderInIt) {
  // The end of an included file does not close a comment. The text of the includer is read as part
  // of it up to the next closing mark, so x = 1 is swallowed and y = 2 is the first statement to
  // run again.
  write("open.cfg", "o = 1; /* never closed here\n");
  runScript("include \"open.cfg\";\nx = 1;\n*/\ny = 2;\n");
  EXPECT_EQ(global("o"), "1");
  EXPECT_EQ(global("x"), "<none>");
  EXPECT_EQ(global("y"), "2");
}

TEST_F(ConfigFileIncludeTest, IncludesNestDeeply) {
  // Files n0 to n11 each add 1 and include the next, and n12 adds 100, so depth ends at 12 + 100 =
  // 112 only if the whole chain ran. Setting done shows that control came back to the outermost
  // script.
  for (int i = 0; i < 12; ++i)
    write("n" + std::to_string(i) + ".cfg", "depth = depth + 1;\ninclude \"n" + std::to_string(i + 1) + ".cfg\";\n");
  write("n12.cfg", "depth = depth + 100;\n");
  EXPECT_TRUE(runScript("depth = 0; include \"n0.cfg\"; done = 1;").empty());
  EXPECT_EQ(global("depth"), "112");
  EXPECT_EQ(global("done"), "1");
}

class ConfigFileLifecycleTest : public ConfigFileTest {};

TEST_F(ConfigFileLifecycleTest, OpenRunClose) {
  file = new CapturingConfigFile();
  // A failed open returns 0 and leaves the object usable: run() then reports nothing and close()
  // still returns 1. A null name also returns 0, but the current file is then called "stdin".
  EXPECT_EQ(file->open("missing.cfg"), 0);
  file->run();
  EXPECT_EQ(file->close(), 1);
  EXPECT_TRUE(file->reports.empty());
  delete file;
  file = new CapturingConfigFile();
  EXPECT_EQ(file->open(nullptr), 0);
  EXPECT_STREQ(file->currentFile(), "stdin");
  file->run();
  EXPECT_TRUE(file->reports.empty());
}

// A file whose parse stops inside a trial parse (a compile error while the
// tokens after a look-ahead are still queued) hands none of them to the next
// file: the rest of the first statement never runs.
TEST_F(ConfigFileLifecycleTest, AParseStoppedInATrialLeavesNoTokensToTheNext) {
  // An opening brace may begin a block or an array, so the parser tries the tokens ahead before it
  // decides. The quoted name matches no symbol and stops the compile while "leaked = 7" is still
  // waiting; the forms differ in how the text is closed and spaced.
  const char* const firsts[] = {"{ \"a\" = leaked = 7; }", "{ \"\" = leaked = 7;", "{//\n\"\"=leaked=7;"};
  for (const char* first : firsts) {
    EXPECT_EQ(runScript(first, "first.cfg").size(), 1u) << first;
    // This script names only next. Should leaked exist after it, the tokens came from the file
    // before.
    EXPECT_TRUE(runScript("next = 1;\n").empty()) << first;
    EXPECT_EQ(global("leaked"), "<none>") << first;
    EXPECT_EQ(global("next"), "1") << first;
  }
}

TEST_F(ConfigFileLifecycleTest, ACodeAreaHoldsOnlyThePositionBetweenStatements) {
  runScript("x = 1;\ny = 2;\n");
  EXPECT_EQ(file->stackDepth(), 0);
  Instruction* code = file->getCode();
  EXPECT_EQ(code[0].handler(), Program::Op::srcfile);
  EXPECT_STREQ(static_cast<const char*>(code[1].pointer()), "main.cfg");
  EXPECT_EQ(code[2].handler(), Program::Op::srcline);
  EXPECT_EQ(code[3].word(), 2);
}

TEST_F(ConfigFileLifecycleTest, TheTraceFollowsYydebug) {
  struct Case {
    const char* value;
    bool trace;
  };
  // The start of the value decides: "1abc" turns the trace on, "a1" does not, nor does a variable
  // that is not set.
  const Case cases[] = {{"1", true}, {"1abc", true}, {"a1", false}, {nullptr, false}};
  for (const Case& c : cases) {
    if (c.value)
      setenv("YYDEBUG", c.value, 1);
    else
      unsetenv("YYDEBUG");
    ee::ConsoleCapture capture;
    // The block makes the parser start a trial parse, which succeeds, and the break then gives a
    // syntax error, so one short script passes through the trial, the reductions and the error
    // recovery looked for below.
    runScript("{ x = 1; }\nbreak;\n");
    std::string out = capture.out();
    // Cleared before the checks, so that neither the continue below nor a later test leaves the
    // trace switched on.
    unsetenv("YYDEBUG");
    if (!c.trace) {
      EXPECT_EQ(out, "") << (c.value ? c.value : "unset");
      continue;
    }
    // Each text is searched for in the whole output, so their order is not checked. State, token
    // and rule numbers belong to the parser's tables and have to be renewed here when a change to
    // the grammar renumbers them.
    for (const char* line : {
             "yydebug: state 0, reducing by rule 1 (ConfigFile :)\n",
             "yydebug: after reduction, shifting from state 0 to state 1\n",
             "yydebug: state 1, reading 298 (LBrace)\n",
             ". Start trial parse.\n",
             "yydebug: CONFLICT trial successful, backtracking to state 9, 4 tokens\n",
             ": following successful trial parse\n",
             "reducing by rule 161 (EOS : Semicolon)\n",
             "reading 302 (Break)\n",
             "yydebug: ERROR recovery discarding state 1\n",
             "--- disasm ---\n",
         })
      EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    EXPECT_EQ(out.find("yydebug["), std::string::npos);
    EXPECT_EQ(out.find(" <"), std::string::npos);
  }
}

// Without the trace the parser takes shortcuts (dense tables, unit rules); with it,
// every step. Both parses must compile the same code and report the same.
TEST_F(ConfigFileLifecycleTest, TracedAndUntracedParsesAgree) {
  const std::string nested = "deep = " + std::string(400, '(') + "1" + std::string(400, ')') + " + 2;\n";
  const char* const scripts[] = {
      "variable a = 1 + 2 * 3 - (4 << 1) % 3 >> 1;\nvariable b = a > 2 && a != 5 || !a == 0 | 2;\n"
      "variable c = a <= 3 ? -a : ~a;\nb += a; c ^= 6 ^ 3 & 1; a++; --b;\n{ 1, 2 };\n"
      "{ d = { {1}, { 2, 3 }, }; }\nif (a) if (b) e = 1; else e = 2;\nvariable f;\n"
      "for (i = 0; i < 3; i++) f = f + i; while (i > 0) i = i - 1; do { i++; } while (i < 2);\n",
      "class A { variable x; function A(v) { x = v; } function twice() { return x * 2; } }\n"
      "class B : A { variable y; }\nB b1 = \"b*\";\nwith b1 { x = 1:02.5; y = 12.5%; }\n"
      "\"b*\".y = b1.twice();\nvariable n = new A(\"n\", \"n*\")(4);\nvariable t = n.twice() + b1.y;\n"
      "variable l = lambda (p) { return p + 1; };\nvariable u = l(t) + A::x;\n",
      "x = 1;\nnosuch y;\nz = (1 + ;\nw = 2;\n",
      "q = 1;\n1 = 2;\nq = q + \"s\";\ninclude \"missing.cfg\";\nr = 3;\n",
      // Failing actions inside statements, and nesting deeper than the parser's first stack.
      "class C : Nosuch { variable v; }\nk = \"zz*\".q + 1;\nm = 2;\n",
      nested.c_str(),
  };
  // Gathers the reports and then each global variable as name=value. Classes and functions are
  // passed over, since only a variable has a value to read.
  auto snapshot = [this]() {
    std::string text;
    for (const std::string& r : file->reports) text += r + "\n";
    for (auto& [name, symbol] : getGlobalScope()->members())
      if (symbol->isVariable()) text += std::string(name) + "=" + static_cast<Variable*>(symbol)->getValue()->ToString() + "\n";
    return text;
  };
  for (const char* script : scripts) {
    runScript(script);
    // Taken before the second run, which replaces the reports and globals it reads.
    std::string untraced = snapshot();
    setenv("YYDEBUG", "1", 1);
    ee::ConsoleCapture capture;
    runScript(script);
    unsetenv("YYDEBUG");
    // Proves that the second parse really was traced. Without this check two untraced runs would
    // agree and the test would pass for nothing.
    EXPECT_NE(capture.out().find("reducing by rule"), std::string::npos);
    EXPECT_EQ(snapshot(), untraced) << script;
  }
}

TEST_F(ConfigFileLifecycleTest, ALongSyntaxErrorMessageIsCut) {
  // The name alone is longer than a message may be. The text after the file and line is cut to
  // 1023 characters, and the prefix is not counted in that.
  std::string name(3000, 'q');
  auto reports = runScript("a b " + name + ";");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].size(), std::string("main.cfg(1): ").size() + 1023);
}

TEST(ConfigFuzzCorpus, EveryExampleAndMutationRunsWithoutFault) {
  std::vector<fuzzcorpus::Bytes> seeds = fuzzcorpus::seeds(CONFIG_CORPUS_DIR);
  // With no seeds the loop below would do nothing and the test would pass. The inputs themselves
  // have no expected result: the test holds as long as each one returns.
  ASSERT_FALSE(seeds.empty());
  for (const fuzzcorpus::Bytes& seed : seeds)
    fuzzcorpus::mutations(seed, [](const uint8_t* data, std::size_t size) { configFuzzOne(data, size); }, 8, 24);
}

// Every input starts where the one before it did: what a script defines,
// redefines or leaves open at a syntax error goes with the file.
TEST(ConfigFuzzCorpus, AnInputRunAgainTakesNoFurtherHeap) {
  // None of these may hold a loop keyword as a word, or configFuzzOne() would return before
  // running it and the heap would stay level without testing anything.
  const char* scripts[] = {
      "class K { variable v = 1; }",  // a syntax error inside a class
      "class K { }",
      "class A { class B { variable v; } variable w = ; }",
      "class K { variable v; } class K { variable w; }",
      "function f() { return 1; } function f() { return 2; }",
      "class A { variable v; } A a; A a;",
      "variable v = 1; variable v = 2;",
      "function f(a) { with (a) { x = 1",
  };
  for (const std::string text : scripts) {
    auto run = [&text] { configFuzzOne(reinterpret_cast<const uint8_t*>(text.data()), text.size()); };
    // The first run pays for what is made once and kept, such as the scratch directory, so the
    // level is measured after it.
    run();
    const int32_t used = ee::heapInfo().uordblks;
    // Twenty further runs must leave the bytes in use exactly as they were, so even a small block
    // kept per run shows up.
    for (int i = 0; i < 20; ++i) run();
    EXPECT_EQ(ee::heapInfo().uordblks, used) << text;
  }
}

TEST(ConfigFuzzCorpus, OnlyScriptsWithALoopKeywordAreLeftOut) {
  struct Case {
    const char* text;
    bool left;
  };
  // Only whole words in lower case count, and an underscore belongs to a word, so "do_it" and
  // "_for" pass. A keyword used as a member name, as in "a.do", is left out too: the check sees
  // text, not grammar.
  const Case cases[] = {
      {"while (1) ;", true},      {"x=1;do x=2; while(x);", true}, {"for(;;){}", true},
      {"a.do = 1;", true},        {"done = 1; undo = 2;", false},  {"variable format = \"doubled\";", false},
      {"forward = whiles;", false}, {"While = 1; FOR = 2;", false}, {"do_it = 1; _for = 2;", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(configFuzzMayLoop(c.text), c.left) << c.text;
}

}  // namespace
