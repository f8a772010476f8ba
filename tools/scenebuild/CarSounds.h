// The cars' sounds, synthesised: engine loops at three base speeds (harmonic
// stacks of the firing frequency with some roughness), the gearbox whine,
// the intake under throttle, road noise per surface, skid, squeal and wheel
// spin, wind, and a hit and a scrape per collision-sound kind. The loops
// repeat without a seam.
//
//   scenebuild::writeCarSounds(dataRoot, error);  // dataRoot/cars/*.wav
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scenebuild {

// The names below cars/, without ".wav", in writing order.
const std::vector<std::string>& carSoundNames();
// The engine loops' firing frequencies at their recorded pitch, Hz: the
// sample scripts' pitch curves are worked out from them.
constexpr float kEngineLowHz = 60.0f;
constexpr float kEngineMidHz = 140.0f;
constexpr float kEngineHighHz = 280.0f;

// One sound's mono samples at kMenuSoundRate; empty for an unknown name.
std::vector<int16_t> carSound(const std::string& name);
// Every sound as dataRoot/cars/NAME.wav; false with the file that failed.
bool writeCarSounds(const std::string& dataRoot, std::string& error);

}  // namespace scenebuild
