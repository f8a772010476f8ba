// One point where a movable body touches the world or another body during a
// physics step, and the passes of the step that find and answer contacts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/MovableBody.h"
#include "lib/math/Vector3.h"

namespace Sceno {
class Movable;
}

struct Contact {
  // The body pushed along the normal; never null.
  MovableBody* bodyA = nullptr;
  // Null for a contact with the world.
  MovableBody* bodyB = nullptr;
  Sceno::Movable* movableA = nullptr;
  // bodyB's scene node for a body contact, else the owner word of the hit.
  uint32_t hitObject = 0;
  Math::Vector3 point;
  // From bodyB (or the world) towards bodyA, unit length.
  Math::Vector3 normal;
  Math::Vector3 impulseA, impulseB;
  Math::Vector3 frictionA, frictionB;
  Math::Vector3 relativeVelocity;
  float depth = 0.0f;
  float normalSpeed = 0.0f;
  // World contacts merged into this one.
  float weight = 1.0f;

  static Contact world(MovableBody* body, uint32_t hitObject, const Math::Vector3& point,
                       const Math::Vector3& normal);
  static Contact pair(MovableBody* a, MovableBody* b, const Math::Vector3& point, const Math::Vector3& normal,
                      float depth);
};

namespace Contacts {

// The speed below which a slow body's rise out of flat ground is limited.
constexpr float kSlowGroundSpeed = 4.4444447f;
// The speed below which a body sunk into an animated obstacle is moved out
// at most kAnimatedDepthLimit per step.
constexpr float kSlowObstacleSpeed = 10.0f;
constexpr float kAnimatedDepthLimit = 0.25f;
constexpr float kFrictionSpeedLimit = 50.0f;
constexpr float kBlockingCosine = 0.8f;

// The pair's contact, when the boxes overlap and one of them is awake:
// (A, B) by animation, then mass, then serial (never by address).
bool findPairContact(MovableBody* p, MovableBody* q, Contact& contact);
// The order of a pair: A is pushed along the normal.
void orderPair(MovableBody*& a, MovableBody*& b);
// Breaks the families with fragments that the contacts touch; a contact that
// broke one is removed, the fragments' contacts are appended.
void breakFragments(ContactList& contacts);
// Relative velocity, impulses and friction of one contact.
void computeResponse(Contact& contact);
// Separation and impulses of contact i, with the blocking rule over the list.
void applyResponse(ContactList& contacts, std::size_t i);
void applyFriction(const Contact& contact);
// A world contact's normal: nearly up becomes up; pointing well down, the
// direction from the point to the body.
Math::Vector3 snapWorldNormal(const Contact& contact);

}  // namespace Contacts
