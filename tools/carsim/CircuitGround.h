// The generated street circuit as the car's ground: built in memory, loaded
// as the game loads a scene, queried through the world.
#pragma once

#include <string>

#include "lib/math/Vector3.h"

// Loads the circuit (once per run) and gives the start line's centre on the
// road and the unit direction of travel there; false with `error` when the
// world does not load.
bool loadStreetCircuit(Math::Vector3& start, Math::Vector3& heading, std::string& error);
