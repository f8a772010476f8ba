/*
 * Builds the condition trees of fuzzy rules and links their leaves to variables and sets.
 * Combining allocates a new node that points to its operands and leaves their ownership unchanged.
 */
#include "lib/driving/Expression.h"

#include <cstdarg>
#include <cstdio>

#include "lib/driving/FuzzyVariable.h"
#include "lib/driving/Rulebase.h"
#include "lib/util/ErrorStream.h"

Expression* Expression::andWith(Expression* other) { return new AndExpression(this, other); }
Expression* Expression::orWith(Expression* other) { return new OrExpression(this, other); }
Expression* Expression::productWith(Expression* other) { return new AndExpression(this, other); }
Expression* Expression::negate() { return new NotExpression(this); }

bool IsExpression::validate(Rulebase* rulebase) {
  const bool input = variable->isInput();
  const char* wanted = variable->getName().c_str();
  // Found by name but compared by pointer, so another variable of the same name does not count as
  // a member.
  const bool member = input ? rulebase->findInput(wanted) == variable : rulebase->findOutput(wanted) == variable;
  if (!member)
    LOG_MESSAGE(LOG_WARNING, (input ? "InputVariable " : "OuputVariable ")
                                 << variable->getName() << " not a member of Rulebase " << rulebase->getName());
  return true;
}

// The degree must have been computed beforehand; nothing is fuzzified here.
float IsExpression::evaluate() { return set->degree; }

void IsExpression::fire(float strength) {
  // Keeps the downcast below valid: an input variable fires nothing.
  if (!variable->isOutput()) return;
  float area, moment;
  set->clippedAreaAndMoment(strength, area, moment);
  static_cast<OutputVariable*>(variable)->accumulate(area, moment);
}

ErrorExpression::ErrorExpression(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
}
