// One wheel of a car: its configuration, its suspension and its run-time
// tyre state. Wheels 0 to 3 are "FR", "FL", "RL" and "RR"; the rear ones are
// driven and take the handbrake. Each step the car's step updates the
// suspension, then calls step: the contact frame, slip, the two force curves
// scaled for load, slope, tilt, boosts and the surface, one world force at
// the force point, and the wheel's spin.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "lib/carsim/Suspension.h"
#include "lib/carsim/WheelConfig.h"
#include "lib/math/Matrix4.h"
#include "lib/math/Vector3.h"

class CarSim;

class Wheel : public WheelConfig {
 public:
  // The suspension's defaults, then the wheel's, pointing at them.
  void setDefaults();
  // After configuration: the name ("FR", ...; getName), the rear flag and the
  // attachment point on the body (body coordinates).
  void init(CarSim* car, const char* wheelName, bool isRear, const Math::Vector3& attachment);
  // At rest: the suspension at its rest length, no slip, no force, the
  // smoothed factors at 1.
  void reset(CarSim* car);
  // The body's transform moved to the wheel centre at the linkage height
  // (plus the car's force height offset) and turned by steerAngle;
  // forcePoint is its translation.
  void updateTransform(CarSim* car);
  // Body space: to geomOffset + wheelCentre, turned by steerAngle, rolled by
  // -rotation.
  void updateGeometryTransform();

  // The longitudinal force at slip ratio sr under `load`: rises from
  // minSrForceFactor at 0 to 1 at peakSr, drops at once past the peak and
  // falls on toward 1; exactly -1 (full spin at full throttle) and exactly 1
  // (locked) take their own factors.
  float longitudinalCurve(CarSim* car, float sr, float load) const;
  // The lateral force at `angle` with the smoothed lateral factor (updated
  // here), faded at low speed.
  float lateralCurve(float& angle, CarSim* car, float sr, float load, float speed);
  // One tyre step; flag 0 gives the lateral force the extra grip of a
  // computer-driven car.
  void step(CarSim* car, int flag);
  // The tyre turns faster than the ground under it, driven, upright.
  bool isSpinning(const CarSim* car) const;
  // The tyre is braked or locked, upright.
  bool isSkidding(const CarSim* car) const;
  // "NAME sr=... a=... om=..." and a newline.
  void print(std::ostream& out) const;

  Suspension suspensionState;
  bool rear = false;
  float steerAngle = 0.0f;         // rad, front wheels
  Math::Vector3 contactVelocity;   // body velocity at the contact point, world
  float omega = 0.0f;              // rad/s
  float rotation = 0.0f;           // rad, in [-pi, pi]
  Math::Matrix4 transform;         // wheel to world at the force point
  Math::Matrix4 geometryTransform; // body-space placement of the drawn wheel
  Math::Vector3 force;             // world force on the body this step
  Math::Vector3 forcePoint;        // where it acts, world
  Math::Vector3 forward;           // the wheel's forward axis, world
  float slipRatio = 0.0f;          // -1 to 1
  float slipAngle = 0.0f;          // rad
  float surfaceSpeed = 0.0f;       // omega x r
  float slipSpeed = 0.0f;          // m/s
  float longitudinalTorque = 0.0f; // longitudinalForce x r, passed back to the engine
  float longitudinalForce = 0.0f;  // N
  float lateralForce = 0.0f;       // N
  float loadFactor = 1.0f;         // smoothed weight transfer
  float lateralFactor = 1.0f;      // smoothed lateral grip
  float bumpFactor = 0.0f;
  float effectiveRadius = 0.0f;    // m
  float surfaceSlipFactor = 1.0f;
  uint32_t surface = 0;            // the surface last seen (its tag)
  Math::Vector3 side;              // forward x ground normal, in contact

  // Set by init from the configuration.
  float inverseR = 0.0f;
  float inverseIz = 0.0f;
  float inverseFullSpinSlipSpeed = 0.0f;
  float inverseCutoffSpeed = 0.0f;  // infinite for no cut-off; then unused
  float inverseOneMinusPeakSr = 0.0f;
  float inverseMaxYaw = 0.0f;
  float inverseMaxAlpha = 0.0f;
  float oneMinusMinSr = 0.0f;
  float oneMinusMaxSr = 0.0f;
  float neutralSpinFactor = 0.0f;
  float riseSlope = 0.0f;
  float fallSlope = 0.0f;
};
