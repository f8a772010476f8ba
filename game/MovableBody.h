// Everything in the race world that moves and collides: a scene node that is
// drawn, an optional rigid body that is integrated and an optional step phase
// that decides on which steps the body is tested against the world. Bodies
// without a rigid body are animated obstacles that follow their scene node.
//
// The collision system (CollisionSystem.h) runs the step and calls the
// virtual operations; the broad phase (BroadPhase.cpp) keeps the pairs of
// bodies whose bounding circles overlap in the ground plane; the contacts
// (Contact.h) and the world contacts (WorldContacts.cpp) are made and
// answered through the operations below.
//
// Bodies live in the console's heap, so that their addresses, by which the
// registries and the broad phase order them, are the same in every run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/Lumo/Collision.h"
#include "lib/carsim/RigidBody.h"
#include "lib/math/Matrix4.h"
#include "lib/math/OrientedBox.h"
#include "lib/math/Vector3.h"
#include "lib/util/Containers.h"

class MovableBody;
class SimPhase;
struct Contact;
using ContactList = rt::vector<Contact>;

namespace Sceno {
class Movable;
}

// One end of a body's interval on the X or the Z axis, linked into that
// axis's sorted list.
struct SweepEndpoint {
  MovableBody* owner;
  SweepEndpoint* prev;
  SweepEndpoint* next;
  float value;
  int32_t isMin;
};

struct BodyPair {
  MovableBody* first;
  MovableBody* second;
};

class MovableBody {
 public:
  // The size of the pair table: serials run from 0 to kMaxBodies - 1.
  static constexpr int kMaxBodies = 150;
  static constexpr int kPairTableSize = kMaxBodies * (kMaxBodies - 1) / 2;
  static constexpr float kMaxAngularSpeed = 200.0f;
  static constexpr float kAngularDamping = 0.999f;
  static constexpr float kLinearDamping = 0.995f;

  using CollisionCallback = void (*)(void* owner, void* data, const Contact& contact);
  struct CallbackEntry {
    CollisionCallback callback;
    void* data;
  };

  // Asleep and collidable; takes the next serial. Past kMaxBodies bodies a
  // fatal error.
  MovableBody();
  // Leaves the broad phase and every registry, so that nothing points at a
  // destroyed body.
  virtual ~MovableBody();
  MovableBody(const MovableBody&) = delete;
  MovableBody& operator=(const MovableBody&) = delete;

  static void* operator new(std::size_t size);
  static void operator delete(void* p);

  // Stores the pointers and flags, records the body as the node's owner and,
  // with a rigid body, gives it the box. Registration is the owner's call
  // (CollisionSystem::addBody).
  void init(SimPhase* phase, RigidBody* rigidBody, Sceno::Movable* movable, const Math::OrientedBox& box,
            bool placeAsWorldTransform, bool mergeWorldContacts);

  // The virtual operations, in slot order.
  virtual bool isClutter() const { return false; }
  // Only mode 2, the full race reset, does anything.
  virtual void reset(int mode);
  virtual void processInputs();
  virtual void step();
  virtual void postStep();
  virtual void updateGeometry();
  virtual void collideWithWorld();
  virtual void applyImpulse(const Math::Vector3& impulse, const Math::Vector3& point, const Math::Vector3& normal,
                            bool withBody);
  virtual void applyForce(const Math::Vector3& force, const Math::Vector3& point);
  virtual void setPosition(const Math::Vector3& position);
  virtual void setPose(const Math::Vector3& position, const Math::Matrix4& orientation);
  virtual void setSleeping(bool sleeping);
  virtual MovableBody* asMovableBody() { return this; }

  // The node enabled or not, hidden when not.
  void setEnabled(bool enabled);
  void setCollisionCallback(CollisionCallback callback, void* owner, void* data);
  void callCollisionCallbacks(const Contact& contact) const;

  // Broad phase.
  void updateBroadPhase();
  static void clearBroadPhase();
  static const rt::vector<BodyPair>& getOverlappingPairs();
  // The state byte of the pair of serials (bit 0: overlap on X, bit 1 on Z).
  static uint8_t getPairState(int serialA, int serialB);
  static int pairIndex(int serialA, int serialB);

  // Contacts and response.
  void computeContactResponse(const Math::Vector3& point, const Math::Vector3& normal,
                              const Math::Vector3& relativeVelocity, float normalSpeed, Math::Vector3& impulse,
                              Math::Vector3& friction);
  void separate(const Math::Vector3& point, const Math::Vector3& normal, float amount);
  // The direction separate moves the body for a contact normal.
  static Math::Vector3 separationDirection(const Math::Vector3& normal);
  // How far separate has moved the body this step (cleared by processInputs).
  const Math::Vector3& getSeparated() const { return separated; }
  void breakIntoFragments(MovableBody* hitter, const Math::Vector3& point, const Math::Vector3& normal,
                          ContactList& contacts);

  // World contacts.
  void findWorldContacts(ContactList& contacts);
  void addWorldContactsFromRay(const CollisionData& ray, ContactList& contacts);
  static void addWorldContact(ContactList& contacts, Contact contact);
  static GroupCollisionData& worldRays();
  // The shared group emptied for a body's rays (the world's collision
  // geometry and triggers, the body named for the triggers), with room for
  // `rays` records.
  static GroupCollisionData& beginWorldRays(Sceno::Movable* body, int rays);

  // Position queries: the rigid body's, else the scene node's.
  Math::Vector3 getPosition() const;
  const Math::OrientedBox& getBounds() const;
  Math::Vector3 getVelocity() const;

  bool getCollides() const { return collides != 0; }
  void setCollides(bool on) { collides = on ? 1 : 0; }
  bool getEffectFired() const { return effectFired != 0; }
  void setEffectFired(bool on) { effectFired = on ? 1 : 0; }
  const Math::Vector3& getAuxVector() const { return auxVector; }
  void setAuxVector(const Math::Vector3& v) { auxVector = v; }
  int getSettleSteps() const { return settleSteps; }
  void setSettleSteps(int n) { settleSteps = static_cast<int8_t>(n); }
  int getContactCount() const { return contactCount; }
  int getRestingContactCount() const { return restingContactCount; }
  bool getSleeping() const { return sleeping != 0; }
  SimPhase* getPhase() const { return phase; }
  RigidBody* getRigidBody() const { return rigidBody; }
  Sceno::Movable* getMovable() const { return movable; }
  bool getMergeWorldContacts() const { return mergeWorldContacts != 0; }
  bool hasContacts() const { return contactCount > 0; }
  bool isSettled() const { return contactCount >= 2 && restingContactCount == contactCount; }
  bool hasCollisionCallbacks() const { return !callbacks.empty(); }
  bool isEnabled() const;
  bool isAnimated() const;
  bool familyHasFragments() const;
  bool isFragmentOfSameFamily(const MovableBody* other) const;
  int getSerial() const { return serial; }

  // Serials restart at 0 (tests that build a new race world).
  static void resetSerials();
  static int bodyCount();

 protected:
  SimPhase* phase = nullptr;
  RigidBody* rigidBody = nullptr;
  Sceno::Movable* movable = nullptr;
  Math::Vector3 previousPosition;
  CachedVector velocity;
  Math::Vector3 auxVector;
  float auxValue = 0.0f;
  int8_t contactCount = 0;
  int8_t restingContactCount = 0;
  int8_t settleSteps = 0;
  int32_t sleeping = 1;
  int32_t collides = 1;
  int32_t effectFired = 0;
  int32_t mergeWorldContacts = 0;
  int32_t placeAsWorldTransform = 0;
  void* callbackOwner = nullptr;
  rt::vector<CallbackEntry> callbacks;
  int32_t serial;
  Math::Vector3 separated;
  SweepEndpoint xMin, xMax, zMin, zMax;

 private:
  void moveToHead(SweepEndpoint& e, int axisBit);
  void moveToTail(SweepEndpoint& e, int axisBit);
  void insertEndpoint(SweepEndpoint*& head, SweepEndpoint& e, int axisBit);
  void updateEndpoint(SweepEndpoint& e, float value, int axisBit);
  static void togglePair(MovableBody* a, MovableBody* b, int axisBit);
  void leaveBroadPhase();

  friend class CollisionSystemAccess;
};
