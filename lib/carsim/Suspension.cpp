#include "lib/carsim/Suspension.h"

using Math::Vector3;

SuspensionConfig* Suspension::setDefaults() {
  config = SuspensionConfig();
  return &config;
}

void Suspension::place(const Vector3& attachment, float wheelRadius) {
  attachPoint = attachment;
  reach = config.lmin + wheelRadius;
  rayOrigin = attachPoint + Vector3(0.0f, reach, 0.0f);
}

void Suspension::reset() {
  lengthVelocity = 0.0f;
  length = config.l0;
  force = 0.0f;
  normalForce = 0.0f;
  inContact = false;
  groundDetected = false;
  groundNormal = Vector3::unitY;
  hitPoint = Vector3();
  rayOriginWorld = Vector3();
  wheelCentre = attachPoint - Vector3(0.0f, config.l0, 0.0f);
}
