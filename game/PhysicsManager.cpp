/*
 * Keeps the program-wide sound context, sound priorities and reset hook.
 */
#include "game/PhysicsManager.h"

#include "game/CollisionSystem.h"

namespace PhysicsManager {

namespace {

Sound::Context* context = nullptr;
ResetHook afterReset = nullptr;

}  // namespace

// Created on the first call, so start-up code in other files can already bind to it.
SoundPriorities& soundPriorities() {
  static SoundPriorities priorities;
  return priorities;
}

Sound::Context* soundContext() { return context; }
void setSoundContext(Sound::Context* c) { context = c; }
void setAfterResetHook(ResetHook hook) { afterReset = hook; }

void fullReset() {
  CollisionSystem::reset(2);
  if (afterReset) afterReset();
}

}  // namespace PhysicsManager
