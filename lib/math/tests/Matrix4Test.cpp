/*
 * Checks the 4x4 matrix class: memory layout, point and vector transforms, products, rotation
 * builders, inverses, projections, camera views, decomposition and text form. Expected values come
 * from hand calculation, from products of simpler matrices, or from the 3x3 class and the
 * quaternion. The convention throughout is column vectors with the translation in the last column,
 * so the rightmost factor acts first. Each test builds its own matrices and none depends on
 * another having run.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "lib/math/Matrix4.h"
#include "lib/math/Quaternion.h"
#include "lib/math/tests/MathTestUtil.h"

namespace {

using Math::Angle;
using Math::Matrix3;
using Math::Matrix4;
using Math::Vector3;
using Math::Vector4;
using mathtest::near;
using mathtest::print;

constexpr float kPi = 3.1415927f;

// Sixteen floats with no padding, unlike the 3x3 matrix, so the fourth float of each column is a
// real element of the bottom row.
static_assert(sizeof(Matrix4) == 64 && alignof(Matrix4) == 16);

Matrix4 rx(float a) { return Matrix4().setRotationX(a); }
Matrix4 ry(float a) { return Matrix4().setRotationY(a); }
Matrix4 rz(float a) { return Matrix4().setRotationZ(a); }

// Element (r, c) is 4r + c + 1, so every value is different and a misplaced one can be traced to
// its source. The matrix is singular, so it cannot serve as input to an inverse.
Matrix4 sample() { return Matrix4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16); }

TEST(Matrix4, MemoryLayoutIsOneGroupPerColumn) {
  Matrix4 a = sample();
  // Element (r, c) is stored at m[4 * c + r]: the 8 at row 1, column 3 is m[13].
  const float expected[16] = {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(a.m[i], expected[i]) << "float " << i;
  EXPECT_EQ(a.getRow(1), Vector4(5, 6, 7, 8));
  EXPECT_EQ(a.getColumn(3), Vector4(4, 8, 12, 16));
  float e[16];
  a.getElements(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9], e[10], e[11], e[12],
                e[13], e[14], e[15]);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(e[i], i + 1.0f);

  Matrix4 b;
  // Row 2 and column 0 cross at element (2, 0). The row writes 1 there and the column then
  // replaces it with 7, so the row reads back as (7, 2, 3, 4).
  b.setRow(2, Vector3(1, 2, 3), 4);
  b.setColumn(0, Vector4(5, 6, 7, 8));
  EXPECT_EQ(b.getRow(2), Vector4(7, 2, 3, 4));
  EXPECT_EQ(b.getColumn(0), Vector4(5, 6, 7, 8));
  b.setRow(3, Vector4(9, 9, 9, 9));
  // The separate fourth argument goes to the bottom element of the column, float 7, replacing the
  // 9 just written there. Float 3 belongs to column 0 and keeps its 9.
  b.setColumn(1, Vector3(1, 1, 1), 2);
  EXPECT_EQ(b.m[3], 9.0f);
  EXPECT_EQ(b.m[7], 2.0f);
}

TEST(Matrix4, TransformLayout) {
  // Translation in floats 12 to 14, bottom row (0, 0, 0, 1) in floats 3, 7, 11, 15.
  Matrix4 t = Matrix4().setTranslation(Vector3(1, 2, 3));
  const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(t.m[i], expected[i]) << "float " << i;
  // Read as rows, the rotation's memory holds the images of the axes.
  Matrix4 r = rz(kPi / 2);
  // The first column is where the x axis lands: a quarter turn about z takes it to y. The second
  // column shows y landing on -x.
  EXPECT_TRUE(near(Vector3(r.m[0], r.m[1], r.m[2]), Vector3(0, 1, 0)));
  EXPECT_TRUE(near(Vector3(r.m[4], r.m[5], r.m[6]), Vector3(-1, 0, 0)));
  EXPECT_EQ(r.m[3], 0.0f);
  EXPECT_EQ(r.m[15], 1.0f);
  EXPECT_EQ(r.m[12], 0.0f);
  // setPosition writes only floats 12 to 14.
  Matrix4 s = sample();
  // The sample has a non-trivial bottom row and rotation block, so a setter that reset either to
  // identity values would be noticed.
  s.setPosition(7, 8, 9);
  Matrix4 expectedS = sample();
  expectedS.m[12] = 7, expectedS.m[13] = 8, expectedS.m[14] = 9;
  EXPECT_EQ(s, expectedS);
  EXPECT_EQ(Matrix4().setScale(Vector3(2, 3, 4)),
            Matrix4(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1));
}

TEST(Matrix4, PointsVectorsAndFourComponents) {
  Matrix4 t = Matrix4().setTranslation(Vector3(1, 2, 3));
  Vector3 out(9, 9, 9);
  // A marker in the unused fourth float, to show that the transforms write three components only.
  out.w = 5.0f;
  Matrix4::transformPoint(out, t, Vector3::zero);
  EXPECT_EQ(out, Vector3(1, 2, 3));
  EXPECT_EQ(out.w, 5.0f);  // not written
  // A point picks up the translation and a vector does not, so the zero vector stays zero where
  // the zero point moved to (1, 2, 3).
  Matrix4::transformVector(out, t, Vector3::zero);
  EXPECT_EQ(out, Vector3(0, 0, 0));

  Matrix4 m = rz(kPi / 2);
  m.setPosition(10, 0, 0);
  Vector3 p(1, 0, 0);
  p.transformPoint(m);
  EXPECT_TRUE(near(p, Vector3(10, 1, 0)));
  Vector3 d(1, 0, 0);
  m.transformVector(d);
  EXPECT_TRUE(near(d, Vector3(0, 1, 0)));
  // The last argument is the weight of the translation: the turned vector (0, 1, 0) plus 2 * (10,
  // 0, 0) gives (20, 1, 0).
  Matrix4::transform(out, m, Vector3(1, 0, 0), 2.0f);
  EXPECT_TRUE(near(out, Vector3(20, 1, 0)));
  // The matrix takes the point to (10, 1, 0). Its offset from (10, 4, 2) is (0, 3, 2), and 9 + 4 =
  // 13.
  EXPECT_NEAR(Matrix4::distanceSquared(Vector3(1, 0, 0), m, Vector3(10, 4, 2)), 13.0f, 1e-5f);

  const Vector3 points[] = {{1, 0, 0}, {0, 0, 0}, {2, 0, 1}};
  // After each next, previous is expected to give the distance for the array element before the
  // one just passed: 13 for points[0] after next(&points[1]), then the distance of points[1].
  // points[0] itself is never handed to next.
  Math::DistanceScan scan;
  scan.load(m, Vector3(10, 4, 2));
  EXPECT_EQ(scan.next(&points[1]), Matrix4::distanceSquared(points[1], m, Vector3(10, 4, 2)));
  EXPECT_NEAR(scan.previous(), 13.0f, 1e-5f);
  EXPECT_EQ(scan.next(&points[2]), Matrix4::distanceSquared(points[2], m, Vector3(10, 4, 2)));
  EXPECT_EQ(scan.previous(), Matrix4::distanceSquared(points[1], m, Vector3(10, 4, 2)));

  Matrix4 a = sample();
  Vector4 v(1, -1, 2, 0.5f);
  // Each sum is one row of a times v. Row 0 is 1 * 1 + 2 * -1 + 3 * 2 + 4 * 0.5 = 7; using columns
  // instead would start 1 - 5.
  Vector4 expected(1 - 2 + 6 + 2, 5 - 6 + 14 + 4, 9 - 10 + 22 + 6, 13 - 14 + 30 + 8);
  EXPECT_EQ(a * v, expected);
  Vector4 w = v;
  w.transform(a);
  EXPECT_EQ(w, expected);
}

TEST(Matrix4, ArithmeticAndProduct) {
  Matrix4 a = sample();
  EXPECT_EQ(a + a, a * 2.0f);
  EXPECT_EQ(a - a, Matrix4(0.0f));
  EXPECT_EQ(-a, a * -1.0f);
  Matrix4 h = a;
  h /= 2.0f;
  EXPECT_EQ(h, a * 0.5f);
  Matrix4 b = Matrix4().setRotationXYZ(0.2f, 0.4f, 0.6f);
  b.setPosition(1, 2, 3);
  Vector4 v(1, 2, 3, 1);
  // The entries of a go up to 16, which enlarges rounding errors compared with pure rotations, so
  // the tolerance is wider than the default.
  EXPECT_TRUE(near((a * b) * v, a * (b * v), 1e-4f));
  Matrix4 expected = a * b;
  Matrix4 first = a;
  // As with the 3x3 product, the result must be right when the destination is the left operand,
  // the right operand or, through *=, the matrix itself.
  first.setProduct(first, b);
  Matrix4 second = b;
  second.setProduct(a, second);
  Matrix4 inPlace = a;
  inPlace *= b;
  EXPECT_EQ(first, expected);
  EXPECT_EQ(second, expected);
  EXPECT_EQ(inPlace, expected);
  Matrix4 t = a;
  t.transpose();
  EXPECT_EQ(t, Matrix4(1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16));
}

TEST(Matrix4, NamedRotationsEqualProductsOfSingleAxes) {
  // Three unequal angles, one of them negative, so that exchanged arguments or a lost sign show up
  // in at least one product.
  const float a = -0.7f, b = 1.9f, c = 0.4f;
  struct Case {
    const char* name;
    Matrix4 built;
    Matrix4 product;
  } cases[] = {
      {"XY", Matrix4().setRotationXY(a, b), ry(b) * rx(a)},
      {"YX", Matrix4().setRotationYX(a, b), rx(b) * ry(a)},
      {"XZ", Matrix4().setRotationXZ(a, b), rz(b) * rx(a)},
      {"ZX", Matrix4().setRotationZX(a, b), rx(b) * rz(a)},
      {"YZ", Matrix4().setRotationYZ(a, b), rz(b) * ry(a)},
      {"ZY", Matrix4().setRotationZY(a, b), ry(b) * rz(a)},
      {"XYZ", Matrix4().setRotationXYZ(a, b, c), rz(c) * ry(b) * rx(a)},
      {"XZY", Matrix4().setRotationXZY(a, b, c), ry(c) * rz(b) * rx(a)},
      {"YXZ", Matrix4().setRotationYXZ(a, b, c), rz(c) * rx(b) * ry(a)},
      {"YZX", Matrix4().setRotationYZX(a, b, c), rx(c) * rz(b) * ry(a)},
      {"ZXY", Matrix4().setRotationZXY(a, b, c), ry(c) * rx(b) * rz(a)},
      {"ZYX", Matrix4().setRotationZYX(a, b, c), rx(c) * ry(b) * rz(a)},
  };
  for (const Case& k : cases) EXPECT_TRUE(near(k.built, k.product, 2e-6f)) << k.name;
  EXPECT_TRUE(near(rx(kPi / 2) * Vector4(0, 1, 0, 1), Vector4(0, 0, 1, 1)));
  EXPECT_TRUE(near(ry(kPi / 2) * Vector4(0, 0, 1, 1), Vector4(1, 0, 0, 1)));
  // The same matrices as the three-by-three builders, embedded.
  Matrix3 r3 = Matrix3().setRotationZXY(a, b, c);
  Matrix4 r4 = Matrix4().setRotationZXY(a, b, c);
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(r4(r, k), r3(r, k));
  // Outside the 3x3 block the builder must write identity values itself, since it is called here
  // on a matrix that was given no values.
  EXPECT_EQ(r4.getRow(3), Vector4(0, 0, 0, 1));
  EXPECT_EQ(r4.getColumn(3), Vector4(0, 0, 0, 1));
}

// The arguments come in the order x, z, y, matching the order of application and not the alphabet.
// Unlike the other rotation builders, this one leaves the last row and column as they were;
// starting from the sample makes that visible.
TEST(Matrix4, EulerRotationTurnsAboutXThenZThenYAndSetsOnlyTheBlock) {
  const float x = 0.6f, z = -1.3f, y = 2.2f;
  Matrix4 m = sample();
  m.setRotationEuler(x, z, y);
  const Matrix4 turned = Matrix4().setRotationXZY(x, z, y);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m(r, c), turned(r, c), 2e-6f) << r << "," << c;
  EXPECT_EQ(m.getRow(3), sample().getRow(3));
  EXPECT_EQ(m.getColumn(3), sample().getColumn(3));
  // A quarter turn about x alone carries y onto z.
  Matrix4 quarter = Matrix4::identity;
  // Because the setter touches just the block, the matrix has to start as the identity for the
  // transform of a point with w = 1 to come out right.
  quarter.setRotationEuler(kPi / 2, 0, 0);
  EXPECT_TRUE(near(quarter * Vector4(0, 1, 0, 1), Vector4(0, 0, 1, 1)));
}

TEST(Matrix4, OtherRotationBuilders) {
  Vector3 axis = Vector3(2, -1, 2) / 3.0f;
  // The argument order differs between the classes: axis then angle here, angle then axis for
  // Matrix3.
  Matrix4 r = Matrix4().setRotation(axis, 0.8f);
  Matrix3 r3 = Matrix3().setRotation(0.8f, axis);
  // With a tolerance of 0 the elements must be equal, while a failure still names the first
  // element that differs.
  EXPECT_TRUE(near(r, Matrix4().setRotationTranslation(r3, Vector3::zero), 0.0f));
  Matrix4 rt = Matrix4().setRotationTranslation(r3, Vector3(4, 5, 6));
  EXPECT_EQ(rt.getColumn(3), Vector4(4, 5, 6, 1));
  EXPECT_EQ(rt.getRow(3), Vector4(0, 0, 0, 1));
  // The scale acts first, along the unrotated axes, and the turn follows. The reverse product
  // would stretch along the world axes.
  EXPECT_TRUE(near(Matrix4().setRotationYScale(0.5f, Vector3(2, 3, 4)),
                   ry(0.5f) * Matrix4().setScale(Vector3(2, 3, 4)), 1e-6f));
  Matrix4 half = Matrix4().setRotationBetween(Vector3(0, 0, 1), Vector3(0, 0, -1));
  // A reflection through the xy plane would also send z to -z but has determinant -1, so this line
  // is what requires a half turn.
  EXPECT_NEAR(half.determinant(), 1.0f, 1e-6f);
  EXPECT_TRUE(near(half * Vector4(0, 0, 1, 1), Vector4(0, 0, -1, 1)));
  Matrix4 between = Matrix4().setRotationBetween(Vector3(1, 0, 0), Vector3(0, 0.6f, 0.8f));
  EXPECT_TRUE(near(between * Vector4(1, 0, 0, 0), Vector4(0, 0.6f, 0.8f, 0)));
}

// translate, rotate and scale multiply on the right, so the new step acts before the existing
// transform and is measured along the matrix's own axes.
TEST(Matrix4, CompositionIsInTheLocalFrame) {
  Matrix4 m = Matrix4().setRotationXYZ(0.3f, -0.2f, 1.0f);
  m.setPosition(5, 6, 7);
  Vector3 v(1, 2, 3);
  Vector3 expected;
  Matrix4::transformPoint(expected, m, v);
  Matrix4 t = m;
  t.translate(v);
  Vector3 origin;
  Matrix4::transformPoint(origin, t, Vector3::zero);
  // After translate(v) the local origin must land where the old matrix put the point v, not at the
  // old position plus v.
  EXPECT_TRUE(near(origin, expected));

  // The methods change the matrix they are called on, hence the copies through Matrix4(m). The
  // scale case uses the sample so the bottom row is covered as well: scaling by (1, 2, 3) turns
  // row 0 into (1, 4, 9, 4).
  struct Case {
    const char* name;
    Matrix4 composed;
    Matrix4 product;
  } cases[] = {
      {"rotateX", Matrix4(m).rotateX(0.5f), m * rx(0.5f)},
      {"rotateY", Matrix4(m).rotateY(0.5f), m * ry(0.5f)},
      {"rotateZ", Matrix4(m).rotateZ(0.5f), m * rz(0.5f)},
      {"rotate", Matrix4(m).rotate(Vector3(0, 0.6f, 0.8f), 0.5f),
       m * Matrix4().setRotation(Vector3(0, 0.6f, 0.8f), 0.5f)},
      {"translate", Matrix4(m).translate(v), m * Matrix4().setTranslation(v)},
      {"scale", Matrix4(sample()).scale(v), sample() * Matrix4().setScale(v)},
  };
  for (const Case& c : cases) EXPECT_TRUE(near(c.composed, c.product, 1e-5f)) << c.name;
}

TEST(Matrix4, Inverses) {
  // A frustum has the bottom row (0, 0, -1, 0), so this input exercises the general inverse in a
  // way an affine matrix would not.
  Matrix4 frustum = Matrix4().setFrustum(-1, 2, -0.5f, 1, 1, 20);
  Matrix4 inverse = Matrix4().setInverted(frustum);
  EXPECT_TRUE(near(frustum * inverse, Matrix4::identity, 1e-5f));
  EXPECT_TRUE(near(inverse * frustum, Matrix4::identity, 1e-5f));

  Matrix4 affine = Matrix4().setRotationYXZ(0.4f, 1.2f, -0.3f);
  affine.scale(Vector3(2, 1, 0.5f));
  affine.setPosition(3, -4, 5);
  Matrix4 general = Matrix4().setInverted(affine);
  Matrix4 fast = Matrix4().setInvertedAffine(affine);
  // The general and the affine inverse can be compared here because the bottom row of this matrix
  // is (0, 0, 0, 1).
  EXPECT_TRUE(near(general, fast, 1e-5f));
  EXPECT_TRUE(near(affine * fast, Matrix4::identity, 1e-5f));
  Matrix4 inPlace = affine;
  inPlace.invertAffine();
  EXPECT_EQ(inPlace, fast);
  inPlace = affine;
  inPlace.invert();
  EXPECT_EQ(inPlace, general);

  Matrix4 rotation = Matrix4().setRotationZYX(0.1f, 0.2f, 0.3f);
  rotation.setPosition(1, 2, 3);
  // The 3-suffixed inverse deals with the rotation block alone: the position (1, 2, 3) is dropped,
  // not inverted, and the result has identity values in the last row and column.
  Matrix4 block = Matrix4().setInverse3(rotation);
  Matrix4 transposed = rotation;
  // The position is cleared before transposing; otherwise it would end up in the bottom row and
  // the comparison would fail.
  transposed.setPosition(0, 0, 0);
  transposed.transpose();
  EXPECT_TRUE(near(block, transposed, 1e-6f));
  EXPECT_EQ(block.getColumn(3), Vector4(0, 0, 0, 1));
  Matrix4 self = rotation;
  self.invert3();
  EXPECT_EQ(self, block);

  Matrix4 adjoint = Matrix4().setAdjoint3(Matrix4().setScale(Vector3(2, 3, 4)));
  // Each diagonal entry of the adjoint is the product of the other two: 3 * 4, 2 * 4 and 2 * 3.
  // There is no division by the determinant, 24.
  EXPECT_EQ(adjoint, Matrix4().setScale(Vector3(12, 8, 6)));

  Matrix4 n = Matrix4(0.0f);
  // Both forms write just the first three floats of the bottom row. The corner element keeps the
  // destination's value: 0 here, 16 in the in-place call below.
  n.negateBottomRow(sample());
  EXPECT_EQ(n, Matrix4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -13, -14, -15, 0));
  Matrix4 s = sample();
  s.negateBottomRow();
  EXPECT_EQ(s.getRow(3), Vector4(-13, -14, -15, 16));
}

TEST(Matrix4, Determinant) {
  EXPECT_EQ(Matrix4::identity.determinant(), 1.0f);
  EXPECT_EQ(sample().determinant(), 0.0f);
  // Two terms of the expansion are non-zero: the diagonal, 2 * 3 * 4 * 5 = 120, and the product of
  // the four ones, which carries a minus sign. 120 - 1 = 119.
  EXPECT_EQ(Matrix4(2, 1, 0, 0, 0, 3, 1, 0, 0, 0, 4, 1, 1, 0, 0, 5).determinant(), 119.0f);
}

TEST(Matrix4, Projections) {
  Matrix4 f = Matrix4().setFrustum(-1, 1, -1, 1, 1, 10);
  // The arguments are left, right, bottom, top, near, far. With near 1 and far 10, the depth terms
  // are -(10 + 1) / (10 - 1) and -2 * 10 * 1 / (10 - 1).
  EXPECT_FLOAT_EQ(f(2, 2), -11.0f / 9.0f);
  EXPECT_FLOAT_EQ(f(2, 3), -20.0f / 9.0f);
  // This makes w equal to -z, so points in front of a camera looking down -z get a positive w.
  EXPECT_EQ(f(3, 2), -1.0f);
  EXPECT_EQ(f(3, 3), 0.0f);
  EXPECT_EQ(f(0, 0), 1.0f);
  EXPECT_EQ(f(1, 1), 1.0f);
  EXPECT_EQ(f(0, 2), 0.0f);
  // In memory: M32 is float 11, M23 float 14, M33 float 15.
  EXPECT_EQ(f.m[11], -1.0f);
  EXPECT_EQ(f.m[14], f(2, 3));
  EXPECT_EQ(f.m[15], 0.0f);
  EXPECT_EQ(f.m[3], 0.0f);
  Matrix4 o = Matrix4().setOrtho(0, 4, -1, 1, 1, 3);
  // For x from 0 to 4 the scale is 2 / 4 = 0.5 and the offset -(4 + 0) / 4 = -1. For depth 1 to 3
  // they are -2 / 2 = -1 and -(3 + 1) / 2 = -2.
  EXPECT_EQ(o, Matrix4(0.5f, 0, 0, -1, 0, 1, 0, 0, 0, 0, -1, -2, 0, 0, 0, 1));
  Matrix4 skew = Matrix4().setFrustum(0, 2, 1, 2, 1, 3);
  // Off-centre windows shift through the third column: (2 + 0) / (2 - 0) = 1 across and (2 + 1) /
  // (2 - 1) = 3 up.
  EXPECT_EQ(skew(0, 2), 1.0f);
  EXPECT_EQ(skew(1, 2), 3.0f);
}

TEST(Matrix4, CameraViews) {
  Vector3 p(10, 2, -3);
  Math::Quaternion q;
  q.setRotationY(kPi / 2);  // looking along −x
  const float a = 1.0f, n = 1.0f, f = 50.0f;
  // a is the full opening angle, so h is half the width of the view at distance 1, which is also
  // the near distance here.
  float h = tanf(a * 0.5f);
  Matrix4 view = Matrix4().setViewOrtho(p, q, a, n, f);
  // A point straight ahead of the camera at depth d, offset half the half-width.
  auto ahead = [&](float across, float depth) {
    // The camera looks down its local -z, so a depth becomes a negative z. The offset is turned by
    // q first and moved by p second; the other order would swing p around the origin.
    Vector3 local(across, 0, -depth), world;
    Math::Quaternion::rotate(world, q, local);
    return Vector4(world + p, 1.0f);
  };
  Vector4 c = view * ahead(0.5f * h, 10);
  EXPECT_NEAR(c.x, 0.5f, 1e-5f);
  EXPECT_NEAR(c.y, 0.0f, 1e-5f);
  // Depth maps linearly to -1 at n and 1 at f. At depth 10 that is (20 - 51) / 49, about -0.63.
  EXPECT_NEAR(c.z, (2.0f * 10 - (f + n)) / (f - n), 1e-5f);
  EXPECT_TRUE(near(ahead(0, 1), Vector4(9, 2, -3, 1)));

  Matrix4 perspective = Matrix4().setViewPerspective(p, q, a, n, f);
  Vector4 nearPoint = perspective * ahead(h * n, n);
  Vector4 farPoint = perspective * ahead(0, f);
  // The perspective results are divided by w before comparison. The near point sits on the edge of
  // the view, so x becomes 1 and z becomes -1, and the far point's z becomes 1.
  EXPECT_NEAR(nearPoint.x / nearPoint.w, 1.0f, 1e-5f);
  EXPECT_NEAR(nearPoint.z / nearPoint.w, -1.0f, 1e-5f);
  EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-4f);
}

TEST(Matrix4, ScaleAndDecomposition) {
  Vector3 s;
  EXPECT_EQ(Matrix4::getScale(Matrix4().setScale(Vector3(2, 3, 4)), s), 1);
  EXPECT_EQ(s, Vector3(2, 3, 4));

  const float ax = 0.3f, ay = -0.5f, az = 1.2f;
  Matrix4 m = Matrix4().setRotationXYZ(ax, ay, az);
  // Scaling on the right keeps the matrix in the form translation * rotation * scale, which the
  // decomposition takes apart. Scaling on the left would mix the three factors into the rotation
  // and produce shear.
  m.scale(Vector3(2, 3, 4));
  m.setPosition(7, 8, 9);
  Vector3 scale, shear, translation;
  // Filled with nines to show that the output is written, as zeros, even when there is no
  // perspective part.
  Vector4 perspective(9, 9, 9, 9);
  Angle x, y, z;
  ASSERT_EQ(Matrix4::decompose(m, scale, shear, x, y, z, translation, perspective), 1);
  EXPECT_TRUE(near(scale, Vector3(2, 3, 4)));
  EXPECT_TRUE(near(shear, Vector3(0, 0, 0)));
  EXPECT_TRUE(near(translation, Vector3(7, 8, 9)));
  EXPECT_EQ(perspective, Vector4(0, 0, 0, 0));
  EXPECT_NEAR(x, ax, 1e-5f);
  EXPECT_NEAR(y, ay, 1e-5f);
  EXPECT_NEAR(z, az, 1e-5f);

  // Dividing by M33 first: a uniformly weighted matrix decomposes the same.
  Matrix4 weighted = m * 2.0f;
  // The doubled matrix has 2 in its corner. Without the division the scale would read (4, 6, 8)
  // and the translation (14, 16, 18). The perspective output may be omitted, as here.
  ASSERT_EQ(Matrix4::decompose(weighted, scale, shear, x, y, z, translation), 1);
  EXPECT_TRUE(near(scale, Vector3(2, 3, 4)));
  EXPECT_TRUE(near(translation, Vector3(7, 8, 9)));

  // A shear along x of y.
  Matrix4 sheared = Matrix4::identity;
  // Column 1 becomes (0.5, 1, 0), whose length is about 1.118. The scale must still be 1, so the
  // shear has to be taken out before that column is measured.
  sheared(0, 1) = 0.5f;
  ASSERT_EQ(Matrix4::decompose(sheared, scale, shear, x, y, z, translation), 1);
  EXPECT_TRUE(near(scale, Vector3(1, 1, 1)));
  EXPECT_TRUE(near(shear, Vector3(0.5f, 0, 0)));

  // A perspective row: the perspective output carries it back through P.
  Matrix4 projective = Matrix4::identity;
  projective.setRow(3, Vector4(0, 0, 0.5f, 1));
  ASSERT_EQ(Matrix4::decompose(projective, scale, shear, x, y, z, translation, perspective), 1);
  // With a perspective row the fourth component is 1, while the affine case above gives four
  // zeros, so the output tells the two cases apart.
  EXPECT_TRUE(near(perspective, Vector4(0, 0, 0.5f, 1)));

  // A zero scale on y makes the matrix singular. The return value 0 reports this, and the outputs
  // are not examined.
  Matrix4 singular = Matrix4().setScale(Vector3(1, 0, 1));
  EXPECT_EQ(Matrix4::decompose(singular, scale, shear, x, y, z, translation), 0);
}

TEST(Matrix4, PrinterAndReader) {
  // Rows end in a newline, including the last. The commas also mean that printed text cannot be
  // read back, as the failing case below confirms.
  EXPECT_EQ(print(Matrix4::identity), "[1,0,0,0]\n[0,1,0,0]\n[0,0,1,0]\n[0,0,0,1]\n");
  EXPECT_EQ(print(sample() * 0.5f),
            "[0.5,1,1.5,2]\n[2.5,3,3.5,4]\n[4.5,5,5.5,6]\n[6.5,7,7.5,8]\n");
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"[[1 2 3 4][5 6 7 8][9 10 11 12][13 14 15 16]]", true},
      {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16", true},
      {"[1,2,3,4]\n[5,6,7,8]\n[9,10,11,12]\n[13,14,15,16]\n", false},
  };
  for (const auto& c : cases) {
    std::istringstream is(c.text);
    Matrix4 m;
    is >> m;
    EXPECT_EQ(!is.fail(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(m, sample()) << c.text;
    }
  }
}

}  // namespace
