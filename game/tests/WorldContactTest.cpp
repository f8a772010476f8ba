// World contacts: the crossings of a ray turned into contacts (facing tests,
// second-hit replacement, the edge probe), the depth and the merging of
// near-parallel contacts, and the box's diagonals against a flat world.
#include <cmath>
#include <set>
#include <vector>

#include "game/tests/RaceWorldFixture.h"

namespace racetest {
namespace {

// Checks how world hits become contacts on a box, first from hand-made ray crossings and then from
// a real query against a flat floor. The early tests feed a crossing or a ready contact straight
// into the body code, so facing, depth and merging can each be judged with known numbers. The last
// one lets the box cast its own rays. Contacts gather in a list local to each test or case, while
// the bodies come from the fixture's registered().
class WorldContactTest : public RaceWorldTest {};

// Builds a ray result with two crossings, the first at half the distance of the second. The ids
// differ, 7 for the first and 9 for the second, so a contact's hitObject tells which crossing it
// came from.
CollisionData ray(const Vector3& h0, const Vector3& n0, const Vector3& h1, const Vector3& n1) {
  CollisionData r;
  r.hitDistance = 0.5f;
  r.hitDistance2 = 1.0f;
  r.hitPoint = h0;
  r.hitNormal = n0;
  r.hitInfo = 7;
  r.hitPoint2 = h1;
  r.hitNormal2 = n1;
  r.hitInfo2 = 9;
  return r;
}

// Takes its argument by value, so the caller's vector keeps its length.
Vector3 unit(Vector3 v) { return v.normalize(); }

TEST_F(WorldContactTest, RayCrossingsBecomeContacts) {
  flatWorld();
  // The body's centre is 1 m over the floor.
  BoxBody* a = registered({1, 1, 1}, 100, {0, 1, 0});
  struct Out {
    Vector3 point, normal;
    uint32_t hit;
  };
  // A hit faces the body when its normal points towards the centre at (0, 1, 0). In the first case
  // the way from the hit to the centre is (-2, 1, 0), and its dot product with (0.6, 0.8, 0) is
  // -0.4, so the hit faces away; its up part of 0.8 is over cos 45 = 0.707, so one contact is
  // still expected. An empty contact list means the crossing must add nothing.
  struct Case {
    const char* what;
    CollisionData r;
    std::vector<Out> contacts;
  } cases[] = {
      {"both normals face away, one within 45 degrees of up", ray({2, 0, 0}, {0.6f, 0.8f, 0}, {2, 0, 0}, {0.6f, 0.8f, 0}),
       {{{2, 0, 0}, {0.6f, 0.8f, 0}, 9}}},
      {"a steep wall facing away adds nothing", ray({-0.5f, 1, 0}, {-1, 0, 0}, {-0.5f, 1, 0}, {-1, 0, 0}), {}},
      {"the first hit faces away: the second replaces it", ray({-0.5f, 1, 0}, {-1, 0, 0}, {0.5f, 1, 0}, {-1, 0, 0}),
       {{{0.5f, 1, 0}, {-1, 0, 0}, 9}}},
      {"the second faces away: one contact at the first", ray({0.5f, 1, 0}, {-1, 0, 0}, {0.7f, 1, 0}, {1, 0, 0}),
       {{{0.5f, 1, 0}, {-1, 0, 0}, 7}}},
      {"two facing hits, the first facing the second: two contacts",
       ray({-0.5f, 0, 0}, {0.6f, 0.8f, 0}, {0.5f, 0, 0}, {-0.6f, 0.8f, 0}),
       {{{-0.5f, 0, 0}, {0.6f, 0.8f, 0}, 7}, {{0.5f, 0, 0}, {-0.6f, 0.8f, 0}, 9}}},
      // A kerb's edge 0.2 under the floor: the probe up the blended normal
      // meets the floor 0.2 above the midpoint.
      {"an edge: one blended contact where the probe meets the surface",
       ray({-0.5f, -0.2f, 0}, {-0.6f, 0.8f, 0}, {0.5f, -0.2f, 0}, {0.6f, 0.8f, 0}), {{{0, 0, 0}, {0, 1, 0}, 7}}},
      {"an edge the probe does not reach: at the midpoint",
       ray({-0.5f, -0.8f, 0}, {-0.6f, 0.8f, 0}, {0.5f, -0.8f, 0}, {0.6f, 0.8f, 0}), {{{0, -0.8f, 0}, {0, 1, 0}, 7}}},
  };
  for (const Case& c : cases) {
    ContactList list;
    a->addWorldContactsFromRay(c.r, list);
    // Stops the test on a wrong count, since the loop below indexes both lists by the same i.
    ASSERT_EQ(list.size(), c.contacts.size()) << c.what;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Out& o = c.contacts[i];
      EXPECT_EQ(list[i].bodyA, a) << c.what;
      EXPECT_EQ(list[i].bodyB, nullptr) << c.what;
      EXPECT_EQ(list[i].hitObject, o.hit) << c.what;
      EXPECT_NEAR((list[i].point - o.point).length(), 0.0f, 1e-5f) << c.what;
      EXPECT_NEAR((list[i].normal - o.normal).length(), 0.0f, 1e-5f) << c.what;
    }
  }
}

TEST_F(WorldContactTest, DepthIsTheWayOutOfTheBoxAlongTheNormal) {
  // The sizes are half extents: a centre at 0.7 less 1 puts the bottom at -0.3. The depth expected
  // below is that 0.3 plus 0.01.
  BoxBody* a = registered({1, 1, 1}, 100, {0, 0.7f, 0});
  ContactList list;
  MovableBody::addWorldContact(list, Contact::world(a, 0, {0, 0, 0}, {0, 1, 0}));
  ASSERT_EQ(list.size(), 1u);
  // The box's bottom is 0.3 under the point.
  EXPECT_NEAR(list[0].depth, 0.31f, 1e-5f);
  // x = 5 lies beyond the half extent of 1, yet the contact is still added, with depth zero.
  MovableBody::addWorldContact(list, Contact::world(a, 0, {5, 0, 0}, {0, 1, 0}));
  EXPECT_FLOAT_EQ(list[1].depth, 0.0f) << "a point beside the box";
  a->setCollides(false);
  MovableBody::addWorldContact(list, Contact::world(a, 0, {0, 0, 0}, {1, 0, 0}));
  EXPECT_EQ(list.size(), 2u) << "a body that does not collide gets none";
}

TEST_F(WorldContactTest, NearParallelContactsOfAMergingBodyMerge) {
  const float kDegree = 3.14159265f / 180.0f;
  struct Case {
    const char* what;
    bool merging;
    float degrees;
    std::size_t count;
  } cases[] = {
      {"3 degrees apart merge", true, 3, 1},
      {"6 degrees apart stay", true, 6, 2},
      {"merging off: 3 degrees stay", false, 3, 2},
  };
  for (const Case& c : cases) {
    BoxBody* a = registered({1, 1, 1}, 100, {0, 0.7f, 0});
    a->setMerge(c.merging);
    ContactList list;
    MovableBody::addWorldContact(list, Contact::world(a, 0, {-0.5f, 0, 0}, {0, 1, 0}));
    const float t = c.degrees * kDegree;
    // Tilted from straight up towards +x by t, so it makes exactly the case's angle with the first
    // contact's normal.
    const Vector3 n(std::sin(t), std::cos(t), 0);
    // The points are over 1 m apart, so the merge is decided by the normals and not by nearness.
    MovableBody::addWorldContact(list, Contact::world(a, 0, {0.5f, 0, 0.2f}, n));
    ASSERT_EQ(list.size(), c.count) << c.what;
    if (c.count == 1) {
      EXPECT_FLOAT_EQ(list[0].weight, 2.0f) << c.what;
      EXPECT_NEAR((list[0].point - Vector3(0, 0, 0.1f)).length(), 0.0f, 1e-6f) << c.what;
      EXPECT_NEAR((list[0].normal - unit(Vector3(0, 1, 0) + n)).length(), 0.0f, 1e-6f) << c.what;
      // A third within 5 degrees of the merged normal: weight 3.
      MovableBody::addWorldContact(list, Contact::world(a, 0, {0, 0, 0.7f}, {0, 1, 0}));
      EXPECT_FLOAT_EQ(list[0].weight, 3.0f) << c.what;
      // The merged point is a mean by weight: (2 * 0.1 + 0.7) / 3 = 0.3.
      EXPECT_NEAR(list[0].point.z, 0.3f, 1e-6f) << c.what;
    }
    // Each case registers a body of its own, so the fixture's list is emptied between them.
    bodies_.clear();
  }
}

TEST_F(WorldContactTest, ASunkenBoxFindsTheFloorUnderIt) {
  flatWorld();
  // The bottom is at 0.4 - 0.5 = -0.1, so the box reaches 0.1 into the floor.
  BoxBody* a = registered({1, 0.5f, 1}, 100, {0, 0.4f, 0});
  ContactList list;
  a->findWorldContacts(list);
  EXPECT_TRUE(list.empty()) << "asleep: not tested";
  a->setSleeping(false);
  a->findWorldContacts(list);
  ASSERT_FALSE(list.empty());
  for (const Contact& c : list) {
    EXPECT_NEAR(c.point.y, 0.0f, 1e-5f);
    EXPECT_NEAR(c.normal.y, 1.0f, 1e-5f);
    EXPECT_GT(c.depth, 0.1f);
  }
  // The query names the body's node as its body.
  EXPECT_EQ(MovableBody::worldRays().getBodyMovable(), a->node);
  // One ray for each of the box's four diagonals.
  EXPECT_EQ(MovableBody::worldRays().rayCount, 4);
  // Lifts the bottom to 2 - 0.5 = 1.5 over the floor, out of the diagonals' reach.
  a->moveTo({0, 2, 0});
  list.clear();
  a->findWorldContacts(list);
  EXPECT_TRUE(list.empty()) << "clear of the floor";
}

}  // namespace
}  // namespace racetest
