// The expression trees of fuzzy rules: conditions over input sets, and
// conclusions that fire output sets. A node holds its operands by pointer and
// does not destroy them.
#pragma once

class FuzzySet;
class FuzzyVariable;
class Rulebase;

class Expression {
 public:
  virtual ~Expression() = default;
  // Whether the node may stand in a rule of the rule base.
  virtual bool validate(Rulebase*) { return true; }
  virtual float evaluate() = 0;
  // Adds the node's output sets, clipped at the strength, to their variables.
  virtual void fire(float) {}
  virtual Expression* andWith(Expression* other);
  virtual Expression* orWith(Expression* other);
  // The same as andWith.
  virtual Expression* productWith(Expression* other);
  virtual Expression* negate();
};

// "variable is set": the set's degree.
class IsExpression : public Expression {
 public:
  IsExpression(FuzzyVariable* variable, FuzzySet* set) : variable(variable), set(set) {}
  // Accepts; reports a variable that is not a member of the rule base.
  bool validate(Rulebase* rulebase) override;
  float evaluate() override;
  // On an output variable: its set's clipped area and moment.
  void fire(float strength) override;

  FuzzyVariable* variable;
  FuzzySet* set;
};

// The product; fires both sides.
class AndExpression : public Expression {
 public:
  AndExpression(Expression* left, Expression* right) : left(left), right(right) {}
  bool validate(Rulebase* rulebase) override { return left->validate(rulebase) && right->validate(rulebase); }
  float evaluate() override { return left->evaluate() * right->evaluate(); }
  void fire(float strength) override {
    left->fire(strength);
    right->fire(strength);
  }

  Expression* left;
  Expression* right;
};

// The probabilistic sum l + r - l r.
class OrExpression : public Expression {
 public:
  OrExpression(Expression* left, Expression* right) : left(left), right(right) {}
  bool validate(Rulebase* rulebase) override { return left->validate(rulebase) && right->validate(rulebase); }
  float evaluate() override {
    const float l = left->evaluate(), r = right->evaluate();
    return l + r - l * r;
  }

  Expression* left;
  Expression* right;
};

class NotExpression : public Expression {
 public:
  explicit NotExpression(Expression* operand) : operand(operand) {}
  bool validate(Rulebase* rulebase) override { return operand->validate(rulebase); }
  float evaluate() override { return 1.0f - operand->evaluate(); }

  Expression* operand;
};

// Stands for a set that its variable lacks: 0, and fires nothing. The
// message is cut at 255 characters.
class ErrorExpression : public Expression {
 public:
  explicit ErrorExpression(const char* format, ...) __attribute__((format(printf, 2, 3)));
  float evaluate() override { return 0.0f; }
  const char* getMessage() const { return message; }

 private:
  char message[256];
};
