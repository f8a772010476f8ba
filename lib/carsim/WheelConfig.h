// The configuration of one wheel: the script class "WheelConfig". The car's
// configuration reaches the four wheels' records through its keys fl, fr, rl
// and rr; the key "suspension" reaches the wheel's SuspensionConfig. Keys a
// script leaves out keep the defaults that setDefaults writes. Angles are
// degrees in scripts.
#pragma once

#include "lib/carsim/SuspensionConfig.h"
#include "lib/config/ConfigObject.h"
#include "lib/math/Angle.h"
#include "lib/math/Vector3.h"
#include "lib/util/Containers.h"

#include <cstdint>

class WheelConfig : public ConfigObject {
 public:
  static Class* describe();
  Class* getClass() override { return describe(); }

  // The defaults below, pointing `suspension` at the given record.
  void setDefaults(SuspensionConfig* suspensionConfig);
  // After the script: a peakSr of 1 or more, or a maxAlpha of 0 or less (or a
  // value that is not finite), is refused with a warning naming the key; the
  // default stays.
  void checkValues();

  // Class-wide script keys. damageBumpMax and damageBumpDuration are stored
  // only. The bump terms shake a wheel on a section whose bumpFactors entry
  // is above 0; slipFactors and globalSlipFactor take grip away (0 = none).
  // Both lists are indexed by section type; an index past the end uses entry
  // 0, an empty list gives 0.
  static float damageBumpMax;
  static Math::Angle damageBumpDuration;
  static float groundBumpMax1;
  static float groundBumpCycles1;
  static float groundBumpMax2;
  static float groundBumpCycles2;
  static float globalSlipFactor;
  static rt::vector<float> bumpFactors;
  static rt::vector<float> slipFactors;
  // The entry of `list` for a section type, as above.
  static float factorFor(const rt::vector<float>& list, int32_t sectionType);

  SuspensionConfig* suspension = nullptr;
  float mass = 20.0f;                       // unsprung mass, kg
  float r = 0.327f;                         // tyre radius, m
  float Iz = 60.0f;                         // moment of inertia about the axle
  float maxBrakeTorque = 4000.0f;           // at full brake or handbrake
  float accelForceFactor = 4.0f;            // longitudinal factor while driving
  float decelForceFactor = 3.0f;            // longitudinal factor while braking
  float lateralForceFactor = 4.0f;
  float fullWheelSpinSlipSpeed = 13.333333f;  // m/s at slip ratio +-1
  float peakSr = 0.25f;                     // slip ratio of peak grip
  float minSrForceFactor = 0.05f;
  float maxSrForceFactor = 0.7f;
  float wheelSpinForceFactor = 0.4f;
  float wheelLockForceFactor = 0.6f;
  float handBrakeForceFactor = 0.3f;
  float sideSlipRiseFactor = 0.2f;
  float sideSlipFallFactor = 0.2f;
  float sideSlipCutoffSpeed = 0.0f;         // m/s; 0 = no cut-off
  Math::Angle sideSlipMaxYaw = Math::Angle::fromDegrees(30.0f);
  Math::Angle maxAlpha = Math::Angle::fromDegrees(10.0f);
  float width = 0.35f;                      // m, stored only
  Math::Vector3 geomOffset;                 // of the drawn wheel from its centre
  float brakingBoostForceFactor = 0.0f;
  float handlingBoostForceFactor = 0.0f;
};
