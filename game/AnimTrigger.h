// One group of scene triggers of the track's set pieces ("gate01@a",
// "gate01@b" make the group "gate01"): touched, it starts the keyed
// animations of its targets, hides the intact scenery, turns the pieces to
// the car's direction of travel and plays its sound at the car. Groups are
// made by AnimTriggers::setup and live for the run.
#pragma once

#include <cstdint>

#include "lib/math/Vector3.h"
#include "lib/util/Containers.h"

namespace Sceno {
class Interpolator;
class Movable;
class Static;
class Trigger;
}  // namespace Sceno
namespace Sound {
class Source;
}

// One animated movable of a group.
struct AnimTarget {
  Sceno::Movable* movable = nullptr;
  // Every movable interpolator whose target is the movable or one of its
  // descendants.
  rt::vector<Sceno::Interpolator*> interpolators;
  bool alignToCar = false;
  float angleOffset = 0.0f;
  // The local heading and position at set-up (with alignToCar only).
  float savedYaw = 0.0f;
  Math::Vector3 savedPosition;
};

class AnimTrigger {
 public:
  explicit AnimTrigger(const char* groupName) : name(groupName) {}

  // Appends the trigger unless it is there already.
  void addTrigger(Sceno::Trigger* trigger);
  // The movable's hidden bit set to `hidden`, enabled when not hidden; its
  // interpolators stopped (with notification) into the target; then its
  // children, which always start shown.
  void collectTargets(AnimTarget& target, Sceno::Movable* movable, bool hidden);
  // Back to the state of set-up: idle, the scenery shown, the targets at the
  // start of their animations.
  void reset();
  // The pieces hidden (their enabled flags unchanged).
  void hideTargets();

  // The listener on every trigger of the group.
  static void onTriggered(int mode, void* group, Sceno::Movable* toucher);
  // What a touch did: the busy count when it was ignored, else 0, or 1 when
  // the sound played at a car.
  int fire(Sceno::Movable* toucher);
  // The completion callback of every started interpolator.
  static int onAnimationDone(Sceno::Interpolator* interpolator, void* group);
  static int32_t onHideTimer(void* group);

  rt::string name;
  rt::vector<Sceno::Trigger*> triggers;
  rt::vector<Sceno::Static*> hideStatics;
  rt::vector<Sceno::Movable*> hideMovables;
  rt::vector<AnimTarget> targets;
  bool startHidden = true;
  float hideDelay = -1.0f;
  Sound::Source* sound = nullptr;
  // Interpolators still running; 1 while spent after the hide timer.
  int busy = 0;
};
