// Laps of a car round a closed line whose distance falls as the car goes
// round: a lap ends each time the distance wraps past the line's start.
#pragma once

#include <algorithm>

namespace racesim {

class LapCounter {
 public:
  // The car's distance along the line this step, the line's length and the
  // race time.
  void update(float before, float distance, float length, float time) {
    if (placed_ && length > 0.0f && before - distance < -0.5f * length) {
      if (crossed_ >= 0.0f) {
        lastLap_ = time - crossed_;
        bestLap_ = laps_ ? std::min(bestLap_, lastLap_) : lastLap_;
        ++laps_;
      }
      crossed_ = time;
      ++crossings_;
    }
    placed_ = true;
  }
  bool placed() const { return placed_; }
  int laps() const { return laps_; }
  // Start crossings so far, the first one (which starts lap 1) among them.
  int crossings() const { return crossings_; }
  float lastLapTime() const { return lastLap_; }
  float bestLapTime() const { return bestLap_; }

 private:
  bool placed_ = false;
  float crossed_ = -1.0f;  // race time of the last start crossing; -1: none yet
  int laps_ = 0, crossings_ = 0;
  float lastLap_ = 0.0f, bestLap_ = 0.0f;
};

}  // namespace racesim
