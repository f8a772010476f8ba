// A plain driver that follows a closed line, for the test cars of racesim:
// each step it finds the car on the line, aims at a point some metres ahead in
// the driving direction (towards falling line distance), held at the car's
// own lateral offset, steers by the heading error and holds a target speed,
// slower where the line bends within its preview. It also counts laps: a lap
// ends each time the car crosses the line's start (distance 0).
#pragma once

#include "lib/Lumo/Line.h"
#include "lib/carsim/CarControls.h"
#include "lib/math/Vector3.h"
#include "tools/racesim/LapCounter.h"

namespace racesim {

class LineFollower {
 public:
  struct Settings {
    float lookAhead = 10.0f;    // metres along the line
    float steerGain = 1.2f;     // steering per radian of heading error
    float cruiseSpeed = 22.0f;  // m/s on the straights
    float cornerGrip = 5.0f;    // m/s^2 of lateral acceleration allowed
    float minSpeed = 7.0f;      // m/s, the slowest corner speed
    float preview = 45.0f;      // metres of line looked through for bends
  };

  // Offset: metres to the left of the line, in the driving direction. The
  // line must outlive the follower.
  LineFollower(const Line& line, float offset, const Settings& settings);
  LineFollower(const Line& line, float offset) : LineFollower(line, offset, Settings()) {}

  // The control record of one step, given the race time (handed to the car
  // as a computer driver's).
  void controls(CarControls& out, const CarSim& car, float time);

  // The signed distance of a point to the left of the line, in the driving
  // direction, in the ground plane.
  float leftOf(const Math::Vector3& p) const;

  int laps() const { return laps_.laps(); }
  float lastLapTime() const { return laps_.lastLapTime(); }
  float bestLapTime() const { return laps_.bestLapTime(); }
  // The largest distance from the line (less the car's own offset) so far.
  float widestOffLine() const { return widest_; }
  float offset() const { return offset_; }

 private:
  const Line& line_;
  float offset_;
  Settings settings_;
  LinePosition pos_;
  LapCounter laps_;
  float widest_ = 0.0f;
};

}  // namespace racesim
