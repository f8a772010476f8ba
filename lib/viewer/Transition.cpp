/*
 * Arming and timing are separate: start only clears the timing, and the first advance reads the
 * clock, so a delay before the first drawing costs nothing.
 */
#include "lib/viewer/Transition.h"

#include "lib/util/ErrorStream.h"
#include "lib/util/TimeBase.h"

Transition::~Transition() = default;

void Transition::setDuration(float seconds) { duration = seconds; }

int Transition::start() {
  // Not (duration > 0) also catches a NaN.
  if (!(duration > 0.0f)) FATAL_ERROR("%s transition started with duration %g s: it must be positive", kind_, double(duration));
  active = 1;
  startTime = -1.0f;
  timed = false;
  return 1;
}

void Transition::stop() { active = 0; }

int Transition::isActive() { return active; }

float Transition::now() { return static_cast<float>(TimeBase::now()) * TimeBase::kSecondsPerCycle; }

float Transition::advance(bool* first) {
  if (first) *first = !timed;
  if (!timed) {
    startTime = now();
    timed = true;
  }
  float t = (now() - startTime) / duration;
  // With duration 0.5, 0.6 seconds give 1.2: the transition stops, yet this drawing still gets 1.
  if (t > 1.0f) {
    stop();
    t = 1.0f;
  }
  return t;
}
