#include "game/PadDriver.h"

#include <cmath>
#include <cstdlib>

#include "console/ee/LaunchOptions.h"
#include "console/input/HostInput.h"
#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/CarDriverLink.h"
#include "game/DRAV.h"
#include "game/Physics.h"
#include "lib/driving/Driver.h"
#include "lib/input/PSXPad.h"
#include "lib/util/ErrorStream.h"

using hostinput::PadInput;

// The car as the recording driver sees it: a reset it asks for becomes a
// press of the pad's reset button, as a player would ask.
class PadDriverLink : public CarDriverLink {
 public:
  PadDriverLink(Car& car, bool& resetWanted) : CarDriverLink(car), resetWanted_(resetWanted) {}
  void resetCar(int) override { resetWanted_ = true; }

 private:
  bool& resetWanted_;
};

namespace {

// The byte in [0, 255] whose reading by `read` comes nearest to `value`;
// of equals, the one nearest `rest` (the stick's middle, a released
// trigger).
template <typename Read>
uint8_t nearestByte(float value, int rest, Read read) {
  int best = 0;
  float bestError = INFINITY;
  for (int b = 0; b < 256; ++b) {
    const float e = std::fabs(read(uint8_t(b)) - value);
    if (e < bestError || (e == bestError && std::abs(b - rest) < std::abs(best - rest))) {
      best = b;
      bestError = e;
    }
  }
  return uint8_t(best);
}

bool everyCarIn(const Physics& physics) {
  for (const Car* car : physics.cars)
    if (!car->config->enableGhost && !car->finished) return false;
  return true;
}

void setPressure(PadInput& pad, int button, uint8_t level) {
  pad.pressure[button] = level;
  if (level > 0)
    pad.buttons = uint16_t(pad.buttons | 1u << button);
  else
    pad.buttons = uint16_t(pad.buttons & ~(1u << button));
}

void press(PadInput& pad, int button) { setPressure(pad, button, 255); }

PadInput restingPad() {
  PadInput pad;
  pad.present = true;
  return pad;
}

// A guard that puts the drivers' shared generator back where it stood.
class SeedKept {
 public:
  SeedKept() : state_(driverSeedState()) {}
  ~SeedKept() { restoreDriverSeedState(state_); }

 private:
  uint64_t state_;
};

}  // namespace

bool PadDriver::wanted() { return ee::launchFlag("pad-driver"); }

PadDriver::PadDriver(Car& car, int port) : car_(car), port_(port), driven_(restingPad()) {
  link_ = new PadDriverLink(car, resetWanted_);
  {
    const SeedKept kept;
    driver_ = new Driver(car.carSim, link_);
    driver_->calibrationFileName = car.config->calibrationFileName;
    driver_->init();
  }
  hostinput::setPadFeed(port_, &PadDriver::feed, this);
  LOG_MESSAGE(LOG_INFO0, "Car " << car.config->getName().c_str() << ": driven by a computer driver through pad "
                                << port_);
}

PadDriver::~PadDriver() {
  hostinput::setPadFeed(port_, nullptr, nullptr);
  delete driver_;
  delete link_;
}

void PadDriver::reset(int mode) {
  const SeedKept kept;
  driver_->reset(mode);
  driven_ = restingPad();
}

void PadDriver::step(float dt) {
  CarControls controls;
  {
    const SeedKept kept;
    link_->gatherOthers();
    driver_->step(controls, dt);
  }
  driven_ = padFor(controls);
}

PadInput PadDriver::padFor(const CarControls& controls) {
  PadInput pad = restingPad();
  // The steering is positive to the left, where the stick reads negative.
  pad.stick[hostinput::kLeftX] = nearestByte(-controls.steering, 128, [](uint8_t b) { return PSXPad::stickReading(b); });
  float throttle = controls.throttle, brake = controls.brake;
  if (controls.reverse) {
    brake = std::fmax(brake, throttle);
    throttle = 0.0f;
  }
  const auto curve = [](uint8_t b) { return PSXPad::pressure(b); };
  setPressure(pad, hostinput::kR2, nearestByte(throttle, 0, curve));
  setPressure(pad, hostinput::kL2, nearestByte(brake, 0, curve));
  if (controls.handbrake) press(pad, hostinput::kCircle);
  return pad;
}

void PadDriver::feed(void* user, uint64_t frame, PadInput& pad) { static_cast<PadDriver*>(user)->feed(frame, pad); }

void PadDriver::feed(uint64_t frame, PadInput& pad) {
  if (car_.isHuman && car_.replayMode != 1 && stage_ == kRacing) {
    pad = driven_;
    if (resetWanted_) {
      press(pad, hostinput::kSelect);
      resetWanted_ = false;
    }
    return;
  }
  pad = restingPad();
  afterRace(frame, pad);
}

void PadDriver::afterRace(uint64_t frame, PadInput& pad) {
  const DRAV* game = DRAV::current();
  if (!game) return;
  const auto at = [&](uint64_t offset, int button) {
    if (frame >= stageFrom_ + offset && frame < stageFrom_ + offset + kPressLength) press(pad, button);
  };
  switch (stage_) {
    case kRacing:
      if (game->raceState == DRAV::STANDINGS && game->physics && everyCarIn(*game->physics)) {
        stage_ = kResults;
        stageFrom_ = frame;
      }
      break;
    case kResults:
      at(kResultsShown, hostinput::kCross);
      if (car_.replayMode == 1) {
        stage_ = kReplay;
        stageFrom_ = frame;
      }
      break;
    case kReplay:
      at(kReplayWatched, hostinput::kStart);
      if (frame >= stageFrom_ + kReplayWatched + kPressLength) {
        stage_ = kMenu;
        stageFrom_ = frame;
      }
      break;
    case kMenu:
      // From the first entry up to the last, the exit; into it, where the
      // no is highlighted; up to the yes, and take it.
      at(30, hostinput::kUp);
      at(60, hostinput::kCross);
      at(90, hostinput::kUp);
      at(120, hostinput::kCross);
      if (frame >= stageFrom_ + 120 + kPressLength) stage_ = kDone;
      break;
    case kDone:
      break;
  }
}
