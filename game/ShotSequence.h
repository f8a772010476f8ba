// A replay camera's sequence of shots along a line, ordered by the distance
// at which each begins; a shot lasts until the next one begins.
//
// Every shot of every initialised sequence is also entered into the
// program's shot list (ShotSequence::shotList) under its name; the shots
// are never deleted.
#pragma once

#include <cstdint>

#include "game/Shot.h"
#include "lib/config/ConfigObject.h"
#include "lib/config/ValueConverter.h"
#include "lib/util/Containers.h"

using ShotList = rt::vector<Shot*>;

class ShotSequence : public ConfigObject {
 public:
  struct NamedShot {
    rt::string name;
    Shot* shot;
  };

  ShotSequence() = default;
  explicit ShotSequence(const char* initialName) : ConfigObject(initialName) {}

  Class* getClass() override { return describe(); }
  // The class "ShotSequence": the key shots (the sequence's shot objects, in
  // increasing startDistance) and the script function shot(name), which
  // makes a new Shot script object of that name, appends it to shots and
  // returns it.
  static Class* describe();

  // Configures from the script object `name`, ends each shot where the next
  // begins (the last at Shot::kLastEnd) and enters the shots into the shot
  // list. Reversed, for a line driven against its distances: each shot
  // [a, b] becomes [L - b, L - a], played backwards, and the order turns.
  void init(const char* name, bool reverse, float lineLength);
  // The first shot that takes distance x places the camera: 1, and *changed
  // set (when given) if that is not the shot of the last evaluation. 0 when
  // none takes it; the current shot is then the first.
  int evaluate(OrbitCamera& camera, MovableBody* followed, MovableBody* second, int* changed, float x);
  // The shot of the last evaluation; null without shots.
  Shot* currentShot() const;

  // Every initialised sequence's shots, in order; duplicate names stay.
  static rt::vector<NamedShot>& shotList();

  ShotList shots;
  int32_t current = 0;
};

// The key shots: a new Shot for each element that refers to a script object,
// configured from it and named after it; other elements are skipped, and a
// value that is no array changes nothing.
template <>
int ValueConverter<ShotList>::convertValue(Value* value, void* field);
