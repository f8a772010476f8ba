#include "tools/racesim/AiRacer.h"

#include <algorithm>
#include <cmath>

#include "lib/carsim/CarSim.h"
#include "lib/carsim/SimData.h"

namespace racesim {

AiRacer::AiRacer(CarSim& sim, int gridPosition, const char* calibrationFile)
    : sim_(sim), driver_(&sim, this), grid_(gridPosition), name_("aiCar" + std::to_string(gridPosition)) {
  driver_.calibrationFileName = calibrationFile;
}

void AiRacer::init() {
  driver_.init();
  driver_.reset(2);
  pos_.clear();
}

void AiRacer::controls(CarControls& out, float time) {
  const RacingLine* racing = driver_.racingLine;
  const Line* line = racing->getLine();
  const float before = pos_.distance;
  const Math::Vector3 p = sim_.body->position;
  if (!laps_.placed()) pos_.distance = 0.0f;
  racing->findNearest(p, pos_);
  if (pos_.segment < 0) {
    pos_.clear();
    racing->findNearest(p, pos_);
  }
  const float length = line->getLength();
  laps_.update(before, pos_.distance, length, time);
  // Left of the driving direction, which runs against the line's.
  const Math::Vector3& d = pos_.direction;
  const float sign = racing->isForward() ? 1.0f : -1.0f;
  const float hx = sign * d.x, hz = sign * d.z, hl = std::hypot(hx, hz);
  lateral_ = hl > 0.0f ? ((p.x - pos_.point.x) * hz - (p.z - pos_.point.z) * hx) / hl : 0.0f;
  widest_ = std::max(widest_, std::fabs(lateral_));
  driver_.step(out, SimData::stepTime);
}

}  // namespace racesim
