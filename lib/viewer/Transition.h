// Screen transitions: a timed effect drawn over the whole picture at the end
// of a frame, after the text. The viewer runs at most one (its
// `activeTransition`); the frame loop draws it and drops it once it reports
// that it has ended.
//
//   fade.setDuration(0.5f);
//   fade.setColor(Math::Vector3(0, 0, 0));
//   fade.start();
//   viewer.activeTransition = &fade;
//
// A transition times itself from the time base in seconds, from its first
// drawing after `start`; the frame delta plays no part. A transition whose
// duration is not positive is a fatal error at its start: callers give one.
#pragma once

#include <cstdint>

namespace Lumo {
class RenderState;
}

class Transition {
 public:
  explicit Transition(const char* kind) : kind_(kind) {}
  virtual ~Transition();
  Transition(const Transition&) = delete;
  Transition& operator=(const Transition&) = delete;

  virtual void setDuration(float seconds);
  // Starts, or restarts a running transition; the next drawing takes the
  // start time. Always 1.
  virtual int start();
  virtual void stop();
  virtual int isActive();
  // Into the render state's packet of the frame being built.
  virtual void draw(Lumo::RenderState& rs) = 0;
  // At once, through a packet of its own, outside the frame loop.
  virtual void drawDirect() = 0;

  // The class's name, for messages.
  const char* kind() const { return kind_; }

  // The time base in seconds.
  static float now();

  int32_t active = 0;
  // The time base at the first drawing after a start; meaningful only while
  // `timed` is set.
  float startTime = -1.0f;
  float duration = -1.0f;
  float progress = 0.0f;
  // Set by the first drawing after a start.
  bool timed = false;

 protected:
  // The fraction of the duration gone by, cut to 1 (which stops the
  // transition); the first call after a start takes the start time and
  // reports it through `first`.
  float advance(bool* first = nullptr);

 private:
  const char* kind_;
};
