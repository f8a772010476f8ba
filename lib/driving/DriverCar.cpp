/*
 * Reads the speed through driverSim(), which must not return null here.
 */
#include "lib/driving/DriverCar.h"

#include "lib/carsim/CarSim.h"

float DriverCar::forwardSpeed() { return driverSim()->forwardSpeed; }
