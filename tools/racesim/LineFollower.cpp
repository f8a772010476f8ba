#include "tools/racesim/LineFollower.h"

#include <algorithm>
#include <cmath>

#include "lib/carsim/CarSim.h"

namespace racesim {

LineFollower::LineFollower(const Line& line, float offset, const Settings& settings)
    : line_(line), offset_(offset), settings_(settings) {}

float LineFollower::leftOf(const Math::Vector3& p) const {
  LinePosition at;
  line_.getNearestPoint(p, at, 1);
  // Driving runs against the line's direction. With y up, the right of a
  // heading (hx, hz) is heading x up = (-hz, hx); its left is (hz, -hx).
  const float dx = -at.direction.x, dz = -at.direction.z;
  const float len = std::hypot(dx, dz);
  if (!(len > 0.0f)) return 0.0f;
  return ((p.x - at.point.x) * dz - (p.z - at.point.z) * dx) / len;
}

void LineFollower::controls(CarControls& out, const CarSim& car, float time) {
  const Math::Vector3 p = car.body->position;
  const float length = line_.getLength();
  const float before = pos_.distance;
  line_.getNearestPoint(p, pos_, 1);
  laps_.update(before, pos_.distance, length, time);
  widest_ = std::max(widest_, std::fabs(leftOf(p) - offset_));

  // The aim: lookAhead metres on in the driving direction, offset to its left.
  LinePosition aim = pos_;
  line_.advance(aim, -settings_.lookAhead);
  const float hx = -aim.direction.x, hz = -aim.direction.z;
  const float hl = std::hypot(hx, hz);
  Math::Vector3 target = aim.point;
  if (hl > 0.0f) {
    target.x += offset_ * (hz / hl);
    target.z -= offset_ * (hx / hl);
  }
  const float tx = target.x - p.x, tz = target.z - p.z;
  const float fx = car.forward.x, fz = car.forward.z;
  // Positive when the target lies to the right (towards the side axis).
  const float error = std::atan2(fx * tz - fz * tx, fx * tx + fz * tz);
  // The car's steering turns it left for a positive value.
  const float steer = std::clamp(-settings_.steerGain * error, -1.0f, 1.0f);

  LinePosition ahead = pos_;
  line_.advance(ahead, -settings_.preview);
  const float bend = std::fabs(line_.getMaxCurvature(ahead, pos_));
  float speed = settings_.cruiseSpeed;
  if (bend > 0.0f) speed = std::clamp(std::sqrt(settings_.cornerGrip / bend), settings_.minSpeed, speed);
  const float v = car.forwardSpeed;
  const float throttle = std::clamp((speed - v) * 0.5f, 0.0f, 1.0f);
  const float brake = v > speed + 1.0f ? std::clamp((v - speed - 1.0f) * 0.3f, 0.0f, 1.0f) : 0.0f;
  out.throttle = throttle;
  out.brake = brake;
  out.steering = steer;
}

}  // namespace racesim
