// Where a sound is heard from: a camera's position, its side vector (a unit
// vector across the view) and velocity. It takes part while both flags are set.
#pragma once

#include <cstdint>

namespace Sound {

class Context;

class Listener {
 public:
  explicit Listener(int32_t enabled) : enabled(enabled) {}

  // Any vector type with x, y and z.
  template <class V>
  void setPosition(const V& v) {
    set(position, v.x, v.y, v.z);
  }
  template <class V>
  void setSide(const V& v) {
    set(side, v.x, v.y, v.z);
  }
  template <class V>
  void setVelocity(const V& v) {
    set(velocity, v.x, v.y, v.z);
  }
  void setPosition(float x, float y, float z) { set(position, x, y, z); }
  void setSide(float x, float y, float z) { set(side, x, y, z); }
  void setVelocity(float x, float y, float z) { set(velocity, x, y, z); }

  bool audible() const { return enabled && active; }

  Context* context = nullptr;
  int32_t enabled;
  int32_t active = 0;
  float position[3] = {0.0f, 0.0f, 0.0f};
  float side[3] = {0.0f, 0.0f, 0.0f};
  float velocity[3] = {0.0f, 0.0f, 0.0f};

 private:
  static void set(float* to, float x, float y, float z) {
    to[0] = x;
    to[1] = y;
    to[2] = z;
  }
};

}  // namespace Sound
