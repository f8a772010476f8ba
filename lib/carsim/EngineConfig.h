// The description of one car's engine and gearbox: the script class
// "EngineConfig", reached through the car configuration's key `engine`. The
// engine writes the defaults just before the car's script is applied, so a key
// the script leaves out keeps its default.
#pragma once

#include "lib/config/ConfigObject.h"
#include "lib/config/ValueConverter.h"
#include "lib/util/Containers.h"

// One row of the torque curve. Rows rise in rpm; the last row's rpm is the
// engine's maximum speed.
struct EngineTorqueData {
  float rpm = 0.0f;
  float closedThrottle = 0.0f;  // torque at throttle 0 (engine braking)
  float fullThrottle = 0.0f;    // torque at throttle 1
};

class EngineConfig : public ConfigObject {
 public:
  static Class* describe();
  Class* getClass() override { return describe(); }

  // The defaults below; the two lists are emptied and refilled.
  void setDefaults();

  float minRPM = -1.0f;                    // -1: 0.6 x idleRPM, resolved when the engine is bound
  float idleRPM = 1000.0f;
  float flywheelMomentOfInertia = 0.6f;    // the engine alone (clutch open)
  float drivetrainMomentOfInertia = 1.0f;  // added through the clutch
  float idleTorque = 50.0f;                // keeps the engine at idle
  float clutchEngageTime = 0.1f;           // stored only
  // Per gear: reverse, neutral, then first gear upwards. A script list of
  // fewer than three is refused.
  rt::vector<float> transmissionRatios;    // -3.214, 0, 3.214, 2.105, 1.458, 1.094, 0.861
  float transmissionFinal = 4.051f;
  // Above this speed (m/s) a request cannot select reverse or neutral against
  // the direction of travel.
  float shiftReverseMinSpeed = 8.888887f;
  rt::vector<EngineTorqueData> torqueData;
  float speedBoostGearingFactor = 0.0f;    // how much the speed boost lengthens the final drive
  float accelBoostTorqueFactor = 0.0f;     // how much the acceleration boost raises the torque
};

// The torque curve from a script: an array of {rpm, closed, full} rows. A
// value that is not an array leaves the list as it was. Otherwise the list
// takes the array's length (rows kept, new rows zero) and each element that is
// an array of exactly three numbers sets its row; other elements leave their
// row. A result of fewer than two rows, or with rpm values that do not rise
// strictly, is refused with a warning naming the key: the list stays as it was.
template <>
int ValueConverter<rt::vector<EngineTorqueData>>::convertValue(Value* value, void* field);
