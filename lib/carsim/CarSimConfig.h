// The tuning of one car's simulation: the script class "CarSimConfig" with
// the computer driver's DriverConfig embedded under `driver`. The keys fl,
// fr, rl, rr and engine reach the wheels' and the engine's configurations,
// which live in the car simulation, not in this object.
//
// Keys a script leaves out keep the defaults that setup writes. Ixy,
// handBrakeDamping and the three dead zones are accepted and stored; nothing
// reads them. Steering limit: maxSteer (degrees) is available below
// maxSteerSpeed; above it the limit blends toward bestSteer, reaching it at
// bestSteerSpeed. With the defaults (bestSteerSpeed 5 below maxSteerSpeed 60)
// there is no blend: maxSteer below 60 m/s, bestSteer from 60 m/s on.
#pragma once

#include <cstdint>

#include "lib/carsim/DriverConfig.h"
#include "lib/config/ConfigObject.h"
#include "lib/math/Vector3.h"

class EngineConfig;
class WheelConfig;

class CarSimConfig : public ConfigObject {
 public:
  static Class* describe();
  Class* getClass() override { return describe(); }

  // Writes the defaults (the driver keeps its own), stores the five
  // configuration pointers, then applies the script object `name`. A mass or
  // inertia (Ixx, Iyy, Izz) the script sets to 0 or less, or to a value that
  // is not finite, is refused with a warning naming the key: the default
  // stays.
  void setup(const char* name, WheelConfig* frConfig, WheelConfig* flConfig, WheelConfig* rlConfig,
             WheelConfig* rrConfig, EngineConfig* engineConfig);

  DriverConfig driver;
  WheelConfig* fr = nullptr;
  WheelConfig* fl = nullptr;
  WheelConfig* rl = nullptr;
  WheelConfig* rr = nullptr;
  EngineConfig* engine = nullptr;
  float mass = 1480.0f;                 // kg
  float Ixx = 590.0f;                   // kg m^2 about the forward axis
  float Iyy = 1950.0f;                  // about the up axis
  float Izz = 1730.0f;                  // about the side axis
  float Ixy = -50.0f;                   // stored only
  float b = 1.421f;                     // m, centre of mass to the front axle
  float c = 1.029f;                     // m, centre of mass to the rear axle
  float tr = 1.55f;                     // m, track
  float Cx = 0.335f;                    // drag coefficient
  float S = 1.824f;                     // m^2, frontal area
  float bestSteer = 4.0f;               // degrees
  float maxSteer = 30.0f;               // degrees
  float bestSteerSpeed = 5.0f;          // m/s
  float maxSteerSpeed = 60.0f;          // m/s
  float bestSteerExp = 2.0f;            // shape of the blend
  float steeringInputDamping = 1.0f;    // per step
  float steeringInputExpMin = 3.0f;     // input shaping at standstill
  float steeringInputExpMax = 5.0f;     // at and above maxSteerSpeed
  float handBrakeDamping = 1.0f;        // stored only
  float weightTransferFactor = 0.15f;
  float weightTransferRiseRate = 1.0f;
  float weightTransferFallRate = 1.0f;
  float antiRollFactor = 0.0f;
  float joystickDeadzone = 0.25f;       // stored only
  float wheelDeadzone = 0.1f;           // stored only
  float pedalsDeadzone = 0.1f;          // stored only
  int32_t enableCountersteeringAssist = 1;
  int32_t joystickAutoReverse = 1;
  int32_t wheelAutoReverse = 0;
  Math::Vector3 geomOffset;             // m, added where the car's geometry is placed
  float speedBoostDragFactor = 0.0f;    // drag reduction per unit of speed boost

 private:
  void setDefaults();
  // Puts back the default of each mass property the script made impossible.
  void checkMassProperties();
};
