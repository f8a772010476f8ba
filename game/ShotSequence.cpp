/*
 * Cuts a line into consecutive camera shots and, for a given distance, lets the first shot that
 * covers it place the camera. init must run before evaluate, because it derives where each shot
 * ends from the start of the next. The index of the last shot used is kept between evaluations, so
 * that a cut can be reported.
 */
#include "game/ShotSequence.h"

#include <algorithm>
#include <cstddef>

#include "lib/config/Class.h"
#include "lib/config/ExternalFunction.h"
#include "lib/config/ScriptObjectList.h"
#include "lib/config/Value.h"
#include "lib/config/Variable.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&ShotSequence::describe>();

// shot(name), in the scope of the sequence's script object.
Value* addShot(Scope* sequence, int32_t n, Value** arguments) {
  ArrayValue* shots = nullptr;
  if (Value* error = scriptObjectList(sequence, "addShot", "shots", n, shots)) return error;
  // One element that refers to no script object fails the call before anything is appended.
  for (int32_t i = 0; i < shots->Size(); ++i)
    if (!referencedScriptObject(shots->Get(i))) return new ErrorValue("shots element %d illegal", static_cast<int>(i));
  return appendNewScriptObject(shots, Shot::describe(), arguments[0]->ToString());
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* ShotSequence::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("ShotSequence");
  cls->add(new InstanceVariable(SymbolName("shots"), offsetof(ShotSequence, shots),
                                ValueConverter<ShotList>::instance(), nullValue()))
      ->add(new ExternalFunction(SymbolName("shot"), addShot));
  return cls;
}
#pragma GCC diagnostic pop

template <>
int ValueConverter<ShotList>::convertValue(Value* value, void* field) {
  appendConfigured<Shot>(value, *static_cast<ShotList*>(field));
  return 1;
}

rt::vector<ShotSequence::NamedShot>& ShotSequence::shotList() {
  static rt::vector<NamedShot> list;
  return list;
}

void ShotSequence::init(const char* sequenceName, bool reverse, float lineLength) {
  configure(sequenceName);
  for (std::size_t i = 0; i < shots.size(); ++i) {
    // Starts of 0, 300 and 800 give ends of 300, 800 and 1e10.
    shots[i]->endDistance = i + 1 < shots.size() ? shots[i + 1]->startDistance : Shot::kLastEnd;
    shotList().push_back({shots[i]->getName(), shots[i]});
  }
  if (!reverse) return;
  for (Shot* shot : shots) {
    // On a line of 1000, [300, 800] becomes 700 and 200 here, and reverse() swaps them to [200,
    // 700]. An end of 1e10 becomes a start of about -1e10.
    shot->startDistance = lineLength - shot->startDistance;
    shot->endDistance = lineLength - shot->endDistance;
    shot->reverse();
  }
  std::reverse(shots.begin(), shots.end());
}

int ShotSequence::evaluate(OrbitCamera& camera, MovableBody* followed, MovableBody* second, int* changed, float x) {
  for (std::size_t i = 0; i < shots.size(); ++i) {
    // Both ends belong to a shot, so at a shared boundary the earlier one in the list wins.
    if (!shots[i]->evaluate(camera, followed, second, false, x)) continue;
    const auto index = static_cast<int32_t>(i);
    // Set but not cleared here: the caller zeroes it beforehand.
    if (index != current && changed) *changed = 1;
    current = index;
    return 1;
  }
  current = 0;
  return 0;
}

Shot* ShotSequence::currentShot() const {
  if (current < 0 || static_cast<std::size_t>(current) >= shots.size()) return nullptr;
  return shots[static_cast<std::size_t>(current)];
}
