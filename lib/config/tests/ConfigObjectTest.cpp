// Native objects filled from scripts by name.
#include <cstddef>

#include "lib/config/Class.h"
#include "lib/config/ConfigObject.h"
#include "lib/config/ValueConversion.h"
#include "lib/config/ValueConverter.h"
#include "lib/config/VectorConverters.h"
#include "lib/config/tests/ConfigFileFixture.h"

namespace {

// The initial values tell the tests whether a script reached a field: 100, 50 and "petrol" in a
// result mean that nothing was applied.
class TestEngine : public ConfigObject {
 public:
  Class* getClass() override { return describe(); }
  static Class* describe();
  int32_t power = 100;
  float weight = 50.0f;
  rt::string fuel = "petrol";
  Math::Vector4 colour{1, 1, 1, 1};
  static int32_t cylinders;
};

int32_t TestEngine::cylinders = 4;
ClassDescription engineDescription;
int describeRuns = 0;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* TestEngine::describe() {
  // The cached class is good only as long as its global scope. After destroyGlobalScope() the
  // description is built again, and describeRuns counts those builds.
  if (Class* cls = engineDescription.cached()) return cls;
  ++describeRuns;
  Class* cls = engineDescription.begin("TestEngine");
  // Ties each script name to the field's byte offset and to the converter for its type, so the two
  // must be changed together. The static is bound by address instead and starts from its current
  // native value.
  cls->add(new InstanceVariable(SymbolName("power"), offsetof(TestEngine, power), ValueConverter<int>::instance(),
                                nullValue()))
      ->add(new InstanceVariable(SymbolName("weight"), offsetof(TestEngine, weight),
                                 ValueConverter<float>::instance(), nullValue()))
      ->add(new InstanceVariable(SymbolName("fuel"), offsetof(TestEngine, fuel),
                                 ValueConverter<rt::string>::instance(), nullValue()))
      ->add(new InstanceVariable(SymbolName("colour"), offsetof(TestEngine, colour),
                                 ValueConverter<Math::Vector4>::instance(), nullValue()))
      ->add(new StaticVariable(SymbolName("cylinders"), &cylinders, ValueConverter<int>::instance(),
                               makeIntValue(cylinders)));
  return cls;
}
#pragma GCC diagnostic pop

const bool engineDescribed = describeAtStartup<&TestEngine::describe>();

class ConfigObjectTest : public ConfigFileTest {
 protected:
  // "name: power weight fuel" after configuring a fresh engine by name.
  std::string configured(const char* name) {
    TestEngine engine;
    engine.configure(name);
    return std::string(engine.getName().c_str()) + ": " + std::to_string(engine.power) + " " + formatFloat(engine.weight) + " " +
           engine.fuel.c_str();
  }
  // The %g format drops trailing zeros, so 50.0f reads "50" in the expected texts.
  static std::string formatFloat(float f) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", f);
    return text;
  }
};

TEST_F(ConfigObjectTest, TheClassStandsInTheGlobalScopeBeforeAnyScript) {
  (void)engineDescribed;
  Symbol* s = getGlobalScope()->find("TestEngine");
  ASSERT_TRUE(s && s->isClass());
  // Further calls must hand out the same class without building it anew, or member pointers such
  // as power would go stale.
  int runs = describeRuns;
  EXPECT_EQ(TestEngine::describe(), s);
  EXPECT_EQ(TestEngine::describe(), s);
  EXPECT_EQ(describeRuns, runs);
  Symbol* power = static_cast<Scope*>(s)->find("power");
  TestEngine::describe();
  EXPECT_EQ(static_cast<Scope*>(s)->find("power"), power);
}

TEST_F(ConfigObjectTest, AnObjectConfiguredAfterTheGlobalScopeIsDestroyedUsesTheNextScopesClass) {
  TestEngine::describe();
  // The class cached by the call above goes with this scope, so configuring must work from a newly
  // built one.
  destroyGlobalScope();
  EXPECT_EQ(configured("engine"), "engine: 100 50 petrol");
  EXPECT_EQ(TestEngine::describe(), getGlobalScope()->find("TestEngine"));
}

TEST_F(ConfigObjectTest, FieldsComeFromTheClassThenTheMatchingInstancesInOrder) {
  // The first match that sets a field wins, in order of declaration. For bigRed, "big*" gives
  // power 500 and diesel before bigRed's own 700 is looked at, weight 90 comes from bigRed, and
  // the "*" entry adds nothing more.
  runScript(
      "TestEngine big = \"big*\";\n"
      "big.power = 500;\n"
      "big.fuel = \"diesel\";\n"
      "TestEngine bigRed;\n"
      "bigRed.power = 700;\n"
      "bigRed.weight = 90;\n"
      "TestEngine small;\n"
      "small.weight = 20;\n"
      "TestEngine any = \"*\";\n"
      "any.fuel = \"gas\";\n");
  ASSERT_TRUE(file->reports.empty()) << file->reports[0];
  struct Case {
    const char* name;
    const char* fields;
  };
  const Case cases[] = {
      // the pattern "big*" was declared before bigRed itself
      {"bigRed", "bigRed: 500 90 diesel"},
      {"big", "big: 500 50 diesel"},
      {"bigBlue", "bigBlue: 500 50 diesel"},
      // unset fields keep the constructor's values
      {"small", "small: 100 20 gas"},
      {"other", "other: 100 50 gas"},
      {"", ": 100 50 gas"},
  };
  for (const Case& c : cases) EXPECT_EQ(configured(c.name), c.fields) << c.name;
}

TEST_F(ConfigObjectTest, AValueOnTheClassComesFirst) {
  // The class is asked before the instances, so 250 beats fast's own 900, while weight, not set on
  // the class, still comes from fast.
  runScript("TestEngine::power = 250; TestEngine fast; fast.power = 900; fast.weight = 10;");
  EXPECT_EQ(configured("fast"), "fast: 250 10 petrol");
}

TEST_F(ConfigObjectTest, ANullNameUsesTheObjectsOwnName) {
  runScript("TestEngine named; named.power = 1; TestEngine every = \"*\"; every.weight = 2;");
  TestEngine unnamed;
  // An object without a name matches only the "*" pattern, so weight becomes 2 and power stays at
  // 100.
  unnamed.configure(nullptr);
  EXPECT_EQ(unnamed.power, 100);
  EXPECT_EQ(unnamed.weight, 2.0f);
  TestEngine engine;
  engine.setName("named");
  engine.configure(nullptr);
  EXPECT_EQ(engine.power, 1);
  EXPECT_EQ(engine.getName(), "named");
}

TEST_F(ConfigObjectTest, ConfiguringAgainReappliesTheScriptsValues) {
  runScript("TestEngine e; e.power = 321;");
  TestEngine engine;
  engine.configure("e");
  engine.power = 5;
  // Without an argument the name given to the first configure() is used again, and the script's
  // 321 replaces the native 5.
  engine.configure();
  EXPECT_EQ(engine.power, 321);
}

TEST_F(ConfigObjectTest, StaticsAreWrittenBackAfterTheRun) {
  struct Case {
    const char* script;
    int32_t cylinders;
  };
  const Case cases[] = {
      {"TestEngine::cylinders = 8;", 8},
      {"x = TestEngine::cylinders;", 6},
  };
  for (const Case& c : cases) {
    // The old file goes first, so that the 6 set below is the value the next start-up picks up.
    delete file;
    file = nullptr;
    // The start-up value, taken when the global scope is made.
    TestEngine::cylinders = 6;
    write("main.cfg", c.script);
    file = new CapturingConfigFile("main.cfg");
    // A change after start-up is undone by the write-back.
    TestEngine::cylinders = 99;
    // The run ends by copying the script's value into the native static, even when the script only
    // read it: 99 becomes 6 in the second case.
    file->run();
    EXPECT_EQ(TestEngine::cylinders, c.cylinders) << c.script;
  }
}

TEST_F(ConfigObjectTest, OneNativeObjectPerScriptInstance) {
  runScript("TestEngine a; a.power = 1; TestEngine b; b.power = 2; TestEngine c = \"c*\"; c.power = 3;");
  std::vector<std::string> built;
  // An instance is listed under its declared name, so the third is "c" and not its pattern "c*".
  for (Scope* instance : TestEngine::describe()->getInstances()) built.push_back(configured(instance->getName()));
  EXPECT_EQ(built, (std::vector<std::string>{"a: 1 50 petrol", "b: 2 50 petrol", "c: 3 50 petrol"}));
}

// A key given a value its field cannot hold is refused where it is given,
// by file, line and key, and the field keeps what it had; numbers, numeric
// texts and null (a zero) still go in.
TEST_F(ConfigObjectTest, ANumericKeyRefusesAValueWithoutANumber) {
  struct Case {
    const char* assignment;
    const char* report;  // "" for none
    float weight;
    Math::Vector4 colour;
  };
  const Math::Vector4 white(1, 1, 1, 1);
  // A single number fills the first component of a vector and zeroes the rest, so 2 becomes (2, 0,
  // 0, 0). One bad element refuses the whole array, leaving the colour white.
  const Case cases[] = {
      {"e.weight = \"heavy\";", "main.cfg(2): weight: heavy is not a number", 50.0f, white},
      {"e.weight = {1, 2};", "main.cfg(2): weight: {1,2} is not a number", 50.0f, white},
      {"e.colour = \"red\";", "main.cfg(2): colour: red is not a number or an array of numbers", 50.0f, white},
      {"e.colour = {0, \"x\", 0, 1};", "main.cfg(2): colour: {0,\"x\",0,1} is not an array of numbers", 50.0f, white},
      {"e.weight = 70;", "", 70.0f, white},
      {"e.weight = \"80.5\";", "", 80.5f, white},
      {"e.colour = {0.5, 0.25, 0, 1};", "", 50.0f, Math::Vector4(0.5f, 0.25f, 0, 1)},
      {"e.colour = 2;", "", 50.0f, Math::Vector4(2, 0, 0, 0)},
      {"e.weight = null;", "", 0.0f, white},
  };
  for (const Case& c : cases) {
    runScript(std::string("TestEngine e;\n") + c.assignment + "\n");
    const std::string first = file->reports.empty() ? "" : file->reports[0];
    EXPECT_EQ(first, c.report) << c.assignment;
    TestEngine engine;
    engine.configure("e");
    EXPECT_EQ(engine.weight, c.weight) << c.assignment;
    EXPECT_EQ(engine.colour, c.colour) << c.assignment;
    // Drops e and its values, so the next case again starts from an unset instance.
    destroyGlobalScope();
  }
}

}  // namespace
