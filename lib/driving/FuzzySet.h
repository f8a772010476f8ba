// A trapezoid fuzzy set of one variable: a left foot a, shoulders b and c, a
// right foot d (a <= b <= c <= d). The name is the caller's text, kept by
// reference: it must live as long as the set.
#pragma once

class FuzzyVariable;

class FuzzySet {
 public:
  FuzzySet(FuzzyVariable* owner, const char* name, float a, float b, float c, float d)
      : owner(owner), name(name), a(a), b(b), c(c), d(d) {}

  // The degree at x; a zero-width edge gives 1 at once.
  float membership(float x) const {
    if (x < a) return 0.0f;
    if (x < b) return b - a == 0.0f ? 1.0f : (x - a) / (b - a);
    if (x <= c) return 1.0f;
    if (x < d) return d - c == 0.0f ? 1.0f : (d - x) / (d - c);
    return 0.0f;
  }

  // The set clipped at height h: its area and its moment about 0 (the left
  // triangle, the middle rectangle and the right triangle).
  void clippedAreaAndMoment(float h, float& area, float& moment) const {
    const float l = a + (b - a) * h, r = d - (d - c) * h;
    const float a1 = (l - a) * 0.5f * h, m1 = (a + 2.0f * (l - a) / 3.0f) * a1;
    const float a2 = (r - l) * h, m2 = (l + (r - l) * 0.5f) * a2;
    const float a3 = (d - r) * 0.5f * h, m3 = (r + (d - r) / 3.0f) * a3;
    area = a1 + a2 + a3;
    moment = m1 + m2 + m3;
  }

  FuzzyVariable* getOwner() const { return owner; }
  const char* getName() const { return name; }

  FuzzyVariable* owner;
  const char* name;
  float a, b, c, d;
  // The degree of the owner's value at the last evaluation (inputs only).
  float degree = 0.0f;
};
