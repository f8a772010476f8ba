// An invisible volume of collision triangles that reports when a body touches
// it. Cells list triggers among their collision geometry, so the world's
// queries reach them; a query that fires triggers runs the attached functions
// when it hits one. Users bind triggers by name ("<base>@*") once at set-up.
#pragma once

#include <cstdint>

#include "lib/Lumo/Array.h"
#include "lib/Lumo/CollisionGeometry.h"
#include "lib/Lumo/Registered.h"

namespace Sceno {

class Movable;

class Trigger : public Registered<Trigger, CollisionGeometry> {
 public:
  static constexpr const char* qzName = "Sceno::Trigger";

  using Callback = void (*)(int userValue, void* data);
  using Listener = void (*)(int userValue, void* data, Movable* body);
  using SecondListener = void (*)(int userValue, void* data, GroupCollisionData& query, Trigger* trigger);

  Qz::FieldList fields();

  // Each appends the function and its data and sets userValue (one per
  // trigger: the last add wins).
  void addCallback(Callback f, int value, void* data);
  void addListener(Listener f, int value, void* data);
  void addSecondListener(SecondListener f, int value, void* data);
  void setIgnoreCollision(bool on) { ignoreCollision = on; }
  bool getIgnoreCollision() const { return ignoreCollision; }
  int getUserValue() const { return userValue; }
  static int32_t getLastHitCount() { return lastHitCount; }

  // Counts the hits of the mesh (a trigger that ignores collision does not
  // block the rays) and, when there are some and the query fires triggers,
  // runs the callbacks, then the listeners, then the second listeners, each
  // list from the last added to the first.
  void collide(GroupCollisionData& query, bool countOnly) override;

  // The hits of the latest trigger test anywhere.
  static inline int32_t lastHitCount = 0;

  bool ignoreCollision = false;
  Array<Callback> callbacks;
  Array<Listener> listeners;
  Array<SecondListener> secondListeners;
  int32_t userValue = -1;
  Array<void*> callbackData;
  Array<void*> listenerData;
  Array<void*> secondListenerData;
};

}  // namespace Sceno
