#include <gtest/gtest.h>

#include "lib/Lumo/Collision.h"

namespace {

using Math::Vector3;

void expectVector(const Vector3& v, float x, float y, float z) {
  EXPECT_EQ(v.x, x);
  EXPECT_EQ(v.y, y);
  EXPECT_EQ(v.z, z);
}

TEST(CollisionData, Defaults) {
  CollisionData d;
  expectVector(d.origin, 0, 0, 0);
  expectVector(d.direction, 1, 0, 0);
  EXPECT_EQ(d.length, 1.0f);
  EXPECT_FALSE(d.bbox.isValid());
  expectVector(d.bbox.min, 0, 0, 0);
  expectVector(d.bbox.max, 0, 0, 0);
  expectVector(d.hitNormal2, 0, 0, 0);
  GroupCollisionData q;
  EXPECT_EQ(q.collisionDataList.begin(), nullptr);
  EXPECT_EQ(q.maxCollisionType, 0);
  EXPECT_EQ(q.rayCount, 0);
  EXPECT_FALSE(q.bbox.isValid());
}

TEST(GroupCollisionData, UpdateBoxesTheRayAndTheQuery) {
  struct Case {
    Vector3 origin, direction;
    float length;
    Vector3 min, max;
  };
  const Case cases[] = {
      {{1, 2, 3}, {0, -1, 0}, 10, {1, -8, 3}, {1, 2, 3}},
      {{0, 0, 0}, {1, 1, -1}, 2, {0, 0, -2}, {2, 2, 0}},
      {{5, 5, 5}, {0, 0, 0}, 4, {5, 5, 5}, {5, 5, 5}},
  };
  for (const Case& c : cases) {
    GroupCollisionData q;
    q.reset();
    q.resize(1);
    q.update(c.origin, c.direction, c.length);
    ASSERT_EQ(q.rayCount, 1);
    const CollisionData& r = q.collisionDataList[0];
    EXPECT_TRUE(r.bbox.isValid());
    expectVector(r.bbox.min, c.min.x, c.min.y, c.min.z);
    expectVector(r.bbox.max, c.max.x, c.max.y, c.max.z);
    EXPECT_EQ(r.hitDistance, -1.0f);
    EXPECT_EQ(r.hitDistance2, -1.0f);
    EXPECT_EQ(r.hitInfo, 0u);
    EXPECT_EQ(r.length, c.length);
    // The first ray after a reset replaces the query box whatever it held.
    EXPECT_TRUE(q.bbox.isValid());
    expectVector(q.bbox.min, c.min.x, c.min.y, c.min.z);
    expectVector(q.bbox.max, c.max.x, c.max.y, c.max.z);
    q.collisionDataList.release();
  }
}

TEST(GroupCollisionData, SecondRayExtendsAndResetEmpties) {
  GroupCollisionData q;
  q.bbox.set(Vector3(-100, -100, -100), Vector3(100, 100, 100));
  q.bbox.setValid(0);  // an empty box with stale corners
  q.update({1, 2, 3}, {0, -1, 0}, 10);
  expectVector(q.bbox.min, 1, -8, 3);
  q.update({0, 0, 0}, {4, 0, 5}, 1);
  expectVector(q.bbox.min, 0, -8, 0);
  expectVector(q.bbox.max, 4, 2, 5);
  EXPECT_EQ(q.rayCount, 2);
  q.collisionDataList[0].hitPoint.set(9, 9, 9);
  q.reset();
  EXPECT_EQ(q.rayCount, 0);
  EXPECT_FALSE(q.bbox.isValid());
  EXPECT_EQ(q.collisionDataList.size(), 2);
  // An earlier use's points stay; distances go back to -1.
  q.collisionDataList[0].hitDistance = 3;
  q.update({0, 0, 0}, {1, 0, 0}, 1);
  expectVector(q.collisionDataList[0].hitPoint, 9, 9, 9);
  EXPECT_EQ(q.collisionDataList[0].hitDistance, -1.0f);
  q.collisionDataList.release();
}

TEST(GroupCollisionData, ResizeOnlyGrows) {
  GroupCollisionData q;
  q.resize(6);
  EXPECT_EQ(q.collisionDataList.size(), 6);
  EXPECT_EQ(q.collisionDataList.capacity(), 6);
  q.resize(4);
  EXPECT_EQ(q.collisionDataList.size(), 6);
  q.collisionDataList.release();

  // Two records with room for eight: no new buffer, records 2 and 3 keep what they held.
  q.collisionDataList.reserve(8);
  q.collisionDataList.setSize(4);
  q.collisionDataList[2].length = 42;
  q.collisionDataList[3].hitInfo = 7;
  q.collisionDataList.setSize(2);
  CollisionData* buffer = q.collisionDataList.begin();
  q.resize(4);
  EXPECT_EQ(q.collisionDataList.begin(), buffer);
  EXPECT_EQ(q.collisionDataList.size(), 4);
  EXPECT_EQ(q.collisionDataList[2].length, 42.0f);
  EXPECT_EQ(q.collisionDataList[3].hitInfo, 7u);
  q.collisionDataList.release();
}

TEST(GroupCollisionData, UpdateGrowsAFullList) {
  GroupCollisionData q;
  q.resize(2);
  q.update({0, 0, 0}, {1, 0, 0}, 1);
  q.update({0, 0, 0}, {1, 0, 0}, 2);
  EXPECT_EQ(q.collisionDataList.size(), 2);
  q.update({7, 0, 0}, {0, 0, 1}, 3);
  EXPECT_EQ(q.collisionDataList.size(), 3);
  EXPECT_EQ(q.collisionDataList.capacity(), 3);
  expectVector(q.collisionDataList[2].origin, 7, 0, 0);
  EXPECT_EQ(q.collisionDataList[1].length, 2.0f);
  EXPECT_EQ(q.rayCount, 3);
  q.collisionDataList.release();
}

}  // namespace
