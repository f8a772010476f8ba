/*
 * Creates and finds a variable's sets, and turns a set name into a newly allocated expression
 * node.
 */
#include "lib/driving/FuzzyVariable.h"

#include <cstring>

#include "lib/driving/Expression.h"

FuzzySet* FuzzyVariable::addSet(const char* setName, float a, float b, float c, float d) {
  FuzzySet* set = new FuzzySet(this, setName, a, b, c, d);
  sets.push_back(set);
  return set;
}

FuzzySet* FuzzyVariable::findSet(const char* setName) const {
  // Sets are tried in the order they were added, so of two with the same name the first wins.
  for (FuzzySet* set : sets)
    if (std::strcmp(set->getName(), setName) == 0) return set;
  return nullptr;
}

Expression* FuzzyVariable::isSet(const char* setName) {
  if (FuzzySet* set = findSet(setName)) return new IsExpression(this, set);
  return new ErrorExpression("%s: unknown set: %s", name.c_str(), setName);
}
