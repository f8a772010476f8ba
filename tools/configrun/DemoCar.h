// A native configurable class for the examples: a car whose settings come
// from the scripts.
#pragma once

#include <cstdint>

#include "lib/config/ConfigObject.h"
#include "lib/util/Containers.h"

class DemoCar : public ConfigObject {
 public:
  enum Drive { kFront = 0, kRear = 1, kAll = 2 };

  DemoCar() = default;
  Class* getClass() override { return describe(); }
  static Class* describe();
  // One line with the name and every field.
  void print() const;

  rt::string model = "unknown";
  float topSpeed = 100.0f;
  int32_t gears = 5;
  int32_t drive = kRear;
  rt::vector<float> gearRatios;
  // Shared by all cars.
  static int32_t numLaps;
};
