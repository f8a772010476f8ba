// What the car sound tests share: engine samples, the builder's three engine
// loops on the sample cars' curves, and a measure of a mixed 48 kHz stereo
// stream.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "game/CarConfig.h"

namespace soundtest {

inline EngineDef engineSample(const char* name, std::initializer_list<float> volume,
                              std::initializer_list<float> pitch) {
  EngineDef def;
  def.name = name;
  std::copy(volume.begin(), volume.end(), def.volumeCurve);
  std::copy(pitch.begin(), pitch.end(), def.pitchCurve);
  return def;
}

// The loops "cars/engine_low", "_mid" and "_high" as the sample script sets
// them: each brings its firing frequency to rpm / 20 Hz.
inline rt::vector<EngineDef> builderEngineLoops() {
  return {engineSample("cars/engine_low", {0, 0.8f, 0.2f, 1, 0.3f, 0.9f, 0.45f, 0},
                       {0, -7.02f, 0.15f, 7.77f, 0.3f, 15.63f, 0.45f, 21.02f}),
          engineSample("cars/engine_mid", {0.25f, 0, 0.4f, 1, 0.6f, 1, 0.75f, 0},
                       {0.25f, -1.28f, 0.4f, 4.73f, 0.6f, 10.45f, 0.75f, 13.76f}),
          engineSample("cars/engine_high", {0.6f, 0, 0.75f, 1, 0.9f, 1, 1, 1},
                       {0.6f, -1.55f, 0.75f, 1.76f, 0.9f, 4.54f, 1, 6.17f})};
}

// The strongest frequency between 30 and 500 Hz, to 1 Hz, of `count` frames
// of the left channel from frame `first`.
inline float dominantHz(const std::vector<int16_t>& stereo, std::size_t first, std::size_t count) {
  float best = 0.0f, bestPower = -1.0f;
  for (float hz = 30.0f; hz <= 500.0f; hz += 1.0f) {
    const float w = 2.0f * static_cast<float>(M_PI) * hz / 48000.0f;
    const float k = 2.0f * std::cos(w);
    float s1 = 0.0f, s2 = 0.0f;
    for (std::size_t i = 0; i < count && 2 * (first + i) < stereo.size(); ++i) {
      const float s0 = static_cast<float>(stereo[2 * (first + i)]) + k * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    const float power = s1 * s1 + s2 * s2 - k * s1 * s2;
    if (power > bestPower) {
      bestPower = power;
      best = hz;
    }
  }
  return best;
}

}  // namespace soundtest
