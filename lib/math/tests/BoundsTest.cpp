/*
 * Checks the axis-aligned box and the bounding sphere: construction, printing, growing, fitting
 * and transforming. Box transforms are compared with a plain reference that carries the eight
 * corners one by one, on both the software path and the VU0 path. The static switch Box::useVu0
 * chooses the path and outlives a test, so the test that sets it must also clear it.
 */
#include <gtest/gtest.h>

#include "lib/math/Box.h"

#include <cmath>

#include "console/vu/VectorUnit.h"
#include "lib/Lumo/Vu0Program.h"
#include "lib/math/Matrix4.h"
#include "lib/math/Sphere.h"
#include "lib/math/tests/MathTestUtil.h"

namespace {

using Math::Box;
using Math::Matrix4;
using Math::Sphere;
using Math::Vector3;
using mathtest::near;
using mathtest::print;

static_assert(sizeof(Box) == 32 && alignof(Box) == 16);
static_assert(sizeof(Sphere) == 16 && alignof(Sphere) == 16);

TEST(Box, ConstructionAndValidityWord) {
  Box empty;
  EXPECT_FALSE(empty.isValid());
  EXPECT_EQ(print(empty), "{ INVALID BBOX }");

  Box b(Vector3(0, 0, 0), Vector3(1, 2, 3));
  EXPECT_EQ(b.valid(), 1);
  EXPECT_EQ(print(b), "{[0,0,0],[1,2,3]}");
  // The word is an integer in the minimum's w slot, and copies keep it.
  int32_t word;
  std::memcpy(&word, reinterpret_cast<const char*>(&b) + 12, sizeof word);
  EXPECT_EQ(word, 1);
  b.setValid(0x7fc00001);  // a NaN pattern as a float
  Box copy = b;
  Box assigned;
  assigned = b;
  // Vector3 copies clear w, so the box has to carry the word across by itself.
  EXPECT_EQ(copy.valid(), 0x7fc00001);
  EXPECT_EQ(assigned.valid(), 0x7fc00001);
  b.setEmpty();
  EXPECT_EQ(print(b), "{ INVALID BBOX }");
}

TEST(Box, Growing) {
  Box b;
  b.add(Vector3(1, 1, 1));
  EXPECT_EQ(print(b), "{[1,1,1],[1,1,1]}");
  b.add(Vector3(-1, 2, 0.5f));
  EXPECT_EQ(print(b), "{[-1,1,0.5],[1,2,1]}");
  // z = 1 lies on the box's upper face, so this also requires the bounds to be inclusive.
  EXPECT_TRUE(b.contains(Vector3(0, 1.5f, 1)));
  EXPECT_FALSE(b.contains(Vector3(0, 2.5f, 1)));
  Box c;
  c.add(b);
  EXPECT_EQ(print(c), print(b));
  c.add(Box());
  EXPECT_EQ(print(c), print(b));
  EXPECT_EQ(b.getCentre(), Vector3(0, 1.5f, 0.75f));
  EXPECT_FALSE(Box().contains(Vector3::zero));
}

// The box of the eight corners, each carried on its own.
Box cornersCarried(const Box& b, const Matrix4& m) {
  Box out;
  for (int k = 0; k < 8; ++k) {
    // Bits 0, 1 and 2 of k choose the minimum or maximum in x, y and z: k = 5 gives (min x, max y,
    // min z).
    Vector3 p(k & 1 ? b.min.x : b.max.x, k & 2 ? b.min.y : b.max.y, k & 4 ? b.min.z : b.max.z);
    out.add(p.transformPoint(m));
  }
  return out;
}

TEST(Box, TransformBoundsTheCarriedCornersOnBothPaths) {
  Matrix4 turned = Matrix4().setRotationXYZ(0.4f, -1.1f, 2.5f);
  turned.setPosition(3, -2, 7);
  Matrix4 sheared(0.5f, 0.25f, -1, 0, 2, 1, 0.5f, 0, -0.75f, 0, 1.5f, 0, 3, -2, 7, 1);
  struct Case {
    const char* what;
    Matrix4 m;
  } cases[] = {{"identity", Matrix4::identity}, {"turned and moved", turned}, {"sheared", sheared}};
  const Box from(Vector3(-1, 0, 2), Vector3(3, 1, 5));
  // The unit is reset and the program loaded before the loop's second pass switches to VU0.
  vu::unit(0).reset();
  Lumo::Vu0Program::load();
  for (bool vu0 : {false, true}) {
    Box::useVu0 = vu0;
    for (const Case& c : cases) {
      Box b = from;
      b.transform(c.m);
      const Box want = cornersCarried(from, c.m);
      EXPECT_TRUE(b.isValid()) << c.what << " vu0 " << vu0;
      EXPECT_TRUE(near(b.min, want.min, 1e-5f) && near(b.max, want.max, 1e-5f)) << c.what << " vu0 " << vu0;
      Box empty;
      empty.transform(c.m);
      EXPECT_FALSE(empty.isValid()) << c.what << " vu0 " << vu0;
    }
  }
  // Restores the shared switch for later tests; EXPECT failures do not leave the function, so this
  // line is still reached.
  Box::useVu0 = false;
  // The software path writes the word 1.
  Box flagged(Vector3(0, 0, 0), Vector3(1, 1, 1));
  flagged.setValid(7);
  EXPECT_EQ(flagged.transform(turned).valid(), 1);
}

TEST(Sphere, SetAndPrint) {
  Sphere s;
  EXPECT_EQ(print(s), "{ INVALID SPHERE }");
  s.set(Vector3(1, 0, 0), 2);
  EXPECT_EQ(print(s), "{2 [1,0,0]}");
  s.setRadius(0.5f);
  EXPECT_EQ(s.getCentre(), Vector3(1, 0, 0));
  EXPECT_EQ(s.getRadius(), 0.5f);
  Sphere copy = s;
  EXPECT_EQ(copy.getRadius(), 0.5f);
  s.setRadius(0);
  EXPECT_EQ(print(s), "{ INVALID SPHERE }");
}

TEST(Sphere, FromBox) {
  Sphere s;
  s.setFromBox(Box(Vector3(0, 0, 0), Vector3(2, 4, 4)));
  EXPECT_EQ(s.getCentre(), Vector3(1, 2, 2));
  EXPECT_EQ(s.getRadius(), 3.0f);
  // The validity word is not consulted.
  Box stale(Vector3(0, 0, 0), Vector3(0, 0, 2));
  stale.setEmpty();
  s.setFromBox(stale);
  EXPECT_EQ(s.getRadius(), 1.0f);
}

TEST(Sphere, FromPoints) {
  Sphere s(Vector3(5, 5, 5), 3);
  s.setFromPoints(nullptr, 0);
  EXPECT_EQ(s.getCentre(), Vector3(5, 5, 5));
  EXPECT_EQ(s.getRadius(), -1.0f);
  EXPECT_EQ(print(s), "{ INVALID SPHERE }");

  const Vector3 one[] = {{1, 2, 3}};
  s.setFromPoints(one, 1);
  EXPECT_EQ(s.getCentre(), Vector3(1, 2, 3));
  EXPECT_EQ(s.getRadius(), 0.000001f);

  const Vector3 two[] = {{0, 0, 0}, {2, 0, 0}};
  s.setFromPoints(two, 2);
  EXPECT_EQ(s.getCentre(), Vector3(1, 0, 0));
  EXPECT_EQ(s.getRadius(), 1.0f);

  // The pair farthest apart seeds the sphere: here the z pair.
  const Vector3 seeds[] = {{0, 0, 0}, {1, 0, 3}, {0, 2, 3}, {0, 0, 6}};
  // Squared spans are 10, 13 and 36 for x, y and z; the z pair gives radius 3, which already holds
  // the other two points.
  s.setFromPoints(seeds, 4);
  EXPECT_EQ(s.getCentre(), Vector3(0, 0, 3));
  EXPECT_EQ(s.getRadius(), 3.0f);

  Vector3 cube[8];
  for (int i = 0; i < 8; ++i) cube[i] = Vector3(i & 1, (i >> 1) & 1, (i >> 2) & 1);
  // All three spans tie at 1, so the x pair seeds radius 0.5 and the growing pass has to take in
  // the far corners.
  s.setFromPoints(cube, 8);
  for (const Vector3& p : cube)
    EXPECT_LE((p - s.getCentre()).length(), s.getRadius() + 1e-6f) << print(p);

  // The second pass grows the sphere toward a point outside it.
  const Vector3 spread[] = {{-1, 0, 0}, {1, 0, 0}, {0, 0.9f, 0}, {0, 0, 0}, {0.5f, 1.5f, 0}};
  // The y pair, (-1, 0, 0) and (0.5, 1.5, 0), has the largest squared span, 4.5 against 4 for x,
  // and seeds a radius of about 1.06; (1, 0, 0) lies outside at about 1.46 and grows it to about
  // 1.26.
  s.setFromPoints(spread, 5);
  for (const Vector3& p : spread)
    EXPECT_LE((p - s.getCentre()).length(), s.getRadius() + 1e-6f) << print(p);
  EXPECT_GT(s.getRadius(), 1.0f);
}

TEST(Sphere, TransformMovesOnlyTheCentre) {
  Sphere s(Vector3(1, 0, 0), 2);
  // A scale of 2 would show in the radius if it were applied there; the centre goes from (1, 0, 0)
  // to (2, 0, 0), then up by 1.
  Matrix4 m = Matrix4().setScale(Vector3(2, 2, 2));
  m.setPosition(0, 1, 0);
  s.transform(m);
  EXPECT_EQ(s.getCentre(), Vector3(2, 1, 0));
  EXPECT_EQ(s.getRadius(), 2.0f);
}

}  // namespace
