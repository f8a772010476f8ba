// Contacts and their response over hand-built contact lists: the pair order,
// the shares of separation and impulse, blocking, the separation limits,
// friction, normal snapping, fragments and callbacks.
#include <cmath>
#include <string>
#include <vector>

#include "game/tests/RaceWorldFixture.h"

namespace racetest {
namespace {

// Checks contacts one stage at a time, mostly on lists built by hand so that normals, depths and
// speeds are known exactly. The usual path is to build a contact, let computeResponse work out its
// impulses and count it on its bodies, then let applyResponse move and push the bodies of one
// chosen entry. Other tests cover how contacts are found, ordered, snapped, replaced by those of
// fragments and passed to callbacks. Tables that reuse the collision system clear it before each
// case.
class ContactTest : public RaceWorldTest {};

// Contact::world takes no depth, so it is set afterwards.
Contact worldContact(MovableBody* body, const Vector3& point, const Vector3& normal, float depth) {
  Contact c = Contact::world(body, 0, point, normal);
  c.depth = depth;
  return c;
}

// Separation shares: how far each body moves along the contact normal.
TEST_F(ContactTest, SeparationIsSharedByMassUnlessABodyIsBlocked) {
  struct Case {
    const char* what;
    float massA, massB;
    bool clutterB, animatedB;
    // World contacts of A (normals), making it wedged or not.
    std::vector<Vector3> worldOfA;
    float moveA, moveB;
  } cases[] = {
      {"equal masses split half and half", 100, 100, false, false, {}, 0.1f, 0.1f},
      {"a heavy car moves a light prop a little", 1000, 100, true, false, {}, 0.2f * 100 / 1100, 0.2f * 1000 / 1100},
      {"an animated obstacle takes nothing", 100, 0, false, true, {}, 0.2f, 0.0f},
      {"wedged between two walls, A is not moved", 100, 100, false, false, {{0, 0, 1}, {0, 0, -1}}, 0.0f, 0.2f},
      {"a wall behind A along the normal does not block", 100, 100, false, false, {{1, 0, 0}}, 0.1f, 0.1f},
  };
  // The bodies' centres are 1.8 apart with half sizes of 1, which matches the depth of 0.2. For
  // masses 1000 and 100, A moves 0.2 * 100 / 1100, about 0.018, and B the remaining 0.182. Two
  // opposite walls hold A even though they face along z and the contact lies along x; B then takes
  // the whole 0.2.
  for (const Case& c : cases) {
    CollisionSystem::clearAll();
    BoxBody* a = registered({1, 1, 1}, c.massA, {0, 5, 0});
    BoxBody* b = registered({1, 1, 1}, c.massB, {-1.8f, 5, 0}, c.clutterB);
    if (c.animatedB) b->node->animated = 1;
    ContactList list;
    for (const Vector3& n : c.worldOfA) list.push_back(worldContact(a, {0, 5, 0}, n, 0.0f));
    list.push_back(Contact::pair(a, b, {-0.9f, 5, 0}, {1, 0, 0}, 0.2f));
    const Vector3 a0 = a->getPosition(), b0 = b->getPosition();
    // Responses are computed for the whole list before one is applied, so A's wall contacts are
    // already known when the pair is separated. The pair was added last, hence the index size - 1.
    for (Contact& k : list) Contacts::computeResponse(k);
    Contacts::applyResponse(list, list.size() - 1);
    EXPECT_NEAR(a->getPosition().x - a0.x, c.moveA, 1e-6f) << c.what;
    // B is pushed against the normal, toward negative x, so the difference is taken the other way
    // round.
    EXPECT_NEAR(b0.x - b->getPosition().x, c.moveB, 1e-6f) << c.what;
    if (c.clutterB && c.massB > 0) {
      EXPECT_FALSE(b->getSleeping()) << c.what << ": the hit prop wakes";
      EXPECT_EQ(CollisionSystem::disturbedBodies().size(), 1u) << c.what;
    }
    bodies_.clear();
  }
}

TEST_F(ContactTest, ImpulsesAreSharedByMassAndSpreadOverTheBodysContacts) {
  // A car of 1000 kg at 5 m/s into a sleeping prop of 100 kg.
  BoxBody* car = registered({1, 1, 1}, 1000, {0, 5, 0});
  BoxBody* prop = registered({1, 1, 1}, 100, {-1.9f, 5, 0}, true);
  car->setSleeping(false);
  car->rigid.setVelocity({-5, 0, 0});
  // With depth 0 there is no separation to apply, which leaves the impulse as the one effect under
  // test.
  ContactList list{Contact::pair(car, prop, {-0.95f, 5, 0}, {1, 0, 0}, 0.0f)};
  Contacts::computeResponse(list[0]);
  ASSERT_GT(list[0].impulseA.x, 0.0f);
  EXPECT_FLOAT_EQ(list[0].normalSpeed, 5.0f);
  Contacts::applyResponse(list, 0);
  EXPECT_FALSE(prop->getSleeping());
  EXPECT_LT(prop->rigid.velocity.value.x, -1.0f) << "the prop is pushed away";
  // The car's momentum change is its impulse x mB / (mA + mB).
  EXPECT_NEAR(car->rigid.momentum.x - (-5000.0f), list[0].impulseA.x * 100.0f / 1100.0f, 1e-2f);
  EXPECT_NEAR(prop->rigid.momentum.x, list[0].impulseB.x * 1000.0f / 1100.0f, 1e-2f);

  // Two contacts of the same body in one step: each applies half.
  CollisionSystem::clearAll();
  BoxBody* box = registered({1, 1, 1}, 10, {20, 5, 0});
  box->setSleeping(false);
  box->rigid.setVelocity({0, -2, 0});
  ContactList two{worldContact(box, {19, 4, 0}, {0, 1, 0}, 0.0f), worldContact(box, {21, 4, 0}, {0, 1, 0}, 0.0f)};
  // computeResponse raises the body's contact count, and that count is what applyResponse divides
  // by. Applying one of the two contacts must therefore add half of its full impulse.
  for (Contact& k : two) Contacts::computeResponse(k);
  EXPECT_EQ(box->getContactCount(), 2);
  const Vector3 full = two[0].impulseA;
  const float before = box->rigid.momentum.y;
  Contacts::applyResponse(two, 0);
  EXPECT_NEAR(box->rigid.momentum.y - before, full.y / 2.0f, 1e-4f);
}

// A slow body is moved out of the ground a little at a time: 0.01 at rest, and 0.015 at a vertical
// speed of 0.6 in either direction. A fast body, or a fast hit on an animated obstacle, is
// corrected by the full depth. A slow hit on an animated obstacle is held to 0.25 of the 0.4.
TEST_F(ContactTest, SeparationLimits) {
  struct Case {
    const char* what;
    bool animatedObstacle;
    Vector3 normal;
    float depth;
    Vector3 velocity;
    float rise;
  } cases[] = {
      {"slow body sunk 0.3 into flat ground rises 0.01", false, {0, 1, 0}, 0.3f, {0, 0, 0}, 0.01f},
      {"rising: the limit goes with the step", false, {0, 1, 0}, 0.3f, {1, 0.6f, 0}, 0.015f},
      {"falling: the same, never pushed further in", false, {0, 1, 0}, 0.3f, {1, -0.6f, 0}, 0.015f},
      {"a fast body is moved out at once", false, {0, 1, 0}, 0.3f, {10, 0, 0}, 0.3f},
      {"0.4 into an animated obstacle, slow: 0.25", true, {1, 0, 0}, 0.4f, {2, 0, 0}, 0.25f},
      {"0.4 into an animated obstacle, fast: all of it", true, {1, 0, 0}, 0.4f, {12, 0, 0}, 0.4f},
  };
  for (const Case& c : cases) {
    CollisionSystem::clearAll();
    BoxBody* a = registered({1, 1, 1}, 100, {0, 5, 0});
    a->rigid.setVelocity(c.velocity);
    ContactList list;
    if (c.animatedObstacle) {
      // An animated body with mass 0 takes no share of the separation, so the full permitted
      // distance appears as movement of the other body.
      BoxBody* wall = registered({1, 1, 1}, 0, {-2, 5, 0});
      wall->node->animated = 1;
      list.push_back(Contact::pair(a, wall, {-1, 5, 0}, c.normal, c.depth));
    } else {
      list.push_back(worldContact(a, {0, 4, 0}, c.normal, c.depth));
    }
    const Vector3 before = a->getPosition();
    Contacts::applyResponse(list, 0);
    // The movement is measured along the contact normal, so the same check serves the ground and
    // the wall.
    EXPECT_NEAR((a->getPosition() - before).dot(c.normal), c.rise, 1e-5f) << c.what;
    bodies_.clear();
  }
}

// Friction is the tangential part of the unit velocity times the speed along the surface, times
// mass 100 and a factor of 2. For (3, -1, 0) that is 3 / sqrt(10) * 3 * 200, about 569, directed
// against the sliding.
TEST_F(ContactTest, FrictionOpposesTheSlidingPartOfTheVelocity) {
  BoxBody* a = registered({1, 1, 1}, 100, {0, 5, 0});
  struct Case {
    const char* what;
    Vector3 relative;
    Vector3 friction;
  } cases[] = {
      {"straight into the surface: none", {0, -3, 0}, {0, 0, 0}},
      // The surface part of the unit velocity, (3, 0, 0) / sqrt(10), times the velocity.
      {"sliding at 3 m/s", {3, -1, 0}, {-9.0f / std::sqrt(10.0f) * 100 * 2.0f, 0, 0}},
      {"sliding faster than 50 m/s is capped", {80, 0, 0}, {-50 * 100 * 2.0f, 0, 0}},
      {"at rest: none", {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    Vector3 impulse, friction;
    // The normal points straight up, so the speed into the surface is the absolute value of the y
    // component. The case at rest also covers a velocity of length zero: a division by it would
    // give a NaN, which fails the comparison.
    a->computeContactResponse({0, 4, 0}, {0, 1, 0}, c.relative, std::fabs(c.relative.y), impulse, friction);
    EXPECT_NEAR(friction.x, c.friction.x, 1e-2f) << c.what;
    EXPECT_NEAR(friction.y, c.friction.y, 1e-2f) << c.what;
    EXPECT_NEAR(friction.z, c.friction.z, 1e-2f) << c.what;
  }
}

// A normal with y 0.954 becomes straight up, while one with y 0.8 is kept. For the downward normal
// the direction runs from the point (0, 5, -2) to the body at (0, 5, 0), which gives (0, 0, 1)
// after scaling to unit length.
TEST_F(ContactTest, WorldNormalsSnapUpOrTowardTheBody) {
  BoxBody* a = registered({1, 1, 1}, 100, {0, 5, 0});
  struct Case {
    const char* what;
    Vector3 normal, point, snapped;
  } cases[] = {
      {"nearly up is up", {0.3f, 0.954f, 0}, {0, 4, 0}, {0, 1, 0}},
      {"steep stays", {0.6f, 0.8f, 0}, {0, 4, 0}, {0.6f, 0.8f, 0}},
      {"well down points from the point to the body", {0, -0.8f, 0.6f}, {0, 5, -2}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    const Vector3 n = Contacts::snapWorldNormal(Contact::world(a, 0, c.point, c.normal));
    EXPECT_NEAR(n.x, c.snapped.x, 1e-5f) << c.what;
    EXPECT_NEAR(n.y, c.snapped.y, 1e-5f) << c.what;
    EXPECT_NEAR(n.z, c.snapped.z, 1e-5f) << c.what;
  }
}

// Equal masses go by serial, never by where the bodies happen to live.
TEST_F(ContactTest, PairsAreOrderedByAnimationThenMassThenSerial) {
  // Creation order matters here: light is made before same and so has the smaller serial, which
  // decides between their equal masses.
  BoxBody* light = registered({1, 1, 1}, 10, {0, 0, 0});
  BoxBody* heavy = registered({1, 1, 1}, 500, {1, 0, 0});
  BoxBody* same = registered({1, 1, 1}, 10, {2, 0, 0});
  BoxBody* animated = registered({1, 1, 1}, 0, {3, 0, 0});
  animated->node->animated = 1;
  struct Case {
    MovableBody *p, *q, *a;
  } cases[] = {
      {light, heavy, heavy}, {heavy, light, heavy}, {heavy, animated, heavy}, {animated, light, light},
      {light, same, light}, {same, light, light},
  };
  ASSERT_LT(light->getSerial(), same->getSerial());
  for (const Case& c : cases) {
    MovableBody* a = c.p;
    MovableBody* b = c.q;
    // orderPair swaps the two pointers in place, so copies are passed and the table keeps its own
    // order for the check of b.
    Contacts::orderPair(a, b);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.a == c.p ? c.q : c.p);
  }
}

// The centres are 1.9 apart with half sizes of 1, an overlap of 0.1. At least one of the bodies
// must be awake for a contact to be found.
TEST_F(ContactTest, OverlappingBoxesMakeOneContactFromBToA) {
  BoxBody* a = registered({1, 1, 1}, 100, {0, 0, 0});
  BoxBody* b = registered({1, 1, 1}, 100, {1.9f, 0, 0});
  Contact c;
  EXPECT_FALSE(Contacts::findPairContact(a, b, c)) << "both asleep";
  a->setSleeping(false);
  ASSERT_TRUE(Contacts::findPairContact(a, b, c));
  // The expected sign depends on which body was chosen as A: a lies on the negative side, so the
  // normal from B to A points to -x when a is A.
  const float sign = c.bodyA == a ? -1.0f : 1.0f;
  EXPECT_NEAR(c.normal.x, sign, 1e-5f);
  EXPECT_GE(c.depth, 0.02f);
  // At a distance of 2.5 there is a gap of 0.5 between the boxes.
  b->moveTo({2.5f, 0, 0});
  EXPECT_FALSE(Contacts::findPairContact(a, b, c)) << "apart";
  b->moveTo({1.9f, 0, 0});
  b->setCollides(false);
  EXPECT_FALSE(Contacts::findPairContact(a, b, c)) << "not collidable";
}

// The contact with the intact piece is replaced by one for each fragment, with the fragment as A
// and the car as B, the reverse of the original roles. Each has depth 0.05 where the breaking
// contact had 0.1. The intact piece is disabled and hidden, and the fragments are enabled and
// awake.
TEST_F(ContactTest, HittingBreakableSceneryShowsItsFragments) {
  // A family: a root with the intact piece and two fragments under it.
  auto* root = new Sceno::Movable();
  BoxBody* intact = registered({1, 1, 1}, 50, {0, 0, 0}, true);
  BoxBody* f1 = registered({0.5f, 0.5f, 0.5f}, 10, {0, 0, 0.5f}, true);
  BoxBody* f2 = registered({0.5f, 0.5f, 0.5f}, 10, {0, 0, -0.5f}, true);
  BoxBody* car = registered({1, 1, 1}, 1000, {1.9f, 0, 0});
  // The family is a local and the nodes point to it, so it has to exist for as long as
  // breakFragments may use it.
  Sceno::FamilyData family;
  family.root = root;
  for (BoxBody* b : {intact, f1, f2}) {
    root->children.append(b->node);
    b->node->familyData = &family;
  }
  f1->node->fragment = f2->node->fragment = 1;
  f1->setEnabled(false);
  f2->setEnabled(false);
  ContactList list{Contact::pair(car, intact, {1, 0, 0}, {1, 0, 0}, 0.1f)};
  Contacts::breakFragments(list);
  EXPECT_FALSE(intact->isEnabled());
  EXPECT_TRUE(intact->node->isHidden());
  std::set<MovableBody*> hit;
  for (const Contact& c : list) {
    EXPECT_EQ(c.bodyB, car);
    EXPECT_FLOAT_EQ(c.depth, 0.05f);
    hit.insert(c.bodyA);
  }
  EXPECT_EQ(hit, (std::set<MovableBody*>{f1, f2})) << "the breaking contact is gone, each fragment has one";
  for (BoxBody* f : {f1, f2}) {
    EXPECT_TRUE(f->isEnabled());
    EXPECT_FALSE(f->getSleeping());
  }
  // The nodes are still in use by the fixture's bodies, so they are taken off the root before it
  // is deleted.
  root->children.release();
  delete root;
}

TEST_F(ContactTest, CallbacksGetTheirOwnerDataAndTheContact) {
  BoxBody* a = registered({1, 1, 1}, 100, {0, 5, 0});
  std::vector<std::string> log;
  // A lambda passed as a plain function pointer cannot capture, so it reaches the local log
  // through this static pointer.
  static std::vector<std::string>* sink;
  sink = &log;
  auto callback = [](void* owner, void* data, const Contact& c) {
    sink->push_back(std::string(static_cast<const char*>(data)) + (owner == c.bodyA ? " from A" : " other"));
  };
  a->setCollisionCallback(callback, nullptr, const_cast<char*>("first"));
  // The first callback was set with a null owner, yet it must report the body as its owner: the
  // owner is kept once per body and the last call replaces it, while each callback keeps its own
  // data.
  a->setCollisionCallback(callback, a, const_cast<char*>("second"));
  EXPECT_TRUE(a->hasCollisionCallbacks());
  a->callCollisionCallbacks(Contact::world(a, 0, {0, 4, 0}, {0, 1, 0}));
  EXPECT_EQ(log, (std::vector<std::string>{"first from A", "second from A"})) << "the last owner serves all";
}

}  // namespace
}  // namespace racetest
