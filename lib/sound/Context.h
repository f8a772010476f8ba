// A sound situation (a race, a menu): its listeners, effect sources and music
// channels, their common volume and the reverberation effect. One context is
// current; a pause screen pushes its own and pops back to the one before.
#pragma once

#include <cstdint>

#include "lib/util/Containers.h"

namespace Sound {

class Listener;
class Source;
class BGMChannel;

class Context {
 public:
  Context() = default;
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  void addListener(Listener* listener);
  void addSource(Source* source);
  void addChannel(BGMChannel* channel);

  // Stops what the current context plays, then this one becomes current.
  void makeCurrent();
  // Stacks the current context (muting it) and makes this one current.
  void push();
  // Takes the newest stacked context off the stack and makes it current; with
  // `resume` its paused sources play on.
  static void pop(int32_t resume);

  void stopAll();
  // Resumes every paused source.
  void resumeAll();
  // Marks every playing source paused and pauses all voices.
  void mute();
  // Once per frame for the current context: sources, then the effect's fade.
  void update(float dt);
  // Type 0 fades the effect out (the targets go to 0).
  void setFade(int32_t type, int32_t depthLeft, int32_t depthRight, int32_t delay, int32_t feedback);
  void sendState();

  // Direct calls: wait for the driver, choose mono output.
  static int32_t sync();
  static int32_t setMono(int32_t on);

  float masterVolume = 1.0f;  // effect sources multiply their volume by it
  float secondVolume = 1.0f;
  rt::list<Listener*> listeners;
  rt::list<Source*> sources;
  rt::list<BGMChannel*> channels;
  int32_t effectType = 0;
  int32_t targetDepthLeft = 0;
  int32_t targetDepthRight = 0;
  int32_t delay = 0;
  int32_t feedback = 0;
  int32_t depthLeft = 0;
  int32_t depthRight = 0;
};

}  // namespace Sound
