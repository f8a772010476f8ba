// The race car as its computer driver sees it: the car's place on the race
// line, its lap and race distance, its place and the other cars of the race.
// Car keeps one beside its driver; the driver holds it as its DriverCar.
#pragma once

#include <cstdint>

#include "lib/driving/DriverCar.h"
#include "lib/util/Containers.h"

class Car;

class CarDriverLink : public DriverCar {
 public:
  explicit CarDriverLink(Car& car) : car_(car) {}

  CarSim* driverSim() override;
  const char* carName() const override;
  int gridPosition() const override;
  const LinePosition& racePosition() const override;
  float lateralOffset() const override;
  bool onShortcut() const override;
  float raceDistance() const override;
  int place() const override;
  bool humanAtStart() const override;
  void resetCar(int mode) override;
  float lapDistance() const override;
  float lateralSpeed() const override;
  int otherCarCount() const override;
  DriverCar* otherCar(int i) const override;

  Car& car() const { return car_; }
  // The other cars of the race with a driver's view, in car order: taken
  // afresh before each control step (no allocation once the list has grown).
  void gatherOthers();

  // The time base's cycles of the last control step (statistics only).
  uint64_t stepCycles = 0;

  // The drivers' shared handicap from the standings, leader first.
  static void updateHandicap();

 private:
  Car& car_;
  rt::vector<DriverCar*> others_;
};
