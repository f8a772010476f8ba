/*
 * Lets the tuning driver restart the race world lap after lap, and reports simulated against wall
 * time at the end. A request from the driver is held until the world's after-step callback.
 */
#include "tools/racesim/TuningRun.h"

#include <cstdio>

#include "lib/carsim/SimData.h"
#include "tools/racesim/AiRacer.h"
#include "tools/racesim/RaceWorld.h"

namespace racesim {

TuningRun::TuningRun(RaceWorld& world, AiRacer& racer) : world_(world), racer_(racer) {
  AITestDriver::setRace(this);
  world_.setAfterStep([this] { afterStep(); });
}

TuningRun::~TuningRun() {
  world_.setAfterStep(nullptr);
  AITestDriver::setRace(nullptr);
}

float TuningRun::firstLapTime(DriverCar*) { return racer_.lapEndTime(); }

// Only notes the request, since resetting the bodies in mid-step would pull them from under it.
void TuningRun::restart() { pending_ = true; }

void TuningRun::afterStep() {
  if (!pending_) return;
  pending_ = false;
  ++restarts_;
  // Added before the clock goes back to zero below.
  simulated_ += static_cast<double>(SimData::simTime);
  world_.start();
  SimData::simTime = SimData::raceTime = 0.0f;
  racer_.restart();
}

void TuningRun::end(int status) {
  simulated_ += static_cast<double>(SimData::simTime);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count();
  std::fprintf(stderr, "racesim: the tuning driver ended after %d laps, %.1f s simulated in %.3f s (%.0fx real time)\n",
               restarts_ + 1, simulated_, wall, wall > 0.0 ? simulated_ / wall : 0.0);
  TuningRace::end(status);
}

}  // namespace racesim
