// A one-input fuzzy engine: the mean of the centroids of the family's first
// two active functions, weighted by their degrees. Where no function is
// active the result is 0.
#pragma once

#include <ostream>

#include "lib/config/ConfigObject.h"
#include "lib/driving/FAM1.h"
#include "lib/driving/FamilyMF.h"

class FuzzyEngine1 : public ConfigObject {
 public:
  FuzzyEngine1();
  // Named, then configured from the script object of that name.
  explicit FuzzyEngine1(const char* initialName);

  Class* getClass() override { return describe(); }
  static Class* describe();

  float evaluate(float x, std::ostream* trace = nullptr) const {
    int i, j;
    float m = 0.0f, n = 0.0f;
    family.findActive(x, i, m, j, n, trace);
    float numerator = 0.0f, denominator = 0.0f;
    if (i >= 0) {
      numerator += m * fam.get(i);
      denominator += m;
    }
    if (j >= 0) {
      numerator += n * fam.get(j);
      denominator += n;
    }
    return denominator > 0.0f ? numerator / denominator : 0.0f;
  }

  void dump(std::ostream& out) const;

  FamilyMF& getFamily() { return family; }
  FAM1& getFam() { return fam; }

  FamilyMF family;
  FAM1 fam;
};
