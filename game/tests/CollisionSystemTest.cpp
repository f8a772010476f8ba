// The collision system: registries, the sleep rule at its boundaries, the
// frame's contacts, a box dropped on a flat world, a heavy body pushing a
// sleeping prop, the movable body's own step and post-step.
#include <cmath>
#include <set>

#include "game/TestCar.h"
#include "game/tests/RaceWorldFixture.h"

namespace racetest {
namespace {

// Checks the collision system from its registries up to complete steps on a flat world. Some tests
// set a body's counters or pose by hand and call one rule, while others let the simulation run and
// look at where the bodies end up. The registries and SimData::stepsThisFrame are state shared by
// the whole system, so tests that handle several cases or their own storage empty the registries
// themselves.
class CollisionSystemTest : public RaceWorldTest {};

// The bodies are added as b, a, b, out of order and with a duplicate, and the result must still be
// two entries sorted by serial. The animated body has mass 0 and no rigid body, so waking it does
// not put it among the moving ones.
TEST_F(CollisionSystemTest, RegistriesAreSortedSetsAndMovingFollowsSleep) {
  BoxBody* a = body({1, 1, 1}, 10, {0, 0, 0});
  BoxBody* b = body({1, 1, 1}, 0, {5, 0, 0});
  b->node->animated = 1;
  for (MovableBody* m : {static_cast<MovableBody*>(b), static_cast<MovableBody*>(a), static_cast<MovableBody*>(b)})
    CollisionSystem::addBody(m);
  EXPECT_EQ(CollisionSystem::bodies().size(), 2u);
  EXPECT_TRUE(std::is_sorted(CollisionSystem::bodies().begin(), CollisionSystem::bodies().end(),
                             [](const MovableBody* x, const MovableBody* y) { return x->getSerial() < y->getSerial(); }));
  EXPECT_EQ(CollisionSystem::animatedBodies().size(), 1u);
  // Twice awake is one entry, twice asleep removes it once.
  a->setSleeping(false);
  a->setSleeping(false);
  EXPECT_EQ(CollisionSystem::movingBodies().size(), 1u);
  a->setSleeping(true);
  a->setSleeping(true);
  EXPECT_TRUE(CollisionSystem::movingBodies().empty());
  b->setSleeping(false);
  EXPECT_TRUE(CollisionSystem::movingBodies().empty()) << "no rigid body, never moving";
  CollisionSystem::removeBody(a);
  EXPECT_FALSE(CollisionSystem::hasBody(a));
  EXPECT_TRUE(CollisionSystem::hasBody(b));
}

// Two equal boxes made where the second one lies at the lower address: the
// registries, the step order and a contact's bodies follow the order they
// were made in, wherever they were allocated.
TEST_F(CollisionSystemTest, OrdersFollowTheBodiesSerialsNotTheirAddresses) {
  // Raw storage fixes the addresses: the first body is built in the upper slot and the second in
  // the lower one, so address order and serial order disagree.
  alignas(BoxBody) unsigned char room[2][sizeof(BoxBody)];
  BoxBody* first = ::new (room[1]) BoxBody({0.5f, 0.5f, 0.5f}, 10, {0, 0.5f, 0});
  BoxBody* second = ::new (room[0]) BoxBody({0.5f, 0.5f, 0.5f}, 10, {0.9f, 0.5f, 0});
  ASSERT_LT(static_cast<void*>(second), static_cast<void*>(first));
  // Adding in reverse rules out insertion order as the reason for a right result. Both boxes are
  // awake and in the broad phase before the pair is tested; their centres are 0.9 apart with half
  // sizes of 0.5, so they overlap by 0.1.
  for (BoxBody* b : {second, first}) {
    CollisionSystem::addBody(b);
    b->setSleeping(false);
    b->updateBroadPhase();
  }
  EXPECT_EQ(CollisionSystem::bodies(), (rt::vector<MovableBody*>{first, second}));
  EXPECT_EQ(CollisionSystem::movingBodies(), (rt::vector<MovableBody*>{first, second}));
  for (auto [p, q] : {std::pair<MovableBody*, MovableBody*>{first, second}, {second, first}}) {
    Contact c;
    ASSERT_TRUE(Contacts::findPairContact(p, q, c));
    EXPECT_EQ(c.bodyA, first);
    EXPECT_EQ(c.bodyB, second);
  }
  // The registries are emptied while the boxes still exist. Objects built by placement new need
  // their destructors called by hand.
  CollisionSystem::clearAll();
  second->~BoxBody();
  first->~BoxBody();
}

// On a face one settled step is enough. On an edge the count must pass 20: 19 becomes 20 and the
// box stays awake, 20 becomes 21 and it sleeps. A step that does not qualify sets the count back
// to 0, even from 30.
TEST_F(CollisionSystemTest, TheSleepRuleAtItsBoundaries) {
  const float s = std::sqrt(0.5f);
  struct Case {
    const char* what;
    int contacts, resting;
    bool onEdge;
    int settledBefore;
    bool sleeps;
    int settleAfter;
  } cases[] = {
      {"flat on a face, three resting contacts: first settled step", 3, 3, false, 0, true, 1},
      {"on an edge: not yet at the 20th settled step", 2, 2, true, 19, false, 20},
      {"on an edge: asleep at the 21st", 2, 2, true, 20, true, 21},
      {"a single resting contact never settles", 1, 1, false, 30, false, 0},
      {"one contact not resting", 3, 2, false, 10, false, 0},
  };
  for (const Case& c : cases) {
    BoxBody* a = registered({1, 1, 1}, 10, {0, 0, 0});
    if (c.onEdge) {
      Math::Matrix4 turn = Math::Matrix4::identity;
      // A turn of 45 degrees about z, which puts the box on an edge; s is both the sine and the
      // cosine.
      turn(0, 0) = s, turn(0, 1) = -s, turn(1, 0) = s, turn(1, 1) = s;
      a->rigid.setPose({0, 0, 0}, turn);
      a->rigid.updateDerived();
    }
    a->setSleeping(false);
    // The counts are set by hand, so testSleep judges exactly these numbers without any contact
    // being found.
    a->setCounts(c.contacts, c.resting);
    a->setSettleSteps(c.settledBefore);
    CollisionSystem::testSleep(a);
    EXPECT_EQ(a->getSleeping(), c.sleeps) << c.what;
    EXPECT_EQ(CollisionSystem::isMoving(a), !c.sleeps) << c.what;
    EXPECT_EQ(a->getSettleSteps(), c.settleAfter) << c.what;
    bodies_.clear();
    CollisionSystem::clearAll();
  }
}

TEST_F(CollisionSystemTest, ADroppedBoxComesToRestAndSleeps) {
  flatWorld();
  BoxBody* box = registered({0.5f, 0.5f, 0.5f}, 20, {0, 2, 0});
  box->setSleeping(false);
  int steps = 0;
  // The bound ends the loop if the box does not fall asleep; the stricter limit of 600 steps is
  // checked after it.
  while (!box->getSleeping() && steps < 1200) {
    run(1);
    ++steps;
  }
  EXPECT_TRUE(box->getSleeping()) << "after " << steps << " steps at y " << box->getPosition().y;
  EXPECT_LT(steps, 600);
  EXPECT_NEAR(box->getPosition().y, 0.5f, 0.06f);
  EXPECT_TRUE(box->isEnabled());
  // Its last step's contacts were all resting: a still box stays asleep.
  const Vector3 rest = box->getPosition();
  run(50);
  // Exact equality: even a slow creep during the 50 steps would fail.
  EXPECT_EQ(box->getPosition(), rest);
}

// The heavy box's front starts at x 1 and the prop's near side at 1.5, so the hit comes after a
// gap of 0.5. The prop begins asleep and must be woken by the contact.
TEST_F(CollisionSystemTest, AHeavierBodyWakesAndPushesASleepingProp) {
  flatWorld();
  BoxBody* prop = registered({0.5f, 0.5f, 0.5f}, 20, {2.0f, 0.5f, 0}, true);
  BoxBody* heavy = registered({1, 0.5f, 1}, 800, {0, 0.52f, 0});
  heavy->setSleeping(false);
  heavy->rigid.setVelocity({8, 0, 0});
  bool woke = false, paired = false;
  // Waking and pairing are collected over all the steps, since either may have passed by the time
  // the run ends.
  for (int i = 0; i < 120; ++i) {
    run(1);
    woke = woke || !prop->getSleeping();
    for (const Contact& c : CollisionSystem::frameContacts())
      if (c.bodyA == heavy && c.bodyB == prop) paired = true;
  }
  EXPECT_TRUE(paired) << "the heavy body is A, the prop B";
  EXPECT_TRUE(woke);
  EXPECT_GT(prop->getPosition().x, 2.5f) << "pushed along";
  EXPECT_GT(prop->getPosition().x, heavy->getPosition().x) << "still ahead";
  ASSERT_FALSE(CollisionSystem::disturbedBodies().empty());
  EXPECT_EQ(CollisionSystem::disturbedBodies().back(), prop);
}

// A step with stepsThisFrame 1 begins a new frame's list, and one with 2 adds to it. The box
// starts 0.05 deep in the ground, so the first step has contacts to gather.
TEST_F(CollisionSystemTest, FrameContactsGatherTheFramesSteps) {
  flatWorld();
  BoxBody* box = registered({0.5f, 0.5f, 0.5f}, 20, {0, 0.45f, 0});
  box->setSleeping(false);
  box->rigid.setVelocity({3, 0, 0});
  SimData::stepsThisFrame = 1;
  CollisionSystem::step();
  const std::size_t first = CollisionSystem::frameContacts().size();
  // With no contacts in the first step, adding to the list and replacing it would look the same.
  ASSERT_GT(first, 0u);
  SimData::stepsThisFrame = 2;
  CollisionSystem::step();
  EXPECT_EQ(CollisionSystem::frameContacts().size(), first + CollisionSystem::contacts().size());
  SimData::stepsThisFrame = 1;
  CollisionSystem::step();
  EXPECT_EQ(CollisionSystem::frameContacts().size(), CollisionSystem::contacts().size());
}

TEST_F(CollisionSystemTest, StepAndPostStepOfOneBody) {
  flatWorld();
  BoxBody* a = registered({0.5f, 0.5f, 0.5f}, 20, {3, 5, 3});
  a->setSleeping(false);
  // The first inputs after construction estimate no velocity.
  a->processInputs();
  EXPECT_EQ(a->getVelocity(), Vector3(0, 0, 0));
  // Spinning at 300 rad/s: limited to 200, then damped.
  a->rigid.setAngularVelocity({0, 300, 0});
  a->rigid.setVelocity({1, 0, 0});
  // The limit comes before the damping: 300 becomes 200 and then 199.8. The linear velocity is
  // damped more strongly, from 1 to 0.995.
  a->postStep();
  EXPECT_NEAR(a->rigid.angularVelocity.value.length(), 200.0f * 0.999f, 1e-3f);
  EXPECT_NEAR(a->rigid.velocity.value.x, 0.995f, 1e-6f);
  // Below the cell's box: asleep and hidden after its next step.
  a->moveTo({3, -1.5f, 3});
  a->step();
  EXPECT_TRUE(a->getSleeping());
  EXPECT_FALSE(a->isEnabled());
  EXPECT_TRUE(a->node->isHidden());
  // Off the grid the same.
  BoxBody* b = registered({0.5f, 0.5f, 0.5f}, 20, {30, 5, 0});
  b->setSleeping(false);
  b->step();
  EXPECT_TRUE(b->getSleeping());
  EXPECT_FALSE(b->isEnabled());
}

TEST_F(CollisionSystemTest, AFullResetHidesFragmentsAndPutsBodiesHome) {
  flatWorld();
  BoxBody* a = registered({0.5f, 0.5f, 0.5f}, 20, {0, 0.5f, 0});
  BoxBody* f = registered({0.5f, 0.5f, 0.5f}, 20, {5, 0.5f, 0});
  f->node->fragment = 1;
  for (BoxBody* b : {a, f}) {
    b->setSleeping(false);
    b->rigid.setVelocity({2, 3, 0});
  }
  run(30);
  // After 30 steps of movement both bodies are reset, but they end differently: the ordinary one
  // is back home and enabled, the fragment is disabled and its node hidden.
  CollisionSystem::reset(2);
  EXPECT_EQ(a->getPosition(), Vector3(0, 0.5f, 0));
  EXPECT_TRUE(a->isEnabled());
  EXPECT_FALSE(f->isEnabled());
  EXPECT_TRUE(f->node->isHidden());
  EXPECT_TRUE(CollisionSystem::movingBodies().empty());
  EXPECT_TRUE(CollisionSystem::contacts().empty());
  EXPECT_TRUE(CollisionSystem::disturbedBodies().empty());
  EXPECT_EQ(a->getContactCount(), 0);
}

}  // namespace
}  // namespace racetest
