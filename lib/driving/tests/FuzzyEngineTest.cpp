// The engines' weighted means, traces and dumps, and engines built by scripts
// through triMF.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "lib/config/Class.h"
#include "lib/config/ExternalFunction.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/driving/FuzzyEngine1.h"
#include "lib/driving/FuzzyEngine2.h"

namespace {

// Checks the one-input and the two-input engine, first with families built by hand, then with
// families built by scripts. A function's place in its family is also its index in the centroid
// table, so the order of the add calls decides which centroid it weights. evaluate finds the
// active functions, weights their cells and divides by the total weight; the tests compare both
// the number and the trace text. The script tests run their text first and configure C++ objects
// by name afterwards, then call triMF's handler directly for two further errors.
TriMemFunc* function(const char* name, float a, float b, float c, int shoulder = TriMemFunc::NONE) {
  TriMemFunc* f = new TriMemFunc(a, b, c, shoulder);
  f->setName(name);
  return f;
}

// Peaks at 0, 10, 20 with the centroids 100, 200, 400.
void fillRamp(FamilyMF& family, FAM1& fam) {
  // Each foot lies on the neighbour's peak, so between two peaks the two degrees add up to 1. At
  // 2.5 low has 0.75 and mid 0.25, which gives 0.75 * 100 + 0.25 * 200 = 125.
  family.add(function("low", -10, 0, 10, TriMemFunc::LEFT));
  family.add(function("mid", 0, 10, 20));
  family.add(function("high", 10, 20, 30, TriMemFunc::RIGHT));
  // The table needs one cell for each function above before the cells can be set.
  fam.resize(3);
  fam.set(0, 100.0f);
  fam.set(1, 200.0f);
  fam.set(2, 400.0f);
}

TEST(FuzzyEngine, OneInputIsTheDegreeWeightedMeanOfTwoCentroids) {
  FuzzyEngine1 engine;
  fillRamp(engine.getFamily(), engine.getFam());
  // The inputs -5 and 1e9 lie beyond the outer peaks, where the shoulders hold degree 1 and the
  // outer centroid comes out unchanged. At 17.5 the result is 0.25 * 200 + 0.75 * 400 = 350.
  struct Case {
    float x, expected;
  } cases[] = {{-5.0f, 100.0f}, {0.0f, 100.0f}, {2.5f, 125.0f}, {10.0f, 200.0f},
               {15.0f, 300.0f}, {17.5f, 350.0f}, {20.0f, 400.0f}, {1e9f, 400.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(engine.evaluate(c.x), c.expected) << c.x;

  // Without an active function the result is 0, not 0/0.
  FuzzyEngine1 gap;
  // A triangle without shoulders has degree 0 on both sides, so 3 and -3 find nothing active,
  // while its peak at 1 gives the centroid itself.
  gap.getFamily().add(function("only", 0, 1, 2));
  gap.getFam().resize(1);
  gap.getFam().set(0, 5.0f);
  EXPECT_EQ(gap.evaluate(1.0f), 5.0f);
  EXPECT_EQ(gap.evaluate(3.0f), 0.0f);
  EXPECT_EQ(gap.evaluate(-3.0f), 0.0f);
}

TEST(FuzzyEngine, TwoInputsWeightTheGridByProductsAndTraceEachStep) {
  FuzzyEngine2 engine;
  engine.setName("throttle");
  // fillRamp also fills a one-input table; here only the family is wanted, and the centroids come
  // from the grid below.
  FAM1 unused;
  fillRamp(engine.getFamilyX(), unused);
  engine.getFamilyY().add(function("in", -1, 0, 1, TriMemFunc::LEFT));
  engine.getFamilyY().add(function("out", 0, 1, 2, TriMemFunc::RIGHT));
  FAM2& fam = engine.getFam();
  fam.resize(3, 2);
  // Row y: {x0, x1, x2}.
  const float grid[2][3] = {{1, 2, 3}, {10, 20, 30}};
  // The grid is written row by row, so its first index is y, while set takes x first.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) fam.set(x, y, grid[y][x]);

  // One pair active: its cell exactly.
  EXPECT_EQ(engine.evaluate(10.0f, 0.0f), 2.0f);
  EXPECT_EQ(engine.evaluate(20.0f, 1.0f), 30.0f);
  // x 15 (mid, high 0.5 each), y 0.25 (in 0.75, out 0.25).
  const float expected = (0.5f * 0.75f * 2 + 0.5f * 0.25f * 20 + 0.5f * 0.75f * 3 + 0.5f * 0.25f * 30) / 1.0f;
  // The four products are 0.375, 0.125, 0.375 and 0.125 with sum 1, and the weighted cells 0.75 +
  // 2.5 + 1.125 + 3.75 make 8.125. These degrees are exact in binary, so the trace can be compared
  // as text.
  std::ostringstream trace;
  EXPECT_FLOAT_EQ(engine.evaluate(15.0f, 0.25f, &trace), expected);
  EXPECT_EQ(trace.str(),
            "throttle tx=15 ty=0.25\n"
            "  familyX {mid idx=1 val=0.5} {high idx=2 val=0.5}\n"
            "  familyY {in idx=0 val=0.75} {out idx=1 val=0.25}\n"
            "result=8.125 weight=1\n");

  // No active function on one input: 0 and weight 0.
  FuzzyEngine2 gap;
  gap.setName("gap");
  gap.getFamilyX().add(function("x", 0, 1, 2));
  gap.getFamilyY().add(function("y", 0, 1, 2));
  gap.getFam().resize(1, 1);
  gap.getFam().set(0, 0, 7.0f);
  std::ostringstream none;
  // The x input sits on its peak, but 5 lies past y's max of 2, so no pair forms. The trace still
  // has a line for each family, and the space after the lone x entry is part of the format.
  EXPECT_EQ(gap.evaluate(1.0f, 5.0f, &none), 0.0f);
  EXPECT_EQ(none.str(), "gap tx=1 ty=5\n  familyX {x idx=0 val=1} \n  familyY \nresult=0 weight=0\n");
}

TEST(FuzzyEngine, DumpsFrameTheirParts) {
  FuzzyEngine1 one;
  one.setName("accel");
  // The parts are not named here: 'family' and 'fam' in the expected text are the names the engine
  // gives them.
  one.getFamily().add(function("a", 0, 1, 2));
  one.getFam().resize(1);
  std::ostringstream out1;
  one.dump(out1);
  const std::string rule = "=====================================\n";
  EXPECT_EQ(out1.str(), rule + "FuzzyEngine1: 'accel'\n\n  FamilyMF: 'family'\n    TriMemFunc: 'a' 0 1 2\n\n"
                               "  FAM1: 'fam' {0}\n" + rule);

  FuzzyEngine2 two;
  two.setName("turn");
  // Both families stay empty, so each dumps its heading alone, and the unset cell of the table
  // prints as 0.
  two.getFam().resize(1, 1);
  std::ostringstream out2;
  two.dump(out2);
  EXPECT_EQ(out2.str(), rule + "FuzzyEngine2: 'turn'\n\n  FamilyMF: 'familyX'\n\n  FamilyMF: 'familyY'\n\n"
                               "  FAM2: 'fam' 1x1 {\n    {0}\n  }\n" + rule);
}

class FuzzyScript : public ConfigFileTest {};

TEST_F(FuzzyScript, TriMFBuildsTheFamilyAndTheEngineTakesItByName) {
  // The with block makes the family the current scope, which is where triMF looks for memFuncs. An
  // empty list of reports means the script ran without an error.
  EXPECT_TRUE(runScript("FuzzyEngine1 brake;\n"
                        "with brake.family {\n"
                        "  with triMF(\"soft\") { shoulder = TriMemFunc::LEFT; center = 5; max = 15; }\n"
                        "  with triMF(\"hard\") { shoulder = TriMemFunc::RIGHT; min = 5; center = 15; }\n"
                        "  triMF(\"soft\").max = 25;\n"
                        "}\n"
                        "brake.fam.centroids = { 0.2, 0.9 };\n")
                  .empty());
  // The name given to the constructor is enough to take over the script's values: the dump below
  // comes before any call of configure.
  FuzzyEngine1 engine("brake");
  std::ostringstream out;
  engine.dump(out);
  const std::string rule = "=====================================\n";
  // The second triMF("soft") is the first one's object: two functions, not three.
  EXPECT_EQ(out.str(), rule + "FuzzyEngine1: 'brake'\n\n  FamilyMF: 'family'\n"
                              "    TriMemFunc: 'soft' LEFT 5 25\n    TriMemFunc: 'hard' 5 15 RIGHT\n\n"
                              "  FAM1: 'fam' {0.2, 0.9}\n" + rule);
  // With soft's max widened to 25 the degrees no longer add up to 1: soft has (25 - 10) / (25 - 5)
  // = 0.75 and hard (10 - 5) / (15 - 5) = 0.5. The division by 1.25 therefore matters, and the
  // result is 0.48.
  EXPECT_FLOAT_EQ(engine.evaluate(10.0f), (0.75f * 0.2f + 0.5f * 0.9f) / 1.25f);
  // Configuring again appends the family's functions once more.
  engine.configure();
  // The list is not cleared first, so 2 + 2 functions remain and index 2 is a second soft.
  EXPECT_EQ(engine.getFamily().size(), 4);
  EXPECT_EQ(engine.getFamily().get(2)->getName(), "soft");
  // Each configuring made its own objects, so every entry is deleted just once.
  for (TriMemFunc* f : engine.getFamily().memFuncs) delete f;
}

TEST_F(FuzzyScript, TriMFErrorsAndTheConverterSkipsWhatIsNoObject) {
  const std::vector<std::string> reports = runScript(
      "FamilyMF a;\n"
      "with a { variable r = triMF(); }\n"
      "FamilyMF b;\n"
      "b.memFuncs = 5;\n"
      "with b { variable r = triMF(\"x\"); }\n"
      "FamilyMF c;\n"
      "c.memFuncs = { 1 };\n"
      "with c { variable r = triMF(\"x\"); }\n");
  // Each error is reported where the script uses the value, on its line.
  std::vector<std::string> errors;
  // Stack underflow reports are left out, so that only triMF's own messages are compared.
  for (const std::string& r : reports)
    if (r.find("Stack underflow") == std::string::npos) errors.push_back(r);
  EXPECT_EQ(errors, (std::vector<std::string>{"main.cfg(2): addFunc(): Wrong number of args",
                                               "main.cfg(5): memFuncs not an array",
                                               "main.cfg(8): memFuncs element 0 illegal"}));

  // The same script values now go through the converter: the 1 in c's array is no object and the 5
  // in b is no array, and both leave the family empty.
  FamilyMF c;
  c.configure("c");
  EXPECT_EQ(c.size(), 0);
  FamilyMF b;
  b.configure("b");
  EXPECT_EQ(b.size(), 0);

  // Called where there is no memFuncs, or where it is no variable.
  auto* triMF = static_cast<ExternalFunction*>(FamilyMF::describe()->find("triMF"));
  ASSERT_NE(triMF, nullptr);
  Value* name = new StringValue("x");
  // This reference keeps the argument alive through both handler calls; the Release at the end
  // gives it back.
  name->AddRef(1);
  Scope bare(SymbolName("bare"), true);
  Value* result = triMF->getHandler()(&bare, 1, &name);
  EXPECT_STREQ(static_cast<ErrorValue*>(result)->Message(), "Instance variable memFuncs not found");
  delete result;
  Scope odd(SymbolName("odd"), true);
  // Here the name memFuncs is found but belongs to a nested scope, which gives a different message
  // from the missing name above.
  odd.add(new Scope(SymbolName("memFuncs"), true));
  result = triMF->getHandler()(&odd, 1, &name);
  EXPECT_STREQ(static_cast<ErrorValue*>(result)->Message(), "memFuncs is not a variable");
  delete result;
  name->Release(1);
}

}  // namespace
