/*
 * Places a simulated car on its racing line at each step and lets the driver steer from that.
 * controls() finds the nearest line point, updates the laps, derives the sideways offset and its
 * speed, and only then steps the driver, which can read these back through the DriverCar methods.
 * resetCar() reuses the last point found. init() must come before controls().
 */
#include "tools/racesim/AiRacer.h"

#include <algorithm>
#include <cmath>

#include "lib/carsim/CarSim.h"
#include "lib/driving/AITestDriver.h"
#include "lib/carsim/SimData.h"
#include "game/WorldGround.h"
#include "lib/math/Matrix4.h"

namespace racesim {

AiRacer::AiRacer(CarSim& sim, int gridPosition, const char* calibrationFile, bool tuning)
    : sim_(sim),
      driver_(tuning ? std::make_unique<AITestDriver>(&sim, this) : std::make_unique<Driver>(&sim, this)),
      grid_(gridPosition),
      name_("aiCar" + std::to_string(gridPosition)) {
  driver_->calibrationFileName = calibrationFile;
}

void AiRacer::init() {
  driver_->init();
  driver_->reset(2);
  pos_.clear();
}

void AiRacer::restart() {
  laps_ = LapCounter();
  pos_.clear();
  lateral_ = lateralSpeed_ = 0.0f;
  driver_->reset(2);
}

void AiRacer::controls(CarControls& out, float time) {
  const RacingLine* racing = driver_->racingLine;
  const Line* line = racing->getLine();
  const float before = pos_.distance;
  const Math::Vector3 p = sim_.body->position;
  if (!laps_.placed()) pos_.distance = 0.0f;
  racing->findNearest(p, pos_);
  // A negative segment means no place was found, so the old position is dropped and the search
  // repeated from a cleared one.
  if (pos_.segment < 0) {
    pos_.clear();
    racing->findNearest(p, pos_);
  }
  const float length = line->getLength();
  const int crossings = laps_.crossings();
  laps_.update(before, pos_.distance, length, time);
  if (laps_.crossings() != crossings) {
    if (laps_.crossings() > 1) lapEnd_ = SimData::simTime;
    driver_->finishedLap(laps_.crossings() - 2);
  }
  if (laps_.placed()) {
    float moved = racing->isForward() ? pos_.distance - before : before - pos_.distance;
    // Passing the line's start makes the distance jump by a whole length: on a 1000 m line, 990 to
    // 5 gives -985, corrected to 15. This assumes less than half a lap per step.
    if (moved > 0.5f * length) moved -= length;
    if (moved < -0.5f * length) moved += length;
    travelled_ += moved;
  }
  // Left of the driving direction, which runs against the line's.
  const Math::Vector3& d = pos_.direction;
  const float sign = racing->isForward() ? 1.0f : -1.0f;
  const float hx = sign * d.x, hz = sign * d.z, hl = std::hypot(hx, hz);
  // Dividing by hl gives metres whatever the length of the direction. Heading +x with the car 2 m
  // towards -z of the point gives +2, which is left; a direction with no horizontal part gives 0.
  const float lateral = hl > 0.0f ? ((p.x - pos_.point.x) * hz - (p.z - pos_.point.z) * hx) / hl : 0.0f;
  lateralSpeed_ = (lateral - lateral_) * SimData::stepsPerSecond;
  lateral_ = lateral;
  widest_ = std::max(widest_, std::fabs(lateral_));
  driver_->step(out, SimData::stepTime);
}

float AiRacer::lapDistance() const {
  const float length = driver_->racingLine->getLine()->getLength();
  const float d = pos_.distance;
  // Against the line the distance is mirrored: 300 on a 1000 m line becomes 700. Zero stays zero
  // instead of turning into a full lap.
  return driver_->racingLine->isForward() || d <= 0.0f ? d : length - d;
}

void AiRacer::setField(const std::vector<AiRacer*>& field) {
  // The racers are borrowed, not owned, so they must outlive their use here.
  others_.clear();
  for (AiRacer* r : field)
    if (r != this) others_.push_back(r);
}

void AiRacer::resetCar(int mode) {
  ++resets_;
  // Heading about y: body x along the driving direction.
  const Math::Vector3& d = pos_.direction;
  const float sign = driver_->racingLine->isForward() ? 1.0f : -1.0f;
  const float dx = sign * d.x, dz = sign * d.z;
  Math::Matrix4 m = Math::Matrix4::identity;
  m.setRotationY(Math::Angle(std::atan2(-dz, dx)));
  Math::Vector3 unitX(1.0f, 0.0f, 0.0f);
  const Math::Vector3 ahead = m.transformVector(unitX);
  if (ahead.x * dx + ahead.z * dz < 0.0f) {
    m = Math::Matrix4::identity;
    m.setRotationY(Math::Angle(std::atan2(dz, dx)));
  }
  Math::Vector3 at = pos_.point;
  at.y = WorldGround::heightUnder(at.x, at.z) + kCentreOverFeet;
  sim_.body->setPose(at, m);
  sim_.body->setVelocity(Math::Vector3(0.0f, 0.0f, 0.0f));
  sim_.body->setAngularVelocity(Math::Vector3(0.0f, 0.0f, 0.0f));
  lateral_ = lateralSpeed_ = 0.0f;
  driver_->reset(mode);
}

}  // namespace racesim
