#include "lib/carsim/Wheel.h"

using Math::Vector3;

void Wheel::setDefaults() { WheelConfig::setDefaults(suspensionState.setDefaults()); }

void Wheel::init(CarSim*, const char* newName, bool isRear, const Vector3& attachment) {
  setName(newName ? newName : "");
  rear = isRear;
  suspensionState.place(attachment, r);
}

void Wheel::reset(CarSim*) {
  suspensionState.reset();
  lateralFactor = loadFactor = 1.0f;
  slipRatio = slipAngle = surfaceSpeed = slipSpeed = 0.0f;
  longitudinalTorque = longitudinalForce = lateralForce = 0.0f;
  steerAngle = omega = rotation = bumpFactor = 0.0f;
  contactVelocity = Vector3();
  force = Vector3();
  surfaceSlipFactor = 1.0f;
  effectiveRadius = r;
}
