// What the physics manager (Physics.h) gives the race world: the sound
// context and priorities handed to the animation triggers, and the race
// world's part of the full reset, which tools without a manager call too.
#pragma once

#include <cstdint>

namespace Sound {
class Context;
}

namespace PhysicsManager {

// The car configuration's class-wide keys "hitSoundsPriority" and
// "environmentSoundsPriority" (CarConfig binds them here): the priorities the
// game passes to the animation triggers.
struct SoundPriorities {
  int32_t hitSoundsPriority = 0;
  int32_t environmentSoundsPriority = 0;
};
SoundPriorities& soundPriorities();

// The sound context the triggers play through (Physics::initSound sets its
// own); null until one is set.
Sound::Context* soundContext();
void setSoundContext(Sound::Context* context);

// Called right after the collision system's full reset (the animation
// triggers' resetAll, once they exist).
using ResetHook = void (*)();
void setAfterResetHook(ResetHook hook);

// The race world's full reset (mode 2): the collision system's reset, then
// the hook. Physics::reset(2) calls it after restarting the clock.
void fullReset();

}  // namespace PhysicsManager
