// A two-input fuzzy engine: over the first two active functions of familyX
// at x and of familyY at y, the mean of the grid's centroids weighted by the
// products of the degrees. Where no pair is active the result is 0.
#pragma once

#include <ostream>

#include "lib/config/ConfigObject.h"
#include "lib/driving/FAM2.h"
#include "lib/driving/FamilyMF.h"

class FuzzyEngine2 : public ConfigObject {
 public:
  FuzzyEngine2();
  // Named, then configured from the script object of that name.
  explicit FuzzyEngine2(const char* initialName);

  Class* getClass() override { return describe(); }
  static Class* describe();

  float evaluate(float x, float y, std::ostream* trace = nullptr) const {
    if (trace) *trace << name << " tx=" << x << " ty=" << y << '\n';
    int ix[2], iy[2];
    float dx[2] = {0.0f, 0.0f}, dy[2] = {0.0f, 0.0f};
    familyX.findActive(x, ix[0], dx[0], ix[1], dx[1], trace);
    familyY.findActive(y, iy[0], dy[0], iy[1], dy[1], trace);
    float numerator = 0.0f, weight = 0.0f;
    for (int a = 0; a < 2; ++a) {
      if (ix[a] < 0) continue;
      for (int b = 0; b < 2; ++b) {
        if (iy[b] < 0) continue;
        const float w = dx[a] * dy[b];
        numerator += w * fam.get(ix[a], iy[b]);
        weight += w;
      }
    }
    const float result = weight > 0.0f ? numerator / weight : 0.0f;
    if (trace) *trace << "result=" << result << " weight=" << weight << '\n';
    return result;
  }

  void dump(std::ostream& out) const;

  FamilyMF& getFamilyX() { return familyX; }
  FamilyMF& getFamilyY() { return familyY; }
  FAM2& getFam() { return fam; }

  FamilyMF familyX;
  FamilyMF familyY;
  FAM2 fam;
};
