/*
 * Answers sines and cosines from one precomputed table: an angle becomes a position, which a mask
 * folds into one turn.
 */
#include "lib/math/SineTable.h"

#include <cmath>

#include "lib/util/Numeric.h"

namespace Math {

float sineTable[kSineTableSize];

void initSineTable() {
  for (int i = 0; i < kSineTableSize; ++i) {
    float a = (static_cast<float>(i) * 3.1415927f) * 0.00390625f;
    sineTable[i] = sinf(a);
  }
}

int32_t sineTableIndex(float angle) {
  float scaled = angle * 256.0f;
  return truncateToInt(scaled / 3.1415927f);
}

// The mask acts as a modulus because 512 is a power of two; position -1 becomes 511.
float fastSin(float angle) { return sineTable[sineTableIndex(angle) & (kSineTableSize - 1)]; }

float fastCos(float angle) {
  int32_t k = sineTableIndex(angle) & (kSineTableSize - 1);
  // A quarter turn is 128 entries: angle 1.0 has position 81, so its cosine is entry 209.
  return sineTable[(k + 128) & (kSineTableSize - 1)];
}

void fastSinCos(float angle, float& sine, float& cosine) {
  int32_t k = sineTableIndex(angle) & (kSineTableSize - 1);
  sine = sineTable[k];
  cosine = sineTable[(k + 128) & (kSineTableSize - 1)];
}

}  // namespace Math
