// One-shot (and periodic) callbacks on the game clock, which the game advances
// once per frame.
#pragma once

#include <cstdint>

class TimerEvent {
 public:
  using Callback = int32_t (*)(void* argument);
  static constexpr int kSlots = 128;

  // Schedules callback(argument) after delay seconds and returns the due time;
  // when every slot is taken nothing is scheduled and the current clock is returned.
  static float addOneTime(Callback callback, void* argument, float delay);
  static void update(float dt);
  static void clearAll();
  static float clock();

 private:
  struct Slot {
    int32_t active;
    float due;
    Callback callback;
    void* argument;
    int32_t oneTime;
    float period;
  };
  static Slot* slots();
  static float clock_;
};
