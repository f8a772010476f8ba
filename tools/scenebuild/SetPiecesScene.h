// The set pieces' scene: the street circuit (its underpass as the tunnel)
// with a breakable gate across the start straight at x = 55 m, a bell zone
// after it, and the samples the scripts name:
//   - the triggers "gate01@a" and "gate01@b", sheets over the two halves of
//     the road before the gate, which a car's wheel rays pass through;
//   - the intact gate: the static "gateIntact01" (its top bar and posts) and
//     the fence panels under the bar, "gateFence01@0" .. "gateFence01@3";
//   - the pieces: the movables "gatePieceL01" and "gatePieceR01", the two
//     halves of the gate on hinges at the road's edges, each turned out along
//     +x by its interpolator ("gateSwingL01", "gateSwingR01", 0.5 s, step
//     list);
//   - the sound-trigger zone "bellZone@0" across the road at x = 58 m,
//     within 150 m of the origin;
//   - the circuit's props without the row of cones, so the test car rolls
//     straight into the gate, and a lit body "testCar0" for the first test
//     car, which the sky's light "sun" lights outside the underpass;
//   - the samples "crash.wav" (a noise burst with a decay) and "bell.wav"
//     (a struck bell's partials), 16-bit mono at 48 kHz.
// tools/sceneview/examples/setpieces.drv holds the definitions.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/scenebuild/SceneFile.h"

namespace scenebuild {

struct SetPieces {
  static constexpr float kGateX = 55.0f;
  static constexpr float kBellX = 58.0f;
  // The pieces' swing, seconds.
  static constexpr float kSwing = 0.5f;
};

void setPiecesScene(SceneFile& file);

// The scene's samples as WAV files: name and bytes.
std::vector<std::pair<std::string, std::string>> setPiecesSamples();

// 16-bit PCM, mono, 48 kHz, as a WAV file's bytes.
std::string wavBytes(const std::vector<int16_t>& samples);

}  // namespace scenebuild
