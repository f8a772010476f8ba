// The car's replay: recording the changes of its controls into its event
// stream, and playing them back in a race simulated again from its start.
//
// Within a step the events are written in a fixed order: the resets
// performed in the step (they came before the step's controls were taken),
// the position check on every 600th step, then throttle, brake, handbrake,
// wheel input, steering, reverse and a shift request. Played back, the
// events due by the step are applied in stream order; a failed position
// check, an END or an event that cannot come from a recording finishes the
// car and holds it where it stands. A car stopped by the race's time limit
// goes on recording and playing back (its steering still acts while it
// brakes); only an END, written or read, or a stopped playback ends the
// stream.
#include <cmath>
#include <cstdio>

#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/Replay.h"
#include "lib/carsim/SimData.h"
#include "lib/scene/Movable.h"
#include "lib/util/ErrorStream.h"

using Sceno::Movable;

namespace {

// A position check every so many steps, on the last step of each period.
constexpr int32_t kSyncPeriod = 600;

const char* kindName(int32_t kind) {
  switch (kind) {
    case Replay::STEERING: return "STEERING";
    case Replay::DIRECT_STEERING: return "WHEEL_INPUT";
    case Replay::THROTTLE: return "THROTTLE";
    case Replay::BRAKE: return "BRAKE";
    case Replay::RESET: return "RESET";
    default: return "event";
  }
}

bool within(float v, float low, float high) { return v >= low && v <= high; }

bool isRecordedReset(float mode) { return mode == 0.0f || mode == 1.0f || mode == 3.0f || mode == 4.0f; }

void markTree(Movable* m, bool on) {
  if (!m) return;
  m->setFlag(Geometry::kLodOn, on);
  for (int i = 0; i < m->getChildCount(); ++i) markTree(m->getChild(i), on);
}

}  // namespace

void Car::setReplayMark(bool on) {
  markTree(root ? root : movable, on);
  for (Movable* w : wheels) markTree(w, on);
  markTree(brakelightsOn, on);
  markTree(brakelightsOff, on);
  if (hasAirbrakes)
    for (Movable* a : airbrakes) markTree(a, on);
  markTree(inCarView, on);
}

float Car::syncValue() const {
  const Math::Vector3 p = getPosition();
  return p.x + p.y + p.z;
}

void Car::startRecording() {
  if (!replay) return;
  replay->clear();
  replay->add(0, Replay::START);
  replayMode = 2;
  replayOverflowed = false;
  replayEnded_ = false;
  stepResetCount_ = 0;
  setReplayMark(true);
  inputs = CarControls();
  previousInputs = CarControls();
}

int Car::startReplay() {
  if (!replay) return 1;
  replay->rewind();
  replayMode = 1;
  replayCheckFailedStep = -1;
  replayEnded_ = false;
  stepResetCount_ = 0;
  inputs = CarControls();
  setInCarView(false, false);
  setReplayMark(false);
  reset(2);
  return 0;
}

void Car::manualReset(int mode) {
  reset(mode);
  if (mode == 2 || replayMode != 2) return;
  if (stepResetCount_ < static_cast<int32_t>(sizeof stepResets_ / sizeof stepResets_[0]))
    stepResets_[stepResetCount_++] = mode;
}

void Car::recordEnd() {
  if (replay && replayMode == 2) replay->add(SimData::stepCounter, Replay::END);
}

void Car::recordReplayData() {
  if (!replay || replayEnded_) {
    stepResetCount_ = 0;
    return;
  }
  Replay& r = *replay;
  const int32_t step = SimData::stepCounter;
  if (step < r.getLastWriteStep()) {
    // The clock went back (a reset of the race) without a new recording:
    // what was recorded belongs to another race.
    LOG_MESSAGE(LOG_WARNING, "Car " << config->getName().c_str() << ": the race is back at step " << step
                                    << ", before its recording's last event; the recording starts again");
    r.clear();
    r.add(0, Replay::START);
    previousInputs = CarControls();
  }
  const CarControls& c = inputs;
  const CarControls& was = previousInputs;
  bool kept = true;
  auto put = [&kept](int32_t written) { kept = kept && written != 0; };
  for (int32_t i = 0; i < stepResetCount_; ++i)
    put(r.addValue(step, Replay::RESET, static_cast<float>(stepResets_[i])));
  stepResetCount_ = 0;
  if (step % kSyncPeriod == kSyncPeriod - 1) put(r.addValue(step, Replay::SYNC, syncValue()));
  if (c.throttle != was.throttle) put(r.addValue(step, Replay::THROTTLE, c.throttle));
  if (c.brake != was.brake) put(r.addValue(step, Replay::BRAKE, c.brake));
  if ((c.handbrake != 0) != (was.handbrake != 0))
    put(r.addValue(step, Replay::HANDBRAKE, c.handbrake != 0 ? 1.0f : 0.0f));
  if ((c.wheelInput != 0) != (was.wheelInput != 0))
    put(r.addValue(step, Replay::DIRECT_STEERING, c.wheelInput != 0 ? 1.0f : 0.0f));
  if (c.steering != was.steering) put(r.addValue(step, Replay::STEERING, c.steering));
  if ((c.reverse != 0) != (was.reverse != 0))
    put(r.add(step, c.reverse != 0 ? Replay::REVERSE_ON : Replay::REVERSE_OFF));
  if (c.shift < 0) put(r.add(step, Replay::SHIFT_DOWN));
  if (c.shift > 0) put(r.add(step, Replay::SHIFT_UP));
  previousInputs = inputs;
  if (!kept && !replayOverflowed) {
    replayOverflowed = true;
    LOG_MESSAGE(LOG_WARNING, "Car " << config->getName().c_str() << ": its replay buffer of " << r.getCapacity()
                                    << " bytes (maxReplaySize) is full at step " << step
                                    << "; the replay ends at the last event stored");
  }
}

void Car::stopCorruptReplay(const char* kind, float value, int32_t step) {
  char text[48];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  LOG_MESSAGE(LOG_WARNING, "Car " << config->getName().c_str() << ": its replay's " << kind << " event at step "
                                  << step << " holds " << text << ", which no recording writes; its playback stops");
  replayCheckFailedStep = step;
  handleFinish(false, true);
}

void Car::loadReplayData() {
  if (!replay) return;
  Replay& r = *replay;
  const int32_t now = SimData::stepCounter;
  int32_t at = 0, kind = 0;
  float value = 0.0f;
  while (!replayEnded_ && !r.atEnd()) {
    r.peek(at, kind, value);
    if (at > now) break;
    r.read(at, kind, value);
    switch (kind) {
      case Replay::STEERING:
      case Replay::THROTTLE:
      case Replay::BRAKE:
        if (kind == Replay::STEERING ? !within(value, -1.0f, 1.0f) : !within(value, 0.0f, 1.0f)) {
          stopCorruptReplay(kindName(kind), value, at);
          break;
        }
        (kind == Replay::STEERING ? inputs.steering : kind == Replay::THROTTLE ? inputs.throttle : inputs.brake) =
            value;
        break;
      case Replay::DIRECT_STEERING: inputs.wheelInput = value != 0.0f ? 1 : 0; break;
      case Replay::HANDBRAKE: inputs.handbrake = value != 0.0f ? 1 : 0; break;
      case Replay::REVERSE_OFF: inputs.reverse = 0; break;
      case Replay::REVERSE_ON: inputs.reverse = 1; break;
      case Replay::SHIFT_UP: inputs.shift = 1; break;
      case Replay::SHIFT_DOWN: inputs.shift = -1; break;
      case Replay::RESET:
        if (!isRecordedReset(value)) {
          stopCorruptReplay(kindName(kind), value, at);
          break;
        }
        reset(static_cast<int>(value));
        break;
      case Replay::SYNC:
        if (at == now && value != syncValue()) {
          char text[96];
          std::snprintf(text, sizeof text, "%.9g, recorded %.9g", static_cast<double>(syncValue()),
                        static_cast<double>(value));
          LOG_MESSAGE(LOG_WARNING, "Car " << config->getName().c_str()
                                          << ": its replay leaves the recorded race at step " << now
                                          << " (position check " << text << "); its playback stops there");
          replayCheckFailedStep = now;
          handleFinish(false, true);
        }
        break;
      case Replay::END:
        inputs.throttle = 0.0f;
        inputs.steering = 0.0f;
        inputs.wheelInput = 0;
        inputs.reverse = 0;
        inputs.handbrake = 0;
        inputs.brake = 1.0f;
        handleFinish(false, true);
        break;
      default: break;
    }
  }
}
