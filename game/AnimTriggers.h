// The track's set pieces, from the scripts: the class "AnimTriggers" lists
// trigger groups and what each does when a car drives into it, and the
// sounds the groups play.
//
//   AnimTriggers.animTriggers = {
//     // pattern, hide names, animations {n, target, type, align, offset},
//     // hide delay, start hidden
//     {"gate??", "gateIntact??", {{0, "gatePiece??*", "TM"}}, 2.0, 1},
//   };
//   AnimTriggers.sounds = {{"gate*", "crash.wav", 0, 1.0, 1.0}};
//
// Trigger names are "<group>@<suffix>"; the trailing "?" of a pattern stand
// for the end of the group's name in its hide and target names, so one
// definition serves gate01, gate02 ... `setup` resolves the lists once
// against the loaded scene; `resetAll` puts every piece back.
#pragma once

#include <cstdint>

#include "game/AnimTrigger.h"
#include "lib/config/ConfigObject.h"
#include "lib/config/ValueConverter.h"
#include "lib/math/Angle.h"
#include "lib/util/Containers.h"

class FastMatcher;
namespace Sound {
class Context;
class Source;
}  // namespace Sound

// One animation of a trigger definition: {number, target, type, align, offset}.
struct AnimDef {
  float number = 0.0f;
  rt::string targetName;
  // "TM" and "movable" animate movables; anything else does nothing.
  rt::string type;
  bool alignToCar = false;
  // Radians (written in degrees).
  float angleOffset = 0.0f;

  bool animatesMovables() const { return type == "TM" || type == "movable"; }
};

// One element of animTriggers: {pattern, hide names, animations, hide delay,
// start hidden}.
struct AnimTriggerDef {
  rt::string namePattern;
  rt::vector<rt::string> hideNames;
  rt::vector<AnimDef> animations;
  float hideDelay = -1.0f;
  bool startHidden = true;
};

// One element of sounds: {trigger pattern, sound, environment, volume, pitch}.
struct AnimSoundDef {
  rt::string triggerPattern;
  rt::string soundName;
  bool environment = false;
  float volume = 1.0f;
  float pitch = 1.0f;
  // Made by setup; lives for the run.
  Sound::Source* source = nullptr;
};

using AnimTriggerDefList = rt::vector<AnimTriggerDef>;
using AnimSoundDefList = rt::vector<AnimSoundDef>;

// One entry per element; an element that is not an array of three or more
// values keeps the defaults.
template <> int ValueConverter<AnimTriggerDefList>::convertValue(Value*, void*);
// The elements that are arrays of three or more values, in order.
template <> int ValueConverter<AnimSoundDefList>::convertValue(Value*, void*);

class AnimTriggers : public ConfigObject {
 public:
  Class* getClass() override { return describe(); }
  static Class* describe();

  // Builds every group from the class's script values: the groups' triggers
  // bound, their scenery and targets in their start state, the sounds made
  // in the context with the hit or the environment priority.
  static void setup(Sound::Context* context, int hitPriority, int environmentPriority);
  // Every group back to its start state (a pending hide timer is the
  // restart's to clear).
  static void resetAll();
  // Binds one definition to one group.
  static void applyDef(AnimTrigger& group, const AnimTriggerDef& def, int suffixLength, const AnimSoundDefList& sounds,
                       FastMatcher& statics, FastMatcher& movables);

  // The group of a trigger name: the name up to its last "@" (all of it
  // without one).
  static rt::string groupName(const char* triggerName);
  // The count of trailing "?" of a pattern.
  static int suffixLength(const rt::string& pattern);
  // The name with its last suffix.size() characters replaced by the suffix;
  // a name shorter than that stays as it is (false).
  static bool substituteSuffix(rt::string& name, const rt::string& suffix);

  // Every group, in creation order.
  static rt::vector<AnimTrigger*>& all();
  // The object setup configured; null before.
  static AnimTriggers* current();
  // The groups, the object and the sounds freed, the groups' listeners
  // taken off the triggers still loaded (a race world that ends before its
  // scene, tests).
  static void clearAll();

  // Half-width of the random turn of car-aligned pieces.
  static inline Math::Angle maxRotationVariance = Math::Angle::fromDegrees(15.0f);

  AnimTriggerDefList animTriggers;
  AnimSoundDefList sounds;
};
