/*
 * Counts frames and advances the shared clock by a clamped frame duration.
 */
#include "lib/Lumo/FrameGlobals.h"

FrameGlobals frameGlobals;

float FrameGlobals::clampFrameTime(float seconds) {
  if (seconds > 1.0f) return 1.0f / 60.0f;
  if (seconds < 1.0f / 120.0f) return 1.0f / 120.0f;
  return seconds;
}

void FrameGlobals::advanceFrame(float measuredSeconds) {
  // Unsigned addition avoids signed overflow when the counter wraps.
  frameCounter = static_cast<int32_t>(static_cast<uint32_t>(frameCounter) + 1);
  frameTime = clampFrameTime(measuredSeconds);
  time += frameTime;
}
