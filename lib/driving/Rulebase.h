// A small Mamdani fuzzy controller built in code: input and output variables
// with trapezoid sets, and rules of a condition over the inputs' sets and a
// conclusion naming output sets. An evaluation fuzzifies the inputs, fires
// every rule whose condition is above 0 with that strength, and gives each
// output the centre of its fired, clipped areas (0 when none fired). The rule
// base holds its variables and rules by pointer and owns neither.
#pragma once

#include "lib/driving/Expression.h"
#include "lib/driving/FuzzyVariable.h"
#include "lib/util/Containers.h"

class Rule {
 public:
  Rule(Expression* condition, Expression* conclusion) : condition(condition), conclusion(conclusion) {}

  Expression* condition;
  // The condition's value at the last evaluation.
  float strength = 0.0f;
  Expression* conclusion;
};

class Rulebase {
 public:
  explicit Rulebase(const char* name) : name(name ? name : "") {}

  void addInput(InputVariable* variable) { inputs.push_back(variable); }
  void addOutput(OutputVariable* variable) { outputs.push_back(variable); }
  // The first variable of that name (exact), or null.
  InputVariable* findInput(const char* variableName) const;
  OutputVariable* findOutput(const char* variableName) const;
  // A new rule at the end when both sides validate; otherwise nothing.
  void addRule(Expression* condition, Expression* conclusion);
  void addRule(Rule* rule) { rules.push_back(rule); }

  void evaluate() {
    for (InputVariable* input : inputs) input->fuzzify();
    for (OutputVariable* output : outputs) output->reset();
    for (Rule* rule : rules) {
      const float s = rule->condition->evaluate();
      rule->strength = s;
      if (s > 0.0f) rule->conclusion->fire(s);
    }
    for (OutputVariable* output : outputs) output->defuzzify();
  }

  const rt::string& getName() const { return name; }
  const rt::vector<Rule*>& getRules() const { return rules; }
  const rt::vector<InputVariable*>& getInputs() const { return inputs; }
  const rt::vector<OutputVariable*>& getOutputs() const { return outputs; }

 private:
  rt::string name;
  rt::vector<Rule*> rules;
  rt::vector<InputVariable*> inputs;
  rt::vector<OutputVariable*> outputs;
};
