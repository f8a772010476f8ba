/*
 * Runs attached functions when a collision query hits the trigger's mesh. Each kind of function
 * has two parallel arrays, one for functions and one for data, and collide pairs them by index, so
 * both must grow together.
 */
#include "lib/scene/Trigger.h"

#include "lib/Lumo/TriMesh.h"

namespace Sceno {

Qz::FieldList Trigger::fields() { return {Qz::field("ignoreCollision", &ignoreCollision)}; }

void Trigger::addCallback(Callback f, int value, void* data) {
  callbacks.append(f);
  userValue = value;
  callbackData.append(data);
}

void Trigger::addListener(Listener f, int value, void* data) {
  listeners.append(f);
  userValue = value;
  listenerData.append(data);
}

void Trigger::addSecondListener(SecondListener f, int value, void* data) {
  secondListeners.append(f);
  userValue = value;
  secondListenerData.append(data);
}

void Trigger::collide(GroupCollisionData& query, bool) {
  // Cleared first, so a query turned away below reads as no hits instead of the previous trigger's
  // count.
  lastHitCount = 0;
  // The type filter holds even while the debug switch ignores collision types.
  if (query.maxCollisionType < collisionMeshType) return;
  if (!collisionMesh || !enabled) return;
  // The debug switch overrides the trigger's own setting: with it on, even an ignoring trigger is
  // tested as blocking.
  const bool passThrough = !ignoreCollisionFlags && ignoreCollision;
  lastHitCount = collisionMesh->testCollision(query, tag(), passThrough, true);
  if (lastHitCount <= 0 || !query.notifyTriggers) return;
  for (int i = callbacks.size() - 1; i >= 0; --i) callbacks[i](userValue, callbackData[i]);
  Movable* body = query.getBodyMovable();
  for (int i = listeners.size() - 1; i >= 0; --i) listeners[i](userValue, listenerData[i], body);
  for (int i = secondListeners.size() - 1; i >= 0; --i) secondListeners[i](userValue, secondListenerData[i], query, this);
}

}  // namespace Sceno
