/*
 * Checks the 3x3 matrix class against hand-worked values and against its own simpler operations.
 * Single-axis rotations are pinned to known images of the axes, and the helpers rx, ry and rz then
 * supply the reference products for the combined builders. Exact equality is used where both sides
 * should give the same floats, and near where rounding may differ. The tests hold no shared
 * variables; the one global step is initialising the sine table, which comes before the fast
 * builders are used.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "lib/math/Matrix3.h"
#include "lib/math/SineTable.h"
#include "lib/math/tests/MathTestUtil.h"

namespace {

using Math::Matrix3;
using Math::Vector3;
using mathtest::near;
using mathtest::print;

// As a float this is only close to pi, so a quarter turn leaves a cosine of about -4e-8 instead of
// 0. Rotations built from it are compared with near.
constexpr float kPi = 3.1415927f;

// 48 bytes are three columns of four floats. The tests below index m[0] to m[11] on that basis.
static_assert(sizeof(Matrix3) == 48 && alignof(Matrix3) == 16);

Matrix3 rx(float a) { return Matrix3().setRotationX(a); }
Matrix3 ry(float a) { return Matrix3().setRotationY(a); }
Matrix3 rz(float a) { return Matrix3().setRotationZ(a); }

TEST(Matrix3, MemoryLayoutIsOneGroupPerColumn) {
  Matrix3 a(1, 2, 3, 4, 5, 6, 7, 8, 9);
  // Element (r, c) lives at m[4 * c + r]. For example, the 6 at row 1, column 2 is m[4 * 2 + 1] =
  // m[9]. The constructor takes its values row by row, so memory order is the transpose of
  // argument order, with a zero closing each group.
  const float expected[12] = {1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(a.m[i], expected[i]) << "float " << i;
  EXPECT_EQ(a(1, 2), 6.0f);
  EXPECT_EQ(a.getRow(1), Vector3(4, 5, 6));
  EXPECT_EQ(a.getColumn(1), Vector3(2, 5, 8));
  float e[9];
  a.getElements(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(e[i], i + 1.0f);

  // Rz: column 0 (floats 0 to 2) is the image of the x axis.
  Matrix3 z = rz(0.5f);
  EXPECT_EQ(z.m[0], cosf(0.5f));
  EXPECT_EQ(z.m[1], sinf(0.5f));
  // Float 4 is row 0 of column 1, so the minus sign belongs here. Finding it at float 1 instead
  // would mean the matrix is transposed or turns the other way.
  EXPECT_EQ(z.m[4], -sinf(0.5f));
  EXPECT_EQ(z.m[5], cosf(0.5f));
  EXPECT_EQ(z.m[10], 1.0f);
}

TEST(Matrix3, WritersLeaveTheFourthFloats) {
  Matrix3 a(2.0f);
  // 42 is a marker in the padding floats. A writer that handled all four lanes of a column would
  // disturb it; the *= 2.0f below, for instance, would leave 84.
  a.m[3] = a.m[7] = a.m[11] = 42.0f;
  a.setRow(0, Vector3(1, 2, 3));
  a.setColumn(2, Vector3(4, 5, 6));
  a += Matrix3(1.0f);
  a *= 2.0f;
  a.setRotationXYZ(0.1f, 0.2f, 0.3f);
  a.setScale(1, 2, 3);
  EXPECT_EQ(a.m[3], 42.0f);
  EXPECT_EQ(a.m[7], 42.0f);
  EXPECT_EQ(a.m[11], 42.0f);
  // setScale has to overwrite all nine elements, since the rotation set just before it left
  // non-zero values off the diagonal.
  EXPECT_EQ(a, Matrix3(1, 0, 0, 0, 2, 0, 0, 0, 3));
  Matrix3 s;
  s.setScale(Vector3(4, 5, 6));
  EXPECT_EQ(s, Matrix3(4, 0, 0, 0, 5, 0, 0, 0, 6));
}

// A positive quarter turn carries y to z about x, z to x about y, and x to y about z. The last
// case uses a negative angle and must run the first one backwards.
TEST(Matrix3, SingleAxisRotationsTurnCounterClockwise) {
  struct Case {
    Matrix3 m;
    Vector3 in, out;
  } cases[] = {
      {rx(kPi / 2), {0, 1, 0}, {0, 0, 1}},
      {ry(kPi / 2), {0, 0, 1}, {1, 0, 0}},
      {rz(kPi / 2), {1, 0, 0}, {0, 1, 0}},
      {rx(-kPi / 2), {0, 0, 1}, {0, 1, 0}},
  };
  for (const Case& c : cases) EXPECT_TRUE(near(c.m * c.in, c.out)) << print(c.m);
}

// The letters give the order in which the turns are applied, and the angles follow the letters.
// With column vectors the first turn stands rightmost in the product, so XYZ with (a, b, c) equals
// rz(c) * ry(b) * rx(a).
TEST(Matrix3, NamedRotationsEqualProductsOfSingleAxes) {
  // The three angles differ in size and one is negative, so a builder that swaps two of them or
  // loses a sign does not match its product.
  const float a = 0.3f, b = -1.1f, c = 2.2f;
  struct Case {
    const char* name;
    Matrix3 built;
    Matrix3 product;
  } cases[] = {
      {"XY", Matrix3().setRotationXY(a, b), ry(b) * rx(a)},
      {"YX", Matrix3().setRotationYX(a, b), rx(b) * ry(a)},
      {"XZ", Matrix3().setRotationXZ(a, b), rz(b) * rx(a)},
      {"ZX", Matrix3().setRotationZX(a, b), rx(b) * rz(a)},
      {"YZ", Matrix3().setRotationYZ(a, b), rz(b) * ry(a)},
      {"ZY", Matrix3().setRotationZY(a, b), ry(b) * rz(a)},
      {"XYZ", Matrix3().setRotationXYZ(a, b, c), rz(c) * ry(b) * rx(a)},
      {"XZY", Matrix3().setRotationXZY(a, b, c), ry(c) * rz(b) * rx(a)},
      {"YXZ", Matrix3().setRotationYXZ(a, b, c), rz(c) * rx(b) * ry(a)},
      {"YZX", Matrix3().setRotationYZX(a, b, c), rx(c) * rz(b) * ry(a)},
      {"ZXY", Matrix3().setRotationZXY(a, b, c), ry(c) * rx(b) * rz(a)},
      {"ZYX", Matrix3().setRotationZYX(a, b, c), rx(c) * ry(b) * rz(a)},
  };
  for (const Case& k : cases) EXPECT_TRUE(near(k.built, k.product, 2e-6f)) << k.name;
  // The first letter's rotation reaches the vector first.
  Vector3 v(1, 0, 0);
  // ZY turns x to y about z, and the turn about y then leaves it there. YZ turns x to -z about y,
  // and the turn about z leaves that alone. The same two quarter turns thus give different results
  // by order.
  EXPECT_TRUE(near(Matrix3().setRotationZY(kPi / 2, kPi / 2) * v, Vector3(0, 1, 0)));
  EXPECT_TRUE(near(Matrix3().setRotationYZ(kPi / 2, kPi / 2) * v, Vector3(0, 0, -1)));
}

TEST(Matrix3, FastRotationsReadTheTable) {
  Math::initSineTable();
  const float angle = 0.7f;
  float s, c;
  Math::fastSinCos(angle, s, c);
  // Exact equality holds only if the builder uses the same sine and cosine that fastSinCos
  // returned for this angle; a separately computed sine would differ slightly.
  EXPECT_EQ(Matrix3().setRotationXFast(angle), Matrix3(1, 0, 0, 0, c, -s, 0, s, c));
  EXPECT_EQ(Matrix3().setRotationYFast(angle), Matrix3(c, 0, s, 0, 1, 0, -s, 0, c));
  EXPECT_EQ(Matrix3().setRotationZFast(angle), Matrix3(c, -s, 0, s, c, 0, 0, 0, 1));
  // The length of (1, 2, 2) is sqrt(1 + 4 + 4) = 3, so the division gives a unit axis.
  Vector3 axis = Vector3(1, 2, 2) / 3.0f;
  Matrix3 fast = Matrix3().setRotationFast(angle, axis);
  Matrix3 exact = Matrix3().setRotation(angle, axis);
  EXPECT_TRUE(near(fast, exact, 0.02f));
  EXPECT_FALSE(fast == exact);  // the table's step shows
}

TEST(Matrix3, AxisRotation) {
  EXPECT_TRUE(near(Matrix3().setRotation(0.4f, Vector3(1, 0, 0)), rx(0.4f), 1e-6f));
  EXPECT_TRUE(near(Matrix3().setRotation(0.4f, Vector3(0, 1, 0)), ry(0.4f), 1e-6f));
  EXPECT_TRUE(near(Matrix3().setRotation(0.4f, Vector3(0, 0, 1)), rz(0.4f), 1e-6f));
  Vector3 axis = Vector3(1, 2, 2) / 3.0f;
  Matrix3 r = Matrix3().setRotation(1.3f, axis);
  EXPECT_TRUE(near(r * axis, axis));
  EXPECT_NEAR(r.determinant(), 1.0f, 1e-5f);
  // The rotation of a perpendicular vector by the angle.
  Vector3 p = Vector3(2, -1, 0) / sqrtf(5.0f);
  // p is perpendicular to the axis (2 * 1 - 1 * 2 + 0 = 0), so turning it by 1.3 gives a dot
  // product of cos 1.3. The cosine is the same for -1.3; the cross product on the next line
  // settles the direction of the turn.
  EXPECT_NEAR((r * p).dot(p), cosf(1.3f), 1e-5f);
  EXPECT_TRUE(near(cross(p, r * p), axis * sinf(1.3f)));
}

TEST(Matrix3, RotationBetweenDirections) {
  // The inputs are unit vectors, for example 0.48² + 0.6² + 0.64² = 1. The fourth pair is almost
  // parallel, where the cross product of the two directions is nearly zero.
  struct Case {
    Vector3 from, to;
  } cases[] = {
      {{1, 0, 0}, {0, 1, 0}},
      {{0, 0, 1}, {0.6f, 0, 0.8f}},
      {{0.48f, 0.6f, 0.64f}, {-0.6f, 0.8f, 0}},
      {{0, 1, 0}, {0, 0.99999f, 0.0044721f}},
      // Opposite directions: a half turn, never a reflection.
      {{0, 0, 1}, {0, 0, -1}},
      {{1, 0, 0}, {-1, 0, 0}},
      {{0, 1, 0}, {0, -1, 0}},
      {{0.6f, 0.8f, 0}, {-0.6f, -0.8f, 0}},
      {{0.48f, 0.6f, 0.64f}, {-0.48f, -0.6f, -0.64f}},
  };
  for (const Case& c : cases) {
    Matrix3 r = Matrix3().setRotationBetween(c.from, c.to);
    EXPECT_TRUE(near(r * c.from, c.to)) << print(c.from) << " to " << print(c.to);
    // Carrying from onto to is not enough, because a reflection can do that too. A determinant of
    // +1 together with transpose times matrix giving the identity proves a proper rotation.
    EXPECT_NEAR(r.determinant(), 1.0f, 1e-4f) << print(c.from) << " to " << print(c.to);
    Matrix3 t = Matrix3().setTranspose(r);
    EXPECT_TRUE(near(t * r, Matrix3::identity, 1e-4f)) << print(c.from);
  }
  EXPECT_EQ(Matrix3().setRotationBetween(Vector3(0, 0, 1), Vector3(0, 0, 1)), Matrix3::identity);
  // For opposite directions any perpendicular axis would do, so the choice is pinned: starting
  // from z the half turn is about y, which keeps y and negates x and z.
  EXPECT_EQ(Matrix3().setRotationBetween(Vector3(0, 0, 1), Vector3(0, 0, -1)),
            Matrix3(-1, 0, 0, 0, 1, 0, 0, 0, -1));
  // From (1, 0, 0) the half turn is about z, as the quaternion builder chooses.
  EXPECT_EQ(Matrix3().setRotationBetween(Vector3(1, 0, 0), Vector3(-1, 0, 0)),
            Matrix3(-1, 0, 0, 0, -1, 0, 0, 0, 1));
}

// The inputs and results are small whole numbers, which floats hold exactly, so == is a fair test.
// Elements (1, 2) and (2, 1) are checked separately because 66 and 88 would trade places if rows
// and columns were mixed up.
TEST(Matrix3, ElementWiseArithmeticCoversAllNine) {
  Matrix3 a(1, 2, 3, 4, 5, 6, 7, 8, 9);
  Matrix3 b(10, 20, 30, 40, 50, 60, 70, 80, 90);
  EXPECT_EQ(a + b, Matrix3(11, 22, 33, 44, 55, 66, 77, 88, 99));
  Matrix3 c = a;
  c += b;
  EXPECT_EQ(c(1, 2), 66.0f);
  EXPECT_EQ(c(2, 1), 88.0f);
  c -= b;
  EXPECT_EQ(c, a);
  EXPECT_EQ(b - a, a * 9.0f);
  EXPECT_EQ(-a, a * -1.0f);
  EXPECT_EQ(b / 10.0f, a);
  Matrix3 d = b;
  d /= 10.0f;
  EXPECT_EQ(d, a);
}

TEST(Matrix3, ProductOrderAndAliasing) {
  Matrix3 a = rx(0.3f), b = Matrix3(1, 2, 0, 0, 1, 3, 4, 0, 1);
  Vector3 v(0.5f, -2, 3);
  EXPECT_TRUE(near((a * b) * v, a * (b * v)));
  // The right-hand matrix exchanges columns 1 and 2, so row (1, 2, 3) becomes (1, 3, 2).
  // Multiplying in the opposite order would exchange rows instead.
  EXPECT_EQ(Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9) * Matrix3(1, 0, 0, 0, 0, 1, 0, 1, 0),
            Matrix3(1, 3, 2, 4, 6, 5, 7, 9, 8));
  Matrix3 expected = a * b;
  // The destination is also an operand here, first as the left one and then as the right one.
  // setProduct must finish reading an element before overwriting it, or later sums would use
  // results in place of inputs.
  Matrix3 first = a;
  first.setProduct(first, b);
  Matrix3 second = b;
  second.setProduct(a, second);
  Matrix3 inPlace = a;
  inPlace *= b;
  EXPECT_EQ(first, expected);
  EXPECT_EQ(second, expected);
  EXPECT_EQ(inPlace, expected);
  EXPECT_EQ(a.transformVector(v), a * v);
}

TEST(Matrix3, DeterminantTransposeInverse) {
  EXPECT_EQ(Matrix3::identity.determinant(), 1.0f);
  EXPECT_EQ(Matrix3(2, 0, 0, 0, 3, 0, 0, 0, 4).determinant(), 24.0f);
  // 1 * (50 - 48) - 2 * (40 - 42) + 3 * (32 - 35) = 2 + 4 - 9 = -3. The last element is 10 because
  // 9 would make the matrix singular, and the inverse below needs a non-zero determinant.
  EXPECT_EQ(Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 10).determinant(), -3.0f);
  Matrix3 t(1, 2, 3, 4, 5, 6, 7, 8, 9);
  t.transpose();
  EXPECT_EQ(t, Matrix3(1, 4, 7, 2, 5, 8, 3, 6, 9));

  Matrix3 r = Matrix3().setRotationXYZ(0.3f, 1.0f, -2.0f);
  // The inverse of a rotation is its transpose, which gives a reference that does not depend on
  // the inversion code.
  EXPECT_TRUE(near(Matrix3().setInverse(r), Matrix3().setTranspose(r), 1e-6f));
  Matrix3 a(1, 2, 3, 4, 5, 6, 7, 8, 10);
  Matrix3 inv = a;
  inv.invert();
  EXPECT_TRUE(near(a * inv, Matrix3::identity, 1e-5f));
  EXPECT_TRUE(near(inv, Matrix3(-2, -4, 3, -2, 11, -6, 3, -6, 3) / 3.0f, 1e-5f));
  Matrix3 self = a;
  self.setInverse(self);
  EXPECT_EQ(self, inv);
}

TEST(Matrix3, CrossProductMatrix) {
  Vector3 v(1, -2, 3), p(4, 5, -6);
  EXPECT_EQ(Math::crossProductMatrix(v) * p, cross(v, p));
  // For v = (1, -2, 3) the rows are (0, -z, y), (z, 0, -x) and (-y, x, 0). Flipping all the signs
  // would compute p × v instead.
  EXPECT_EQ(Matrix3().setCrossProduct(v), Matrix3(0, -3, -2, 3, 0, -1, 2, 1, 0));
}

TEST(Matrix3, Printer) {
  EXPECT_EQ(print(Matrix3::identity), "[[1,0,0][0,1,0][0,0,1]]");
  // Numbers use the stream's default format: six significant digits, no trailing zeros, and an
  // exponent for small values, as in 1e-07.
  EXPECT_EQ(print(Matrix3(1.5f, -2, 3, 4, 5, 6, 7, 8, 1e-7f)), "[[1.5,-2,3][4,5,6][7,8,1e-07]]");
}

TEST(Matrix3, ReaderForms) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"[[1 2 3][4 5 6][7 8 9]]", true},
      {"1 2 3 4 5 6 7 8 9", true},
      {" [ (1 2 3) (4\n5 6) (7 8 9) ]", true},  // bracket characters are not checked
      {"[[1,2,3][4,5,6][7,8,9]]", false},      // the printed form does not read back
      {"1 2 3 4 5 6 7 8", false},
  };
  for (const auto& c : cases) {
    // A new stream per case keeps the fail state of one text from spoiling the next.
    std::istringstream is(c.text);
    Matrix3 m;
    is >> m;
    EXPECT_EQ(!is.fail(), c.ok) << c.text;
    // The matrix is examined only after a successful read; the test sets no rule for its contents
    // after a failure.
    if (c.ok) {
      EXPECT_EQ(m, Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9)) << c.text;
    }
  }
  // The reader must consume both closing brackets and nothing more; a leftover "]" would make the
  // read of 5 fail.
  std::istringstream is("[[1 2 3][4 5 6][7 8 9]] 5");
  Matrix3 m;
  float after = 0;
  is >> m >> after;
  EXPECT_EQ(after, 5.0f);
}

}  // namespace
