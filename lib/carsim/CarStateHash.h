// A hash of a car's whole simulation state, bit patterns and all: two runs
// that end with equal hashes ended in the same state. Surfaces count by
// their section type, not their address.
#pragma once

#include <cstdint>

class CarSim;

uint64_t carStateHash(const CarSim& car);
