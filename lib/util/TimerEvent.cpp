/*
 * Keeps scheduled callbacks in a fixed table of 128 slots and compares their due times with a
 * clock that only update advances.
 */
#include "lib/util/TimerEvent.h"

float TimerEvent::clock_ = 0.0f;

TimerEvent::Slot* TimerEvent::slots() {
  static Slot* table = new Slot[kSlots]();
  return table;
}

float TimerEvent::addOneTime(Callback callback, void* argument, float delay) {
  Slot* table = slots();
  for (int i = 0; i < kSlots; ++i) {
    Slot& s = table[i];
    if (s.active) continue;
    s.callback = callback;
    s.argument = argument;
    s.oneTime = 1;
    s.period = 0.0f;
    s.due = clock_ + delay;
    s.active = 1;
    return s.due;
  }
  return clock_;
}

void TimerEvent::update(float dt) {
  clock_ = clock_ + dt;
  Slot* table = slots();
  for (int i = 0; i < kSlots; ++i) {
    Slot& s = table[i];
    // The comparison is strict: with a delay of 0 the callback waits for the next update that
    // moves the clock on.
    if (!s.active || !(clock_ > s.due)) continue;
    int32_t again = s.callback(s.argument);
    if (s.oneTime)
      s.active = 0;
    else if (again)
      s.due = s.due + s.period;
    else
      s.active = 0;
  }
}

void TimerEvent::clearAll() {
  Slot* table = slots();
  for (int i = 0; i < kSlots; ++i) table[i].active = 0;
}

float TimerEvent::clock() { return clock_; }
