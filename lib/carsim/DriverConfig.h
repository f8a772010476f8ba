// The computer driver's tuning of one car: the script class "DriverConfig",
// embedded in CarSimConfig under the key `driver`. This library only stores
// it; the driving AI reads it.
#pragma once

#include "lib/config/ConfigObject.h"
#include "lib/util/Containers.h"

class DriverConfig : public ConfigObject {
 public:
  // The defaults below.
  DriverConfig();

  static Class* describe();
  Class* getClass() override { return describe(); }

  // Each ...SetsX list holds the six abscissae of the five fuzzy sets of one
  // of the driver's inputs; a script value of any other length is refused.
  rt::vector<float> speedErrSetsX;       // -100, -10, -1, 0.5, 2.5, 10
  rt::vector<float> dSpeedErrSetsX;      // -1000, -100, -25, 5, 25, 100
  rt::vector<float> speedSetsX;          // -2, -0.75, -0.25, 0.25, 0.75, 2
  rt::vector<float> matchDistErrSetsX;   // -1000, -1, -0.25, 0.25, 1, 1000
  rt::vector<float> matchDDistErrSetsX;  // -1000, -1, -0.25, 0.25, 1, 1000
  rt::vector<float> matchSpeedSetsX;     // -2, -0.75, -0.25, 0.25, 0.75, 2
  float steerTargetTimeMin = 0.25f;
  float steerTargetTimeMax = 0.25f;
  float steerAnticipationTimeMin = 0.1f;
  float steerAnticipationTimeMax = 0.1f;
  float steerPointOffsetMin = 2.5f;
  float steerPointOffsetMax = 2.5f;
  float speedPredictionTimeMin = 0.2f;
  float speedPredictionTimeMax = 0.2f;
  float edgeAvoidanceTime = 2.0f;
  float steerTargetAcceleration = 10.0f;
};
