// What the physics manager gives the race world until the game's own exists:
// the sound context and priorities handed to the animation triggers, and the
// full reset.
#pragma once

#include <cstdint>

namespace Sound {
class Context;
}

namespace PhysicsManager {

// The car configuration's class-level keys "hitSoundsPriority" and
// "environmentSoundsPriority": the priorities the game passes to the
// animation triggers.
struct SoundPriorities {
  int32_t hitSoundsPriority = 0;
  int32_t environmentSoundsPriority = 0;
};
SoundPriorities& soundPriorities();

// The sound context the triggers play through; null until one is set.
Sound::Context* soundContext();
void setSoundContext(Sound::Context* context);

// Called right after the collision system's full reset (the animation
// triggers' resetAll, once they exist).
using ResetHook = void (*)();
void setAfterResetHook(ResetHook hook);

// The full race reset (mode 2): the collision system's reset, then the hook.
void fullReset();

}  // namespace PhysicsManager
