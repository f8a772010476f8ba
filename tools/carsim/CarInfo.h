// The derived values of a built car, as `carsim info` prints them.
#pragma once

#include <ostream>

class CarSim;

// Top gear, top speed overall and per gear, the speed cap, the rpm range,
// the driven inertia and the engine torque over a grid of rpm and throttle.
void printCarInfo(std::ostream& out, const CarSim& car);
