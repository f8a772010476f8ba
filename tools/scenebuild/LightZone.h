// The street circuit's lit zone: an underpass over a stretch of its first
// straight, with a light of its own, a lamp, and a trigger sheet over the
// road that tells the bodies passing under it that they are in the zone. The
// scene host binds the zone from this description as the race world's
// light-group definitions will.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/scenebuild/SceneFile.h"

namespace scenebuild {

struct StreetCircuit;

struct StreetCircuitZone {
  // The trigger is "<triggerBase>0".
  std::string triggerBase = "underpass";
  std::vector<std::string> lights = {"underpassLight0"};
  std::vector<std::string> pointLights = {"underpassLamp0"};
  // On the centre line at both ends of the stretch.
  std::vector<Vec3> entries;
  bool flicker = true;
  float flickerOn = 8.0f, flickerOff = 4.0f, flickerIntensity = 0.3f;
  // The stretch: centre-line vertices first to last.
  int first = 3, last = 9;
  // The sheet's height over the road.
  float lift = 0.5f;
};

StreetCircuitZone streetCircuitZone(const StreetCircuit& circuit);

// Writes the zone's lights, its sheet and its trigger; returns the trigger's
// position in its block and the sheet's corners in `points`, by which the
// cells list it.
int32_t addStreetCircuitZone(SceneFile& file, const StreetCircuit& circuit, const std::vector<Vec3>& centre,
                             const std::vector<Vec3>& left, std::vector<Vec3>& points);

// The scene "litzone": the circuit, a camera "roadside" beside the zone's
// first entry, the sun, and the movable "visitor", a lit ball 2 m across.
void litZoneScene(SceneFile& file);

}  // namespace scenebuild
