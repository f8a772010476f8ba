// The option functions, called from hand-assembled code through invoke.
#include "lib/config/OptionFunctions.h"

#include "lib/config/Variable.h"
#include "lib/config/tests/ProgramFixture.h"

namespace {

class OptionTest : public ProgramTest {
 protected:
  // The options sit in one map shared by the whole program, so each test starts from an empty one
  // and also leaves an empty one behind.
  void SetUp() override { optionMap.clear(); }
  void TearDown() override {
    // The base class's TearDown releases whatever values a failed test left on the stack; an
    // override that left it out would lose that.
    ProgramTest::TearDown();
    optionMap.clear();
  }
  // name(args...) as one statement; the result as "TypeName:text".
  std::string call(const char* name, std::vector<Value*> args) {
    // The function's symbol goes below its arguments, and the operand of invoke is the argument
    // count. runAll resets the code area afterwards, so the next call is assembled from the first
    // cell again.
    pushSymbol(getGlobalScope()->find(name));
    for (Value* v : args) pushValue(v);
    op(Op::invoke, {static_cast<int32_t>(args.size())});
    runAll();
    return popText();
  }
};

TEST_F(OptionTest, ScriptsReadSetAndUnsetOptions) {
  optionMap["VIB"] = "";
  optionMap["MEMDEBUG"] = "2";
  struct Step {
    const char* name;
    std::vector<Value*> args;
    const char* result;
  };
  // The rows share one map and depend on their order: laps is stored from the number 5, read back
  // as the text 5, then replaced by 7. A row's argument values serve one call only, because the
  // reset in runAll gives back the reference that emitting them took.
  const Step steps[] = {
      {"hasopt", {new StringValue("VIB")}, "IntValue:1"},
      {"getopt", {new StringValue("MEMDEBUG")}, "StringValue:2"},
      {"getopt", {new StringValue("absent")}, "StringValue:"},
      {"hasopt", {new StringValue("absent")}, "IntValue:0"},
      {"setopt", {new StringValue("laps"), new IntValue(5)}, "IntValue:0"},
      {"getopt", {new StringValue("laps")}, "StringValue:5"},
      {"setopt", {new StringValue("laps"), new StringValue("7")}, "IntValue:0"},
      {"getopt", {new StringValue("laps")}, "StringValue:7"},
      {"setopt", {new StringValue("MUTESFX")}, "IntValue:0"},
      {"hasopt", {new StringValue("MUTESFX")}, "IntValue:1"},
      {"unsetopt", {new StringValue("VIB")}, "IntValue:0"},
      {"unsetopt", {new StringValue("never")}, "IntValue:0"},
      {"hasopt", {new StringValue("VIB")}, "IntValue:0"},
      // Keys are texts: a number names the same key as its digits.
      {"setopt", {new IntValue(1), new IntValue(2)}, "IntValue:0"},
      {"getopt", {new StringValue("1")}, "StringValue:2"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(call(s.name, s.args), s.result);
  }
  EXPECT_TRUE(p.reports.empty());
  using Map = rt::map<rt::string, rt::string>;
  // Neither asking for absent nor unsetting never has entered a key, and VIB is gone.
  EXPECT_EQ(optionMap, (Map{{"1", "2"}, {"MEMDEBUG", "2"}, {"MUTESFX", ""}, {"laps", "7"}}));
}

TEST_F(OptionTest, MissingArgumentsGiveTheUsage) {
  const std::pair<const char*, const char*> cases[] = {
      {"getopt", "ErrorValue:usage: getopt(opt)"},
      {"hasopt", "ErrorValue:usage: hasopt(opt)"},
      {"setopt", "ErrorValue:usage: setopt(key[,value])"},
      {"unsetopt", "ErrorValue:usage: unsetopt(opt)"},
  };
  // With no arguments the usage text comes back as an error value on the stack; the program's
  // report list stays empty.
  for (const auto& c : cases) EXPECT_EQ(call(c.first, {}), c.second);
  EXPECT_TRUE(optionMap.empty());
  EXPECT_TRUE(p.texts().empty());
}

TEST_F(OptionTest, AnOptionStoredInAVariable) {
  // x = getopt("track"); the value is a string of its own.
  optionMap["track"] = "city";
  // The variable's symbol is pushed first so that it lies under the call's result when assign
  // runs; the pop then drops what assign leaves.
  Variable* x = new Variable(SymbolName("x"), nullValue());
  getGlobalScope()->add(x);
  pushSymbol(x);
  pushSymbol(getGlobalScope()->find("getopt"));
  pushString("track");
  op(Op::invoke, {1});
  op(Op::assign);
  op(Op::pop);
  runAll();
  // Emptied before the check, so that a value still reading the map's text would show.
  optionMap.clear();
  EXPECT_STREQ(x->getValue()->ToString(), "city");
}

}  // namespace
