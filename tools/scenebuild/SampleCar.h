// The sample cars: a generated wedge on four wheels, a root movable per car
// with its body (brake and tail-light parts under it) and wheels, named
// "<name>", "<name>Body", "<name>WheelFR" ... "<name>WheelRL",
// "<name>BrakeOn", "<name>BrakeOff", "<name>TailOn". Car axes: x forward, y
// up, z to the right; the wheels' axles run along z. The origin is the
// car simulation's: its default car holds it kSampleCarRideHeight above the
// road, the wheels' hubs 0.70 m (front) and 0.66 m (rear) under it, and the
// body is modelled round the wheels from there.
#pragma once

#include <string>
#include <vector>

#include "tools/scenebuild/SceneFile.h"

namespace scenebuild {

// The origin's height above the road of a sample car at rest.
constexpr float kSampleCarRideHeight = 1.0f;

struct SampleCarDesc {
  std::string name = "SampleCar0";
  uint8_t paint[3] = {180, 30, 24};
  Vec3 at{};
  float heading = 0.0f;  // about y, from +x
  // With the position of a glow texture among the file's images, the lamps'
  // glows: halos "<name>HaloHL", "HaloHR" (head, facing ahead), "HaloTL",
  // "HaloTR" (tail, facing back) under the body, fade meshes; and the light
  // reflections "<name>ReflectHeadL", "ReflectHeadR", "ReflectTailL",
  // "ReflectTailR", "ReflectBrakeL", "ReflectBrakeR" under the root, glows
  // lying flat below the lamps.
  int32_t glowTexture = -1;
};

void addSampleCar(SceneFile& file, const SampleCarDesc& car);
// "SampleCar0", "SampleCar1" ... at the places, each in its own paint; with
// `lamps` their glows too (the texture "carGlow" written once).
void addSampleCars(SceneFile& file, const std::vector<Vec3>& places, bool lamps = false);
// Six cars on the street circuit's grid behind the start line and a chase
// camera "carsChase" behind them.
void carsScene(SceneFile& file);

}  // namespace scenebuild
