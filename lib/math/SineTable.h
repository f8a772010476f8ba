// The table of sines behind the fast sine and cosine: 512 entries per turn.
#pragma once

#include <cstdint>

namespace Math {

constexpr int kSineTableSize = 512;

// Entry i = sin(i × pi / 256); zero until initSineTable runs.
extern float sineTable[kSineTableSize];

// Fills the table; the program's start-up calls it once.
void initSineTable();

// The table position of an angle: angle × 256 / pi truncated toward zero (not yet
// folded into one turn).
int32_t sineTableIndex(float angle);

// The table entry at or below the angle's position (toward zero); no interpolation.
float fastSin(float angle);
float fastCos(float angle);
void fastSinCos(float angle, float& sine, float& cosine);

}  // namespace Math
