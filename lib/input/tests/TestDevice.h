// A device whose raw record the test writes: `raw` is copied into the port
// state at each update, as a driver would read its hardware.
#pragma once

#include "lib/input/UI.h"

class TestDevice : public UI {
 public:
  explicit TestDevice(int32_t port) { registerDevice(this, classList, port); }
  int32_t connect(int32_t) override {
    ++connects;
    return 1;
  }
  bool isConnected() override { return true; }
  void update(int32_t) override {
    ++updates;
    for (int i = 0; i < PortState::kAxes; ++i) portState_->axes[i] = axes[i];
    for (int i = 0; i < PortState::kButtons; ++i) portState_->buttons[i] = buttons[i];
  }

  float axes[PortState::kAxes] = {};
  int32_t buttons[PortState::kButtons] = {};
  int connects = 0;
  int updates = 0;
  static inline PortState* classList = nullptr;
};
