// Sounds played whenever something touches a named scene trigger (a bell at
// a gate, a cheer at a grandstand), from the script object
// "SoundTriggerManager":
//
//   SoundTriggerManager SoundTriggerManager;
//   // trigger pattern ("@*" is added), sound, volume, pitch, priority
//   SoundTriggerManager.triggers = {{"bellZone", "bell.wav", 0.8, 1.0, 2}};
//
// Each record has its own 3D source, which is never moved: it sounds from the
// world origin, so only listeners within the sound system's audible range of
// the origin hear it.
#pragma once

#include <cstdint>

#include "lib/config/ConfigObject.h"
#include "lib/config/ValueConverter.h"
#include "lib/util/Containers.h"

namespace Sound {
class Context;
class Source;
}  // namespace Sound

struct SoundTrigger {
  rt::string triggerName;
  rt::string soundName;
  float volume = 1.0f;
  float pitch = 1.0f;
  int priority = 0;
  Sound::Source* source = nullptr;

  void createSource(Sound::Context* context);
  // The callback on every matching trigger.
  static void onTriggered(int mode, void* record);
};

using SoundTriggerList = rt::vector<SoundTrigger>;

// The elements that are arrays of two or more values, in order.
template <> int ValueConverter<SoundTriggerList>::convertValue(Value*, void*);

class SoundTriggerManager : public ConfigObject {
 public:
  ~SoundTriggerManager() override;
  Class* getClass() override { return describe(); }
  static Class* describe();

  // Configured from the script object "SoundTriggerManager"; the sources
  // made in the context and the triggers bound. Once, after the scene is
  // loaded; a manager that goes before its scene takes its callbacks off the
  // triggers.
  static void load(SoundTriggerManager& manager, Sound::Context* context);

  SoundTriggerList triggers;
};
