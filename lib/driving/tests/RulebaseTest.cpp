// Rule bases: fuzzify, the operators, firing by clipped areas and moments
// (against a numeric integration), defuzzify and the rules' validation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "lib/driving/Rulebase.h"

namespace {

// Corner points in rising order a <= b <= c <= d: the degree climbs from a to b, is 1 from b to c
// and falls to 0 at d. Equal neighbours make a vertical edge, and b = c makes a triangle.
struct Trapezoid {
  float a, b, c, d;
};

TEST(RulebaseSets, FuzzifyAtTheCornersAndOnZeroWidthEdges) {
  struct Case {
    Trapezoid t;
    float x, degree;
  } cases[] = {
      {{0, 2, 4, 8}, -1, 0},   {{0, 2, 4, 8}, 0, 0},   {{0, 2, 4, 8}, 1, 0.5f}, {{0, 2, 4, 8}, 2, 1},
      {{0, 2, 4, 8}, 3, 1},    {{0, 2, 4, 8}, 4, 1},   {{0, 2, 4, 8}, 6, 0.5f}, {{0, 2, 4, 8}, 8, 0},
      {{0, 2, 4, 8}, 9, 0},
      // A left shoulder (a = b) is 1 from a on; a right one (c = d) up to d included.
      {{0, 0, 4, 8}, 0, 1},    {{0, 0, 4, 8}, -0.001f, 0}, {{0, 2, 8, 8}, 8, 1}, {{0, 2, 8, 8}, 8.001f, 0},
      {{5, 5, 5, 5}, 5, 1},
  };
  // A fresh variable per case keeps the set under test at index 0. The degree is only worked out
  // by fuzzify, so the value has to be set first. For {0, 2, 4, 8} at 6 it is (8 - 6) / (8 - 4) =
  // 0.5.
  for (const Case& c : cases) {
    InputVariable v("v");
    v.addSet("s", c.t.a, c.t.b, c.t.c, c.t.d);
    v.setValue(c.x);
    v.fuzzify();
    EXPECT_FLOAT_EQ(v.getSets()[0]->degree, c.degree)
        << c.t.a << ' ' << c.t.b << ' ' << c.t.c << ' ' << c.t.d << " at " << c.x;
  }
}

// The area and moment of min(h, degree(x)) by the midpoint rule.
void integrate(const FuzzySet& set, float h, double& area, double& moment) {
  area = moment = 0.0;
  const int steps = 200000;
  // Beyond a and d the degree is 0, so this range holds the whole area. Sums are kept in double
  // because 200000 small terms would lose accuracy in float.
  const double from = set.a, to = set.d, dx = (to - from) / steps;
  for (int i = 0; i < steps; ++i) {
    const double x = from + (i + 0.5) * dx;
    const double y = std::min<double>(h, set.membership(static_cast<float>(x)));
    area += y * dx;
    moment += x * y * dx;
  }
}

TEST(RulebaseSets, FiringAddsTheClippedAreaAndMoment) {
  const Trapezoid shapes[] = {{0, 2, 4, 8}, {-3, -1, -1, 5}, {1, 1, 3, 6}, {-2, 0, 4, 4}, {10, 12, 12, 20}};
  for (const Trapezoid& t : shapes) {
    // Heights below 1 cut the top off the set; at 1 the whole shape counts.
    for (float h : {1.0f, 0.75f, 0.3f, 0.05f}) {
      OutputVariable out("out");
      FuzzySet* set = out.addSet("s", t.a, t.b, t.c, t.d);
      out.reset();
      IsExpression(&out, set).fire(h);
      double area, moment;
      integrate(*set, h, area, moment);
      const std::string what = std::to_string(t.a) + " " + std::to_string(t.d) + " h " + std::to_string(h);
      // The tolerance is absolute near 0 and relative for large values. The triangle {10, 12, 12,
      // 20} at h 1 has area 5 and centre 14, so its moment of 70 may be off by about 0.007.
      EXPECT_NEAR(out.getAreaSum(), area, 1e-4 * (1 + std::fabs(area))) << what;
      EXPECT_NEAR(out.getMomentSum(), moment, 1e-4 * (1 + std::fabs(moment))) << what;
    }
  }
}

TEST(RulebaseExpressions, OperatorsOnKnownDegrees) {
  InputVariable v("v");
  v.addSet("half", 0, 2, 2, 4);
  v.addSet("quarter", 0, 4, 4, 8);
  v.setValue(1.0f);
  v.fuzzify();
  Expression* half = v.is("half");
  Expression* quarter = v.is("quarter");
  EXPECT_FLOAT_EQ(half->evaluate(), 0.5f);
  EXPECT_FLOAT_EQ(quarter->evaluate(), 0.25f);
  EXPECT_FLOAT_EQ(half->orWith(half)->evaluate(), 0.75f);
  EXPECT_FLOAT_EQ(quarter->negate()->evaluate(), 0.75f);
  EXPECT_FLOAT_EQ(half->andWith(half)->evaluate(), 0.25f);
  EXPECT_FLOAT_EQ(half->productWith(quarter)->evaluate(), 0.125f);
  // 0.5 * 0.75 = 0.375 for the "and", then 0.375 + 0.25 - 0.09375 = 0.53125.
  EXPECT_FLOAT_EQ(half->andWith(quarter->negate())->orWith(quarter)->evaluate(), 0.5f * 0.75f + 0.25f - 0.5f * 0.75f * 0.25f);

  // A set the variable lacks: an error node that evaluates to 0 and fires nothing.
  Expression* missing = v.is("none");
  auto* error = dynamic_cast<ErrorExpression*>(missing);
  ASSERT_NE(error, nullptr);
  EXPECT_STREQ(error->getMessage(), "v: unknown set: none");
  EXPECT_EQ(missing->evaluate(), 0.0f);
  // The name alone is longer than the message may be; the text is cut to 255 characters.
  const std::string longName(400, 'x');
  EXPECT_EQ(std::string(dynamic_cast<ErrorExpression*>(v.is(longName.c_str()))->getMessage()).size(), 255u);
}

// Speed error and its rate, three sets each, and a throttle output of three
// sets: a full grid of nine rules.
class RulebaseSpeedRules : public testing::Test {
 protected:
  // Sets come before rules because is() looks a name up at once and gives an error node for one it
  // lacks. Variables are registered before rules because addRule reports those that are not
  // members. Neighbouring sets overlap, so an input of 3 is 0.4 "zero" and 0.6 "pos".
  RulebaseSpeedRules() : rb("speedRB"), err("err"), rate("rate"), out("throttle") {
    for (InputVariable* v : {&err, &rate}) {
      v->addSet("neg", -10, -10, -5, 0);
      v->addSet("zero", -5, 0, 0, 5);
      v->addSet("pos", 0, 5, 10, 10);
    }
    out.addSet("brake", -1, -1, -0.8f, -0.2f);
    out.addSet("hold", -0.4f, 0, 0, 0.4f);
    out.addSet("push", 0.2f, 0.8f, 1, 1);
    rb.addInput(&err);
    rb.addInput(&rate);
    rb.addOutput(&out);
    const char* sets[] = {"neg", "zero", "pos"};
    // Rows follow the error, columns its rate. The loops below add the rules row by row, so the
    // rule for [i][j] has index 3 * i + j, which later tests rely on.
    const char* table[3][3] = {{"brake", "brake", "hold"}, {"brake", "hold", "push"}, {"hold", "push", "push"}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) rb.addRule(err.is(sets[i])->andWith(rate.is(sets[j])), out.is(table[i][j]));
  }

  // The centre of the summed clipped sets, by integration.
  double reference() {
    // Call this after rb.evaluate(): the conditions read the degrees which that call left in the
    // inputs.
    double moment = 0, area = 0;
    for (Rule* r : rb.getRules()) {
      const float s = r->condition->evaluate();
      if (!(s > 0)) continue;
      // The cast holds because each conclusion in this grid names a set that the output has, so
      // none is an error node.
      auto* is = static_cast<IsExpression*>(r->conclusion);
      double a, m;
      integrate(*is->set, s, a, m);
      area += a;
      moment += m;
    }
    return area > 0 ? moment / area : 0.0;
  }

  Rulebase rb;
  InputVariable err, rate;
  OutputVariable out;
};

TEST_F(RulebaseSpeedRules, OutputIsTheCentreOfTheFiredAreas) {
  ASSERT_EQ(rb.getRules().size(), 9u);
  // For {3, -1.5} the error is 0.4 zero and 0.6 pos, the rate 0.3 neg and 0.7 zero. Four rules
  // fire: brake at 0.12, hold at 0.28 and 0.18, push at 0.42.
  const float inputs[][2] = {{0, 0}, {-7, 2}, {3, -1.5f}, {9, 9}, {-2.5f, 4}, {1, 1}};
  for (const auto& in : inputs) {
    err.setValue(in[0]);
    rate.setValue(in[1]);
    rb.evaluate();
    EXPECT_NEAR(out.getValue(), reference(), 1e-4) << in[0] << ", " << in[1];
  }
  // Symmetric inputs give a symmetric answer.
  err.setValue(0);
  rate.setValue(0);
  rb.evaluate();
  // Only the zero/zero rule fires here, since neg and pos both have their foot at 0; "hold" is
  // symmetric about 0.
  EXPECT_NEAR(out.getValue(), 0.0f, 1e-6);
}

TEST_F(RulebaseSpeedRules, NoRuleFiredLeavesTheOutputAtZeroAndStrengthsStored) {
  // Beyond every set: nothing fires.
  err.setValue(50);
  rate.setValue(50);
  rb.evaluate();
  EXPECT_EQ(out.getValue(), 0.0f);
  EXPECT_EQ(out.getAreaSum(), 0.0f);
  // Strengths are written for rules that do not fire too, so none survives from an earlier
  // evaluation.
  for (Rule* r : rb.getRules()) EXPECT_EQ(r->strength, 0.0f);

  err.setValue(-5);  // neg 1, zero 0 exactly at its foot
  rate.setValue(0);  // zero 1
  rb.evaluate();
  // Rule 1 is neg error with zero rate, 1 * 1; rule 4 is zero error with zero rate, 0 * 1.
  EXPECT_EQ(rb.getRules()[1]->strength, 1.0f);
  EXPECT_EQ(rb.getRules()[4]->strength, 0.0f);
}

TEST(RulebaseRules, TwoFiringsOfOneSetAddButKeepItsCentre) {
  Rulebase rb("rb");
  InputVariable a("a"), b("b");
  OutputVariable out("out");
  a.addSet("half", 0, 1, 1, 2);
  b.addSet("quarter", 0, 1, 1, 5);
  // Symmetric about 4, so its centre stays at 4 whatever height it is clipped to.
  FuzzySet* mid = out.addSet("mid", 2, 3, 5, 6);
  rb.addInput(&a);
  rb.addInput(&b);
  rb.addOutput(&out);
  rb.addRule(a.is("half"), out.is("mid"));
  rb.addRule(b.is("quarter"), out.is("mid"));
  a.setValue(0.5f);
  b.setValue(4.0f);
  rb.evaluate();
  EXPECT_FLOAT_EQ(rb.getRules()[0]->strength, 0.5f);
  EXPECT_FLOAT_EQ(rb.getRules()[1]->strength, 0.25f);
  float a1, m1, a2, m2;
  mid->clippedAreaAndMoment(0.5f, a1, m1);
  mid->clippedAreaAndMoment(0.25f, a2, m2);
  // The clipped areas are 1.75 at 0.5 and 0.9375 at 0.25, in total 2.6875. Keeping only the
  // stronger firing would give 1.75, so the sum shows that overlapping firings both count.
  EXPECT_FLOAT_EQ(out.getAreaSum(), a1 + a2);
  EXPECT_FLOAT_EQ(out.getValue(), 4.0f);
}

TEST(RulebaseRules, RulesWithStrangersOrUnknownSetsAreAddedAndReported) {
  Rulebase rb("rb");
  InputVariable in("in"), stranger("stranger");
  OutputVariable out("out"), elsewhere("elsewhere");
  in.addSet("on", 0, 1, 1, 2);
  stranger.addSet("on", 0, 1, 1, 2);
  out.addSet("up", 0, 1, 1, 2);
  elsewhere.addSet("up", 0, 1, 1, 2);
  rb.addInput(&in);
  rb.addOutput(&out);
  EXPECT_EQ(rb.findInput("in"), &in);
  // Names are matched with their case.
  EXPECT_EQ(rb.findInput("In"), nullptr);
  EXPECT_EQ(rb.findOutput("out"), &out);
  ee::ConsoleCapture capture;
  // Neither variable of this rule was added to rb. The report is printed while the rule is being
  // added, so the capture has to exist already.
  rb.addRule(stranger.is("on"), elsewhere.is("up"));
  rb.addRule(in.is("off"), out.is("down"));
  EXPECT_EQ(rb.getRules().size(), 2u);
  const std::string said = capture.out();
  EXPECT_NE(said.find("InputVariable stranger not a member of Rulebase rb"), std::string::npos) << said;
  EXPECT_NE(said.find("OuputVariable elsewhere not a member of Rulebase rb"), std::string::npos) << said;

  // The unknown set contributes 0 and fires nothing; the output stays 0.
  in.setValue(1.0f);
  rb.evaluate();
  // Rule 1 is the one with the unknown sets. Rule 0 concludes on "elsewhere", so it cannot move
  // "out" either.
  EXPECT_EQ(rb.getRules()[1]->strength, 0.0f);
  EXPECT_EQ(out.getValue(), 0.0f);
}

}  // namespace
