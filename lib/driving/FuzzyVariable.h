// The variables of a rule base: a name, a crisp value and trapezoid sets.
// Inputs are fuzzified from their value; outputs gather the area and moment
// of their fired sets and are defuzzified into their value. A variable owns
// its sets by pointer and does not destroy them.
#pragma once

#include "lib/driving/FuzzySet.h"
#include "lib/util/Containers.h"

class Expression;

class FuzzyVariable {
 public:
  explicit FuzzyVariable(const char* name) : name(name ? name : "") {}
  virtual ~FuzzyVariable() = default;
  virtual bool isInput() const { return false; }
  virtual bool isOutput() const { return false; }

  // A new set of this variable, appended; the name is kept by reference.
  FuzzySet* addSet(const char* setName, float a, float b, float c, float d);
  // The first set of that name (exact), or null.
  FuzzySet* findSet(const char* setName) const;

  const rt::string& getName() const { return name; }
  float getValue() const { return value; }
  void setValue(float v) { value = v; }
  const rt::vector<FuzzySet*>& getSets() const { return sets; }

 protected:
  // The node "this variable is in that set", or an error node naming both.
  Expression* isSet(const char* setName);

  rt::string name;
  float value = 0.0f;
  rt::vector<FuzzySet*> sets;
};

class InputVariable : public FuzzyVariable {
 public:
  using FuzzyVariable::FuzzyVariable;
  bool isInput() const override { return true; }
  bool isOutput() const override { return false; }

  Expression* is(const char* setName) { return isSet(setName); }
  // Every set's degree at the value.
  void fuzzify() {
    for (FuzzySet* set : sets) set->degree = set->membership(value);
  }
};

class OutputVariable : public FuzzyVariable {
 public:
  using FuzzyVariable::FuzzyVariable;
  bool isInput() const override { return false; }
  bool isOutput() const override { return true; }

  Expression* is(const char* setName) { return isSet(setName); }
  void reset() { value = momentSum = areaSum = 0.0f; }
  void accumulate(float area, float moment) {
    areaSum += area;
    momentSum += moment;
  }
  // The centre of the fired area; 0 when nothing fired.
  void defuzzify() { value = areaSum != 0.0f ? momentSum / areaSum : 0.0f; }
  float getAreaSum() const { return areaSum; }
  float getMomentSum() const { return momentSum; }

 private:
  float momentSum = 0.0f;
  float areaSum = 0.0f;
};
