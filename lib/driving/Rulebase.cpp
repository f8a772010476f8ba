/*
 * Looks variables up by name in the order they were added, and takes in a pair of expressions as a
 * rule only when both validate against this rule base.
 */
#include "lib/driving/Rulebase.h"

#include <cstring>

InputVariable* Rulebase::findInput(const char* variableName) const {
  for (InputVariable* v : inputs)
    if (std::strcmp(v->getName().c_str(), variableName) == 0) return v;
  return nullptr;
}

OutputVariable* Rulebase::findOutput(const char* variableName) const {
  for (OutputVariable* v : outputs)
    if (std::strcmp(v->getName().c_str(), variableName) == 0) return v;
  return nullptr;
}

void Rulebase::addRule(Expression* condition, Expression* conclusion) {
  // The conclusion is validated only once the condition has passed.
  if (condition->validate(this) && conclusion->validate(this)) rules.push_back(new Rule(condition, conclusion));
}
