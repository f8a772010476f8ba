// The frame's shared counters and clocks: one global record, read by every part
// of the program that stamps per-frame or per-pass work or needs the display
// standard, without a reference to the viewer framework.
//
// The viewer framework's timing step advances `frameCounter`, `frameTime` and
// `time` once per frame, then `passCounter` before each drawing pass. A cache
// whose stamp equals the current counter has done its work in this frame (or
// pass).
//
// Names across the libraries: the record has no view id. The car code that
// compares a texture's view with "the current view" keeps that number itself.
#pragma once

#include <cstdint>

struct FrameGlobals {
  // Non-zero for a PAL display; set by the main program before anything is drawn.
  int32_t palMode = 0;
  int32_t frameCounter = 0;
  int32_t passCounter = 0;
  // Read by the scene graph when it picks a movable's light group.
  int32_t lightContext = 0;
  // Seconds of the last frame, clamped by `clampFrameTime`.
  float frameTime = 0.0f;
  // Seconds accumulated from the frame times.
  float time = 0.0f;

  // A measured frame duration as the frame clock counts it: below 1/120 s it
  // is 1/120 s, above one second it is 1/60 s.
  static float clampFrameTime(float seconds);
  // One frame of the timing step: the counter, the clamped frame time and
  // the accumulated time.
  void advanceFrame(float measuredSeconds);
};

extern FrameGlobals frameGlobals;
