// What a computer driver reads of its car's race state and asks of it. The
// race's car implements it; tests and tools give a small car of their own.
#pragma once

#include "lib/Lumo/Line.h"

class CarSim;

class DriverCar {
 public:
  virtual ~DriverCar() = default;

  // The car's simulation.
  virtual CarSim* driverSim() = 0;
  // The car's name (for messages) and its grid position, from 1: it chooses
  // the racing line.
  virtual const char* carName() const { return ""; }
  virtual int gridPosition() const { return 1; }
  // The car's position on the race line, and its offset from it (m, positive
  // to the left).
  virtual const LinePosition& racePosition() const = 0;
  virtual float lateralOffset() const = 0;
  // The car's nearest track line is a shortcut line.
  virtual bool onShortcut() const { return false; }
  // Metres along the race line since the start.
  virtual float raceDistance() const { return 0.0f; }
  // 1 for the leader.
  virtual int place() const { return 1; }
  // A human drove the car at the start of the race.
  virtual bool humanAtStart() const { return false; }
  // Resets the car (the car resets its driver in turn).
  virtual void resetCar(int /*mode*/) {}

  // Metres driven along the lap since the start line: it grows as the car
  // goes round, whichever way the race line runs.
  virtual float lapDistance() const = 0;
  // The simulation's forward speed (m/s) and the car's rate of change of its
  // lateral offset (m/s, positive to the left).
  virtual float forwardSpeed();
  virtual float lateralSpeed() const { return 0.0f; }
  // The other cars of the race, in a fixed order (the race's own).
  virtual int otherCarCount() const { return 0; }
  virtual DriverCar* otherCar(int /*i*/) const { return nullptr; }
};
