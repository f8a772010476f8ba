/*
 * Checks the oriented box: construction and scaling, transforms, overlap, ray hits, and the
 * push-apart and contact queries. Small cases use boxes placed so that distances can be worked out
 * by hand. The overlap test is also compared with a separate separating-axis routine over
 * thousands of generated box pairs. The box keeps local values and world values side by side;
 * several tests check which of the two a setter changes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "lib/math/OrientedBox.h"
#include "lib/math/tests/MathTestUtil.h"

namespace {

using Math::Matrix4;
using Math::OrientedBox;
using Math::Ray;
using Math::Vector3;
using mathtest::near;
using mathtest::print;

constexpr float kPi = 3.1415927f;

static_assert(sizeof(OrientedBox) == 12 * 16 && alignof(OrientedBox) == 16);

// The arguments are in a different order from the constructor's, which takes the matrix second.
// Leaving the matrix out gives a box aligned with the world axes.
OrientedBox box(const Vector3& centre, const Vector3& half, const Matrix4& m = Matrix4::identity) {
  return OrientedBox(centre, m, half);
}

TEST(OrientedBox, ConstructionAndScale) {
  OrientedBox empty;
  EXPECT_EQ(empty.scale, Vector3(1, 1, 1));
  // A default box reports a radius of -1, not 0, although its centre and axes are zero and its
  // scale is 1.
  EXPECT_EQ(empty.getRadius(), -1.0f);
  EXPECT_EQ(empty.worldCentre, Vector3::zero);
  EXPECT_EQ(empty.axes[1], Vector3::zero);

  Matrix4 m = Matrix4().setRotationZ(kPi / 2);
  m.setPosition(100, 100, 100);  // not used
  OrientedBox b(Vector3(1, 2, 3), m, Vector3(1, 2, 2));
  EXPECT_EQ(b.worldCentre, Vector3(1, 2, 3));
  EXPECT_TRUE(near(b.axes[0], Vector3(0, 1, 0)));
  EXPECT_TRUE(near(b.worldAxes[1], Vector3(-1, 0, 0)));
  // The radius is the length of the half extents, sqrt(1 + 4 + 4) = 3. It follows the scale, so
  // doubling gives 6 below.
  EXPECT_EQ(b.getRadius(), 3.0f);
  b.setScale(Vector3(2, 2, 2));
  // Scaling changes the world extents and leaves the local ones alone, so a second setScale would
  // start from (1, 2, 2) again and not compound.
  EXPECT_EQ(b.worldHalfExtents, Vector3(2, 4, 4));
  EXPECT_EQ(b.halfExtents, Vector3(1, 2, 2));
  EXPECT_EQ(b.getRadius(), 6.0f);
  b.setHalfExtents(Vector3(1, 1, 1));  // keeps the scale
  EXPECT_EQ(b.worldHalfExtents, Vector3(2, 2, 2));
}

TEST(OrientedBox, TransformNormalisesWorldAxes) {
  OrientedBox b = box(Vector3(1, 0, 0), Vector3(1, 1, 1));
  Matrix4 m = Matrix4().setRotationY(kPi / 2);
  m.scale(Vector3(3, 3, 3));
  m.setPosition(0, 5, 0);
  b.setTransform(m);
  // The transform scales, then turns, then moves: (1, 0, 0) becomes (3, 0, 0), then (0, 0, -3),
  // then (0, 5, -3).
  EXPECT_TRUE(near(b.worldCentre, Vector3(0, 5, -3)));
  EXPECT_TRUE(near(b.worldAxes[0], Vector3(0, 0, -1)));
  // The matrix columns have length 3, so this holds only if the world axes are normalised.
  // Projections in the overlap and ray tests depend on unit axes.
  EXPECT_NEAR(b.worldAxes[2].length(), 1.0f, 1e-6f);
  EXPECT_EQ(b.centre, Vector3(1, 0, 0));
  EXPECT_EQ(b.worldHalfExtents, Vector3(1, 1, 1));  // not scaled by the transform
}

TEST(OrientedBox, OverlapOnFaceAxes) {
  OrientedBox a = box(Vector3(0, 0, 0), Vector3(1, 1, 1));
  // Touching counts as overlap. On the diagonal, a centre at (1.71, 1.71) is 1.71 * sqrt(2) =
  // 2.418 away, just over the 2.414 that both boxes cover in that direction, while 1.70 gives
  // 2.404. Along x alone both would seem to overlap.
  struct Case {
    const char* name;
    OrientedBox b;
    int overlaps;
  } cases[] = {
      {"touching along x", box(Vector3(2, 0, 0), Vector3(1, 1, 1)), 1},
      {"a hair apart", box(Vector3(2.0001f, 0, 0), Vector3(1, 1, 1)), 0},
      {"touching along z", box(Vector3(0, 0, -2), Vector3(1, 1, 1)), 1},
      {"disjoint", box(Vector3(5, 5, 5), Vector3(1, 1, 1)), 0},
      {"nested", box(Vector3(0.2f, 0.1f, 0), Vector3(0.3f, 0.3f, 0.3f)), 1},
      {"enclosing", box(Vector3(0, 0, 0), Vector3(5, 5, 5)), 1},
      // Turned 45 degrees about z: its corner reaches 1 + sqrt(2) along x.
      {"corner touching", box(Vector3(2.41f, 0, 0), Vector3(1, 1, 1), Matrix4().setRotationZ(kPi / 4)), 1},
      {"corner apart", box(Vector3(2.42f, 0, 0), Vector3(1, 1, 1), Matrix4().setRotationZ(kPi / 4)), 0},
      // Along the diagonal only the turned box's own axis separates.
      {"turned box's axis", box(Vector3(1.71f, 1.71f, 0), Vector3(1, 1, 1), Matrix4().setRotationZ(kPi / 4)), 0},
      {"turned box's axis, close", box(Vector3(1.70f, 1.70f, 0), Vector3(1, 1, 1), Matrix4().setRotationZ(kPi / 4)), 1},
  };
  // Both directions are asked because the answer must not depend on which box is the caller, even
  // though the axes are then visited from the other side.
  for (const Case& c : cases) {
    EXPECT_EQ(a.overlaps(c.b), c.overlaps) << c.name;
    EXPECT_EQ(c.b.overlaps(a), c.overlaps) << c.name;
  }
  OrientedBox small = box(Vector3(0.5f, 0, 0), Vector3(0.5f, 0.5f, 0.5f));
  // The two boxes overlap, yet the answer depends on who asks: the smaller box gets 0 for the
  // larger one, and a box gets 0 for itself.
  EXPECT_EQ(a.overlapsSmaller(small), 1);
  EXPECT_EQ(small.overlapsSmaller(a), 0);
  EXPECT_EQ(a.overlapsSmaller(a), 0);  // strictly shorter only
}

// An independent separating-axis test over the fifteen axes, for comparison.
// Returns 1 for overlap, 0 for separated, -1 when too close to call.
int referenceOverlap(const OrientedBox& a, const OrientedBox& b, bool& edgeOnly) {
  // Three face normals of each box, then the nine cross products of their edges. The order
  // matters: the loop below treats an index under 6 as a face axis.
  Vector3 axes[15];
  int n = 0;
  for (int i = 0; i < 3; ++i) axes[n++] = a.worldAxes[i];
  for (int j = 0; j < 3; ++j) axes[n++] = b.worldAxes[j];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) axes[n++] = cross(a.worldAxes[i], b.worldAxes[j]);
  Vector3 t = b.worldCentre - a.worldCentre;
  bool faceSeparates = false, edgeSeparates = false;
  for (int k = 0; k < n; ++k) {
    float l = axes[k].length();
    // Nearly parallel edges have a cross product close to zero, which gives no usable direction.
    // In that case the face normals already cover the separation.
    if (l < 1e-3f) continue;
    Vector3 axis = axes[k] / l;
    // ra and rb are the half widths of the boxes as seen along the axis: each half extent times
    // the absolute cosine between its box axis and the test axis, summed.
    float ra = 0, rb = 0;
    for (int i = 0; i < 3; ++i) {
      ra += a.worldHalfExtents[i] * std::fabs(a.worldAxes[i].dot(axis));
      rb += b.worldHalfExtents[i] * std::fabs(b.worldAxes[i].dot(axis));
    }
    float gap = std::fabs(t.dot(axis)) - (ra + rb);
    // A gap this close to zero could be decided either way by rounding, so the pair is given up at
    // once. edgeOnly is not written on this path.
    if (std::fabs(gap) < 1e-3f) return -1;
    // The conditional picks which flag to set. There is no early exit on a separating axis because
    // edgeOnly needs the verdict of every axis.
    if (gap > 0) (k < 6 ? faceSeparates : edgeSeparates) = true;
  }
  edgeOnly = edgeSeparates && !faceSeparates;
  return faceSeparates || edgeSeparates ? 0 : 1;
}

TEST(OrientedBox, OverlapAgreesWithAllFifteenAxes) {
  uint32_t seed = 12345;
  auto next = [&seed](float lo, float hi) {
    // Unsigned arithmetic wraps by definition, so the sequence is repeatable. The shift leaves 24
    // bits, which a float holds exactly, and dividing by 2 to the 24th gives a fraction below 1.
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  int compared = 0, edgeOnlyCases = 0;
  for (int i = 0; i < 4000; ++i) {
    // C++ does not fix the order in which the arguments of a call are evaluated, so different
    // compilers may build different boxes from the same seed.
    OrientedBox a = box(Vector3(0, 0, 0), Vector3(next(0.2f, 2), next(0.2f, 2), next(0.2f, 2)),
                        Matrix4().setRotationXYZ(next(-3, 3), next(-3, 3), next(-3, 3)));
    OrientedBox b = box(Vector3(next(-4, 4), next(-4, 4), next(-4, 4)),
                        Vector3(next(0.2f, 2), next(0.2f, 2), next(0.2f, 2)),
                        Matrix4().setRotationXYZ(next(-3, 3), next(-3, 3), next(-3, 3)));
    bool edgeOnly = false;
    int expected = referenceOverlap(a, b, edgeOnly);
    if (expected < 0) continue;
    ++compared;
    edgeOnlyCases += edgeOnly;
    ASSERT_EQ(a.overlaps(b), expected) << "case " << i << ": " << print(a) << " " << print(b);
  }
  // Guards against an empty success: if the reference called most pairs undecided, the loop would
  // pass without having tested much.
  EXPECT_GT(compared, 3000);
  EXPECT_GT(edgeOnlyCases, 20);  // cases that only an edge axis separates took part
}

TEST(OrientedBox, RayFromOutsideThroughAFace) {
  OrientedBox b = box(Vector3(0, 0, 0), Vector3(1, 2, 3));
  Vector3 entry, entryNormal, exit, exitNormal;
  // The ray has a start, a direction and a length. It runs from x = -5 to x = 15, so it crosses
  // the box at distances 4 and 6.
  Ray ray(Vector3(-5, 0, 0), Vector3(1, 0, 0), 20);
  ASSERT_EQ(b.intersectRay(ray, entry, entryNormal, exit, exitNormal), 1);
  EXPECT_EQ(entry, Vector3(-1, 0, 0));
  EXPECT_EQ(entryNormal, Vector3(-1, 0, 0));
  EXPECT_EQ(exit, Vector3(1, 0, 0));
  EXPECT_EQ(exitNormal, Vector3(1, 0, 0));

  Ray down(Vector3(0.5f, 10, 0.5f), Vector3(0, -1, 0), 20);
  ASSERT_EQ(b.intersectRay(down, entry, entryNormal, exit, exitNormal), 1);
  EXPECT_EQ(entry, Vector3(0.5f, 2, 0.5f));
  EXPECT_EQ(entryNormal, Vector3(0, 1, 0));
  EXPECT_EQ(exit, Vector3(0.5f, -2, 0.5f));
  EXPECT_EQ(exitNormal, Vector3(0, -1, 0));

  // Long enough to enter but not to leave: exit outputs stay zero.
  Ray shortRay(Vector3(-5, 0, 0), Vector3(1, 0, 0), 5);
  // Length 5 ends at x = 0, past the entry at distance 4 but short of the exit at 6. The exit
  // vectors still hold the previous hit, so the call must clear them.
  ASSERT_EQ(b.intersectRay(shortRay, entry, entryNormal, exit, exitNormal), 1);
  EXPECT_EQ(entry, Vector3(-1, 0, 0));
  EXPECT_EQ(exit, Vector3::zero);
  EXPECT_EQ(exitNormal, Vector3::zero);

  // Turned box: the normal is the world face normal.
  OrientedBox turned = box(Vector3(0, 0, 0), Vector3(1, 1, 1), Matrix4().setRotationY(kPi / 2));
  Vector3 point, normal;
  // After the turn the box's local x axis points along -z, so the ray meets the local -x face. The
  // normal comes back in world space, facing the ray.
  ASSERT_EQ(turned.intersectRayFirst(Ray(Vector3(0, 0, 5), Vector3(0, 0, -1), 10), point, normal), 1);
  EXPECT_TRUE(near(point, Vector3(0, 0, 1)));
  EXPECT_TRUE(near(normal, Vector3(0, 0, 1)));
}

TEST(OrientedBox, RayMisses) {
  OrientedBox b = box(Vector3(0, 0, 0), Vector3(1, 1, 1));
  // The first ray needs a length of 4 and has 3. The last is within the box's y range from
  // distance 2.5 to 5 but gets to x = -1 only at about 6.7, so the ranges never coincide and there
  // is no hit.
  struct Case {
    const char* name;
    Ray ray;
  } cases[] = {
      {"too short", Ray(Vector3(-5, 0, 0), Vector3(1, 0, 0), 3)},
      {"pointing away", Ray(Vector3(-5, 0, 0), Vector3(-1, 0, 0), 100)},
      {"parallel outside", Ray(Vector3(-5, 2, 0), Vector3(1, 0, 0), 100)},
      {"parallel outside, long", Ray(Vector3(-5, 0, 1.5f), Vector3(1, 0, 0), 1e6f)},
      {"passing by", Ray(Vector3(-5, 3, 0), Vector3(0.6f, -0.8f, 0), 100)},
  };
  for (const Case& c : cases) {
    Vector3 entry(9, 9, 9), entryNormal, exit, exitNormal;
    EXPECT_EQ(b.intersectRay(c.ray, entry, entryNormal, exit, exitNormal), 0) << c.name;
  }
}

TEST(OrientedBox, RayFromInsideReportsItsExitAsEntry) {
  OrientedBox b = box(Vector3(0, 0, 0), Vector3(1, 1, 1));
  Vector3 entry, entryNormal, exit, exitNormal;
  ASSERT_EQ(b.intersectRay(Ray(Vector3(0.5f, 0, 0), Vector3(0, 0, 1), 5), entry, entryNormal, exit,
                           exitNormal),
            1);
  // With no entry ahead of the start, the face the ray leaves through, at distance 1, is reported
  // in the entry outputs, and the exit outputs are zero. Its normal points along the ray, not
  // against it.
  EXPECT_EQ(entry, Vector3(0.5f, 0, 1));
  EXPECT_EQ(entryNormal, Vector3(0, 0, 1));
  EXPECT_EQ(exit, Vector3::zero);
  // The ray ends at z = 0.5, still inside, and meets no face, so the result is 0 even though it
  // lies within the box.
  EXPECT_EQ(b.intersectRay(Ray(Vector3(0.5f, 0, 0), Vector3(0, 0, 1), 0.5f), entry, entryNormal,
                           exit, exitNormal),
            0);
  // A ray starting on a face: distance 0 is no entry; the exit is the far face.
  ASSERT_EQ(b.intersectRay(Ray(Vector3(-1, 0, 0), Vector3(1, 0, 0), 5), entry, entryNormal, exit,
                           exitNormal),
            1);
  EXPECT_EQ(entry, Vector3(1, 0, 0));
  EXPECT_EQ(entryNormal, Vector3(1, 0, 0));
}

TEST(OrientedBox, DepthAlong) {
  OrientedBox b = box(Vector3(0, 0, 0), Vector3(1, 1, 1));
  Vector3 point, normal;
  float depth = -1;
  ASSERT_EQ(b.depthAlong(Vector3(0.5f, 0, 0), Vector3(1, 0, 0), point, normal, depth), 1);
  // The point is found by going back against the direction: from x = 0.5 to the face at x = -1.
  EXPECT_EQ(point, Vector3(-1, 0, 0));
  EXPECT_EQ(normal, Vector3(-1, 0, 0));
  // The distance back to that face is 1.5; the reported depth is 0.01 more.
  EXPECT_FLOAT_EQ(depth, 1.51f);
  EXPECT_EQ(b.depthAlong(Vector3(5, 5, 5), Vector3(1, 0, 0), point, normal, depth), 0);
  // For a point outside, the depth is set to 0 and does not keep the 1.51 from the call before.
  EXPECT_EQ(depth, 0.0f);
}

TEST(OrientedBox, SeparateApartBoxesStays) {
  OrientedBox a = box(Vector3(0, 0, 0), Vector3(1, 1, 1));
  OrientedBox b = box(Vector3(3, 0, 0), Vector3(1, 1, 1));
  Vector3 point, normal;
  float distance = 0;
  // The result is 1 although the boxes do not touch, so callers cannot read it as a sign of
  // overlap. A stays in place and the distance is a fixed small 0.02.
  EXPECT_EQ(a.separate(b, Vector3::zero, point, normal, distance), 1);
  EXPECT_EQ(a.worldCentre, Vector3(0, 0, 0));
  EXPECT_EQ(distance, 0.02f);
  EXPECT_EQ(point, Vector3(2, 0, 0));  // where the line of centres leaves B
  EXPECT_EQ(normal, Vector3(-1, 0, 0));
}

TEST(OrientedBox, SeparateOverlappingBoxes) {
  // Along x the boxes reach 1 + 1 = 2, so centres 1.5 apart overlap by 0.5. In the second case y
  // overlaps by 1.5, and the smaller 0.5 is expected. Equal centres need the full 2.
  struct Case {
    const char* name;
    Vector3 bCentre;
    Vector3 displacement;
    float distance;
  } cases[] = {
      {"side by side", Vector3(1.5f, 0, 0), Vector3::zero, 0.5f},
      {"above and aside", Vector3(1.5f, 0.5f, 0), Vector3::zero, 0.5f},
      {"straight above", Vector3(0, 1.5f, 0), Vector3::zero, 0.5f},
      {"straight below", Vector3(0, -1.5f, 0), Vector3::zero, 0.5f},
      {"same centre", Vector3(0, 0, 0), Vector3::zero, 2.0f},
  };
  for (const Case& c : cases) {
    OrientedBox a = box(Vector3(0, 0, 0), Vector3(1, 1, 1));
    OrientedBox b = box(c.bCentre, Vector3(1, 1, 1));
    Vector3 point, normal;
    float distance = 0;
    EXPECT_EQ(a.separate(b, c.displacement, point, normal, distance), 1) << c.name;
    EXPECT_NEAR(distance, c.distance, 0.03f) << c.name;
    // With equal centres the line between them has no direction, and normalising it would give
    // NaN. The check makes sure that case still yields a usable position.
    EXPECT_TRUE(std::isfinite(a.worldCentre.x) && std::isfinite(a.worldCentre.y) &&
                std::isfinite(a.worldCentre.z))
        << c.name;
    // Moved away from B, by about the reported distance.
    EXPECT_NEAR((a.worldCentre - Vector3::zero).length(), c.distance, 0.03f) << c.name;
    // A started at the origin, so the length of B's centre is the original distance. It must grow,
    // which rules out a push through B.
    EXPECT_GT((a.worldCentre - b.worldCentre).length(), c.bCentre.length()) << c.name;
  }
}

TEST(OrientedBox, ContactAlong) {
  OrientedBox a = box(Vector3(0, 0, 0), Vector3(1, 1, 1));
  OrientedBox b = box(Vector3(1.8f, 0, 0), Vector3(1, 1, 1));
  Vector3 point(7, 7, 7), normal(7, 7, 7);
  // best is both input and output: a contact replaces the outputs only if its overlap is larger
  // than the value passed in.
  float best = 0;
  EXPECT_NE(a.contactAlong(b, Vector3(0, 0, 0), Vector3(1, 0, 0), point, normal, best), 0);
  // A ends at x = 1 and B begins at 0.8. The overlap is 0.2, the point is halfway at 0.9, and the
  // normal points from B towards A.
  EXPECT_TRUE(near(point, Vector3(0.9f, 0, 0)));
  EXPECT_EQ(normal, Vector3(-1, 0, 0));
  EXPECT_NEAR(best, 0.2f, 1e-5f);
  // A smaller overlap does not replace the best one.
  OrientedBox c = box(Vector3(1.9f, 0, 0), Vector3(1, 1, 1));
  // This overlap is 2 - 1.9 = 0.1, below the 0.2 already held, so one best value can be carried
  // through a series of boxes.
  a.contactAlong(c, Vector3(0, 0, 0), Vector3(1, 0, 0), point, normal, best);
  EXPECT_NEAR(best, 0.2f, 1e-5f);
  // Behind the box along d: nothing is written.
  Vector3 untouched(7, 7, 7);
  float unchanged = 0;
  // The return value is non-zero although nothing is written, so it does not tell whether a
  // contact was stored; a change in best does.
  EXPECT_NE(a.contactAlong(b, Vector3(-0.5f, 0, 0), Vector3(1, 0, 0), untouched, untouched,
                           unchanged),
            0);
  EXPECT_EQ(untouched, Vector3(7, 7, 7));
  EXPECT_EQ(unchanged, 0.0f);
}

TEST(OrientedBox, Printers) {
  OrientedBox b = box(Vector3(0, 0, 0), Vector3(1, 1, 1));
  // For this unturned box the third group equals its first axis; the other two axes do not appear
  // in the text.
  EXPECT_EQ(print(b), "[0,0,0][1,1,1][1,0,0]");
  EXPECT_EQ(print(Ray(Vector3(0, 1, 0), Vector3(1, 0, 0), 5)), "{[0,1,0],[1,0,0],5}");
}

}  // namespace
