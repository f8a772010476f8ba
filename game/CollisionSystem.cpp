/*
 * Advances the race world one physics step at a time and holds the lists of bodies this needs.
 * step() moves the bodies, gathers world and pair contacts into one list, lets Contacts work out
 * and apply the responses, then runs the callbacks and the sleeping test. Bodies that fall asleep
 * leave the moving list, and props that were hit are remembered in the disturbed list until
 * sleepDistantBodies() retires them. The lists hold plain pointers, so a body has to be passed to
 * forget() before it is destroyed.
 */
#include "game/CollisionSystem.h"

#include <algorithm>

#include "game/TestCar.h"
#include "lib/carsim/SimData.h"
#include "lib/carsim/SimPhase.h"

using Math::Vector3;

namespace CollisionSystem {

namespace {

struct State {
  rt::vector<MovableBody*> bodies;
  rt::vector<MovableBody*> animatedBodies;
  rt::vector<MovableBody*> movingBodies;
  // In order of the latest disturbance, not by serial, so the binary-search helpers must not be
  // used on it.
  rt::vector<MovableBody*> disturbedBodies;
  // Contacts of the latest step; they stay readable until the next step clears them.
  ContactList contacts;
  // Contacts of all steps in the current frame, copied after their responses were applied.
  ContactList frameContacts;
};

State& state() {
  // Made on first use and never freed, so it still exists for bodies destroyed while the program
  // exits.
  static State* s = new State;
  return *s;
}

// The registries' order: by serial (the order the bodies were made in),
// never by address, so that the bodies step in the same order wherever they
// were allocated. No duplicates.
bool bySerial(const MovableBody* a, const MovableBody* b) { return a->getSerial() < b->getSerial(); }

// The binary search relies on a body's serial staying the same while it is listed; if it changed,
// the body could no longer be found or erased.
void insertSorted(rt::vector<MovableBody*>& list, MovableBody* body) {
  auto it = std::lower_bound(list.begin(), list.end(), body, bySerial);
  if (it == list.end() || *it != body) list.insert(it, body);
}

bool eraseSorted(rt::vector<MovableBody*>& list, MovableBody* body) {
  auto it = std::lower_bound(list.begin(), list.end(), body, bySerial);
  if (it == list.end() || *it != body) return false;
  list.erase(it);
  return true;
}

bool containsSorted(const rt::vector<MovableBody*>& list, MovableBody* body) {
  auto it = std::lower_bound(list.begin(), list.end(), body, bySerial);
  return it != list.end() && *it == body;
}

// A box axis near vertical means that a face points down. The limit of 0.999 allows a tilt of
// about 2.6 degrees.
bool liesFlat(const MovableBody* body) {
  const Math::OrientedBox& box = body->getBounds();
  for (const Vector3& axis : box.worldAxes)
    if (axis.y > kFlatAxis || axis.y < -kFlatAxis) return true;
  return false;
}

// Every moving body once, in order, even when the call puts the body itself
// to sleep (it leaves the list and the next one takes its index).
template <class F>
void forEachMoving(rt::vector<MovableBody*>& moving, F call) {
  for (std::size_t i = 0; i < moving.size(); ++i) {
    MovableBody* body = moving[i];
    call(body);
    // If A leaves {A, B, C}, B moves to index 0; i wraps below zero and ++i brings it back to 0,
    // so B is not skipped. This works only for a call that removes no body but its own.
    if (i < moving.size() && moving[i] != body) --i;
  }
}

}  // namespace

const rt::vector<MovableBody*>& bodies() { return state().bodies; }
const rt::vector<MovableBody*>& animatedBodies() { return state().animatedBodies; }
const rt::vector<MovableBody*>& movingBodies() { return state().movingBodies; }
const rt::vector<MovableBody*>& disturbedBodies() { return state().disturbedBodies; }
ContactList& contacts() { return state().contacts; }
const ContactList& frameContacts() { return state().frameContacts; }

void clearAll() {
  State& s = state();
  s.bodies.clear();
  s.animatedBodies.clear();
  s.movingBodies.clear();
  s.disturbedBodies.clear();
  s.contacts.clear();
  s.frameContacts.clear();
  MovableBody::clearBroadPhase();
}

void forget(MovableBody* body) {
  State& s = state();
  eraseSorted(s.bodies, body);
  eraseSorted(s.animatedBodies, body);
  eraseSorted(s.movingBodies, body);
  s.disturbedBodies.erase(std::remove(s.disturbedBodies.begin(), s.disturbedBodies.end(), body),
                          s.disturbedBodies.end());
  // Either end of a contact may be the body, and both lists outlive the step, so a leftover entry
  // would dangle.
  auto involved = [body](const Contact& c) { return c.bodyA == body || c.bodyB == body; };
  s.contacts.erase(std::remove_if(s.contacts.begin(), s.contacts.end(), involved), s.contacts.end());
  s.frameContacts.erase(std::remove_if(s.frameContacts.begin(), s.frameContacts.end(), involved),
                        s.frameContacts.end());
}

void reset(int mode) {
  State& s = state();
  // Cleared before the bodies reset, so that whatever they enter into the broad phase while
  // resetting is kept.
  if (mode == 2) MovableBody::clearBroadPhase();
  for (std::size_t i = 0; i < s.bodies.size(); ++i) s.bodies[i]->reset(mode);
  if (mode == 2) {
    s.disturbedBodies.clear();
    s.contacts.clear();
  }
}

void addBody(MovableBody* body) {
  State& s = state();
  if (containsSorted(s.bodies, body)) return;
  insertSorted(s.bodies, body);
  if (body->isAnimated()) insertSorted(s.animatedBodies, body);
}

void removeBody(MovableBody* body) {
  State& s = state();
  if (!eraseSorted(s.bodies, body) && body->isAnimated()) eraseSorted(s.animatedBodies, body);
}

bool hasBody(MovableBody* body) { return containsSorted(state().bodies, body); }
bool isMoving(MovableBody* body) { return containsSorted(state().movingBodies, body); }
void addMoving(MovableBody* body) { insertSorted(state().movingBodies, body); }
void removeMoving(MovableBody* body) { eraseSorted(state().movingBodies, body); }

void markDisturbed(MovableBody* body) {
  if (!body->isClutter()) return;
  rt::vector<MovableBody*>& list = state().disturbedBodies;
  // Moves a body already listed to the end instead of listing it twice.
  auto it = std::find(list.begin(), list.end(), body);
  if (it != list.end()) list.erase(it);
  list.push_back(body);
}

void sleepDistantBodies() {
  State& s = state();
  rt::vector<Vector3> humans;
  TestCar::humanPositions(humans);
  for (std::size_t i = 0; i < s.disturbedBodies.size();) {
    MovableBody* body = s.disturbedBodies[i];
    const Vector3 p = body->getPosition();
    // With no human-driven car this stays false, so every disturbed prop is hidden. A prop exactly
    // kKeepDistance away is hidden too.
    bool near = false;
    for (const Vector3& h : humans)
      if ((h - p).lengthSquared() < kKeepDistance * kKeepDistance) near = true;
    if (near) {
      ++i;
      continue;
    }
    body->setEnabled(false);
    body->setSleeping(true);
    s.disturbedBodies.erase(s.disturbedBodies.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void testSleep(MovableBody* body) {
  if (!body->isSettled()) {
    // One unsettled step starts the count again, so a tilted body needs 21 settled steps in a row,
    // while one lying flat sleeps on its first.
    body->setSettleSteps(0);
    return;
  }
  body->setSettleSteps(body->getSettleSteps() + 1);
  if (liesFlat(body) || body->getSettleSteps() >= kSettleStepsToSleep) {
    body->updateBroadPhase();
    body->setSleeping(true);
  }
}

void step() {
  State& s = state();
  // Relies on stepsThisFrame being 1 during the first step of a frame; later steps add to the
  // list.
  if (SimData::stepsThisFrame == 1) s.frameContacts.clear();
  for (std::size_t i = 0; i < s.animatedBodies.size(); ++i) s.animatedBodies[i]->updateBroadPhase();
  // All inputs are processed before any body moves, so none of them sees a neighbour that is
  // already a step ahead.
  for (std::size_t i = 0; i < s.movingBodies.size(); ++i) s.movingBodies[i]->processInputs();
  forEachMoving(s.movingBodies, [](MovableBody* body) { body->step(); });
  ContactList& list = s.contacts;
  list.clear();
  for (std::size_t i = 0; i < s.movingBodies.size(); ++i) {
    MovableBody* body = s.movingBodies[i];
    // World contacts are searched only on the steps a body's phase makes due, which spreads the
    // cost over several steps.
    if (body->getCollides() && !body->isAnimated() &&
        SimPhase::isDue(body->getPhase(), SimData::stepsPerWorldCollisionUpdate))
      body->findWorldContacts(list);
  }
  const rt::vector<BodyPair>& pairs = MovableBody::getOverlappingPairs();
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    Contact c;
    if (Contacts::findPairContact(pairs[i].first, pairs[i].second, c)) list.push_back(c);
  }
  // Has to come before the responses, since it replaces the contacts of a breaking body with those
  // of its fragments.
  Contacts::breakFragments(list);
  // Every response is computed before any is applied: all of them then see the velocities from
  // before the impulses, and the contact counts that applyResponse divides by are complete.
  for (std::size_t i = 0; i < list.size(); ++i) Contacts::computeResponse(list[i]);
  for (std::size_t i = 0; i < list.size(); ++i) Contacts::applyResponse(list, i);
  for (std::size_t i = 0; i < list.size(); ++i) Contacts::applyFriction(list[i]);
  for (std::size_t i = 0; i < list.size(); ++i) {
    // c refers into the contact list, so a callback must not add or remove contacts there.
    const Contact& c = list[i];
    c.bodyA->callCollisionCallbacks(c);
    if (c.bodyB) c.bodyB->callCollisionCallbacks(c);
    s.frameContacts.push_back(c);
  }
  forEachMoving(s.movingBodies, [](MovableBody* body) {
    body->postStep();
    testSleep(body);
  });
}

void updateGeometry() {
  State& s = state();
  for (std::size_t i = 0; i < s.bodies.size(); ++i) s.bodies[i]->updateGeometry();
}

}  // namespace CollisionSystem
