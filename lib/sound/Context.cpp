/*
 * Groups sources, music channels and listeners and switches between such groups. makeCurrent()
 * replaces the current context, while push() and pop() keep the earlier one on a shared stack.
 * update() moves the reverberation depths step by step toward the targets set by setFade() and
 * sends the state after each move. The lists hold plain pointers and delete nothing, so added
 * objects must outlive their use here.
 */
#include "lib/sound/Context.h"

#include "lib/sound/BGMChannel.h"
#include "lib/sound/Listener.h"
#include "lib/sound/Sound.h"
#include "lib/sound/Source.h"

namespace Sound {
namespace {

// Moves `depth` toward `target` by at most `step`; true when it moved.
bool approach(int32_t& depth, int32_t target, int32_t step) {
  if (depth == target) return false;
  // The difference is taken in 64 bits so that distant values cannot overflow. With depth 0,
  // target 1000 and step 546, the depth goes to 546, then 1000, then the result is false.
  int64_t d = int64_t(target) - depth;
  if (d > step) d = step;
  if (d < -int64_t(step)) d = -int64_t(step);
  depth = int32_t(depth + d);
  return d != 0;
}

}  // namespace

void Context::addListener(Listener* listener) {
  listener->context = this;
  listeners.push_back(listener);
}

void Context::addSource(Source* source) {
  source->setContext(this);
  sources.push_back(source);
}

void Context::addChannel(BGMChannel* channel) {
  channel->setContext(this);
  channels.push_back(channel);
}

void Context::makeCurrent() {
  if (Context* current = currentContext()) current->stopAll();
  setCurrentContext(this);
}

void Context::push() {
  Context* current = currentContext();
  // A null current context is stacked too, so each pop() matches its push().
  contextStack().push_front(current);
  if (current) current->mute();
  depthLeft = depthRight = 0;
  setCurrentContext(this);
  sendState();
}

void Context::pop(int32_t resume) {
  rt::list<Context*>& stack = contextStack();
  if (stack.empty()) return;
  Context* context = stack.front();
  stack.pop_front();
  setCurrentContext(context);
  if (!context) return;
  if (resume) context->resumeAll();
  // Starting from zero depth makes update() fade the restored effect in again.
  context->depthLeft = context->depthRight = 0;
  context->sendState();
}

void Context::stopAll() {
  for (Source* s : sources) s->stop();
  for (BGMChannel* c : channels) c->stop();
}

void Context::resumeAll() {
  for (Source* s : sources) s->resume();
}

void Context::mute() {
  for (Source* s : sources) s->markPaused();
  command(CMD_PAUSE_ALL);
}

void Context::update(float dt) {
  float factor = effectsVolume();
  for (Source* s : sources)
    if (s->changed() || s->lastEffectsVolume() != factor) s->update(dt);
  int32_t step = static_cast<int32_t>(dt * 32768.0f);
  if (step < 0) step = 0;
  bool left = approach(depthLeft, targetDepthLeft, step);
  bool right = approach(depthRight, targetDepthRight, step);
  if (!left && !right) return;
  // The type is dropped only once both depths are 0; clearing it earlier would cut the fade short.
  if (depthLeft == 0 && depthRight == 0 && effectType != 0) {
    effectType = 0;
    delay = 0;
    feedback = 0;
  }
  sendState();
}

void Context::setFade(int32_t type, int32_t left, int32_t right, int32_t delayValue, int32_t feedbackValue) {
  if (type != 0) {
    effectType = type;
    targetDepthLeft = left;
    targetDepthRight = right;
    delay = delayValue;
    feedback = feedbackValue;
  } else {
    // effectType stays as it is, so the old effect remains on while update() lowers its depth.
    targetDepthLeft = 0;
    targetDepthRight = 0;
  }
  sendState();
}

void Context::sendState() { command(CMD_EFFECT, effectType, depthLeft, depthRight, delay, feedback); }

int32_t Context::sync() { return directCall(CALL_SYNC); }

int32_t Context::setMono(int32_t on) { return directCallWith(CALL_MONO, on ? 1 : 0); }

}  // namespace Sound
