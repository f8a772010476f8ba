// The car's computer driver: made at set-up by the configuration's driver
// keys, run once a physics step in the input stage.
#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/CarDriverLink.h"
#include "game/GameTuningRace.h"
#include "game/PadDriver.h"
#include "game/Physics.h"
#include "lib/carsim/SimData.h"
#include "lib/driving/AITestDriver.h"
#include "lib/driving/BrakingTestDriver.h"
#include "lib/driving/Driver.h"
#include "lib/driving/TurningTestDriver.h"
#include "lib/util/ErrorStream.h"
#include "lib/util/TimeBase.h"

// The first that applies: the turning and braking test drivers, the tuning
// driver, else the race driver. A car that names no calibration file has no
// driver: a human-driven one races without it (at the finish it is held
// where it stops), a computer-driven one stands on zero controls, with a
// warning. A named file that is missing or incomplete stops the set-up.
void Car::createDriver() {
  if (config->enableGhost || !carSim) return;
  driverLink = new CarDriverLink(*this);
  const char* name = config->getName().c_str();
  if (config->calibrationFileName.empty()) {
    if (!humanAtStart)
      LOG_MESSAGE(LOG_WARNING, "Car " << name << ": no calibrationFileName, so no computer driver: the car stands");
    else if (controllerNumber >= 0 && PadDriver::wanted())
      LOG_MESSAGE(LOG_WARNING, "Car " << name << ": no calibrationFileName, so no computer driver on its pad");
    return;
  }
  if (config->turningTestDriver) {
    driver = new TurningTestDriver(carSim, driverLink);
  } else if (config->brakingTestDriver) {
    driver = new BrakingTestDriver(carSim, driverLink);
  } else if (config->aiTestDriver) {
    driver = new AITestDriver(carSim, driverLink);
    AITestDriver::setRace(&GameTuningRace::instance());
  } else {
    driver = new Driver(carSim, driverLink);
  }
  driver->calibrationFileName = config->calibrationFileName;
  driver->init();
  if (humanAtStart && controllerNumber >= 0 && PadDriver::wanted())
    padDriver = new PadDriver(*this, controllerNumber == 0 ? 0 : 1);
}

void Car::releaseDriver() {
  delete padDriver;
  padDriver = nullptr;
  delete driver;
  driver = nullptr;
  delete driverLink;
  driverLink = nullptr;
}

// The driver's controls for this step; a car without one keeps zero
// controls.
void Car::driveByComputer() {
  if (!driver) return;
  const uint64_t start = TimeBase::now();
  driverLink->gatherOthers();
  driver->step(inputs, SimData::stepTime);
  driverLink->stepCycles = TimeBase::now() - start;
  Physics::aiDriverCycles += driverLink->stepCycles;
}
