/*
 * Checks quaternions against worked values and against the matrix and vector code, so that they
 * keep one rotation convention. Components are written x, y, z, w with the scalar last, and a turn
 * stores the sine and cosine of half its angle. The helpers at the top build inputs and expected
 * results; the tests share no state. Several tests pin degenerate input: zero and NaN components,
 * opposite vectors, or a result object that is also an operand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "console/ee/Console.h"
#include "lib/math/Quaternion.h"
#include "lib/math/tests/MathTestUtil.h"

namespace {

using Math::Angle;
using Math::Matrix3;
using Math::Matrix4;
using Math::Quaternion;
using Math::Vector3;
using mathtest::near;
using mathtest::print;

constexpr float kPi = 3.1415927f;

static_assert(sizeof(Quaternion) == 16 && alignof(Quaternion) == 16);

Quaternion axisAngle(const Vector3& axis, float angle) {
  return Quaternion().fromAxisAngle(axis, angle);
}

// For a unit quaternion this is the inverse rotation: the same angle about the opposite axis.
Quaternion conjugate(const Quaternion& q) { return Quaternion(-q.x, -q.y, -q.z, q.w); }

// Stands for the same rotation as q, since the two sign changes cancel when a vector is rotated.
Quaternion negated(const Quaternion& q) { return Quaternion(-q.x, -q.y, -q.z, -q.w); }

Quaternion operator*(const Quaternion& a, const Quaternion& b) {
  Quaternion r;
  return Quaternion::multiply(r, a, b);
}


// The result is the input over its length: (0, -3, 0, 4) has length 5 and gives (0, -0.6, 0, 0.8).
// Zero and NaN input have no usable length, so the identity is expected.
TEST(Quaternion, Normalize) {
  struct Case {
    Quaternion in, out;
  } cases[] = {
      {{0, 0, 0, 0}, {0, 0, 0, 1}},
      {{0, 0, 0, 2}, {0, 0, 0, 1}},
      {{1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}},
      {{0, -3, 0, 4}, {0, -0.6f, 0, 0.8f}},
      {{NAN, 0, 0, 1}, {0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    Quaternion q = c.in;
    EXPECT_TRUE(near(q.normalize(), c.out)) << print(c.in);
  }
}

TEST(Quaternion, Builders) {
  EXPECT_EQ(axisAngle(Vector3(0, 0, 0), 2.0f), Quaternion(0, 0, 0, 1));
  // An axis this short already counts as no axis and gives the identity, whatever the angle.
  EXPECT_EQ(axisAngle(Vector3(0, 0, 1e-6f), 2.0f), Quaternion(0, 0, 0, 1));
  EXPECT_EQ(axisAngle(Vector3(0, 0, 2), kPi), Quaternion(0, 0, 1, cosf(kPi / 2)));
  // The axis need not be a unit vector: (3, 0, 4) has length 5, so its parts become 0.6 and 0.8
  // times the sine of the half angle.
  EXPECT_TRUE(near(axisAngle(Vector3(3, 0, 4), 1.0f),
                   Quaternion(0.6f * sinf(0.5f), 0, 0.8f * sinf(0.5f), cosf(0.5f))));
  EXPECT_EQ(Quaternion().setRotationX(1.0f), Quaternion(sinf(0.5f), 0, 0, cosf(0.5f)));
  EXPECT_EQ(Quaternion().setRotationY(1.0f), Quaternion(0, sinf(0.5f), 0, cosf(0.5f)));
  EXPECT_EQ(Quaternion().setRotationZ(1.0f), Quaternion(0, 0, sinf(0.5f), cosf(0.5f)));
}

TEST(Quaternion, MatricesAgreeWithTheMatrixBuilders) {
  const float a = 0.9f;
  EXPECT_TRUE(near(Quaternion().setRotationX(a).toMatrix3(), Matrix3().setRotationX(a), 1e-6f));
  EXPECT_TRUE(near(Quaternion().setRotationY(a).toMatrix3(), Matrix3().setRotationY(a), 1e-6f));
  EXPECT_TRUE(near(Quaternion().setRotationZ(a).toMatrix3(), Matrix3().setRotationZ(a), 1e-6f));
  // The length is sqrt(1 + 4 + 4) = 3, so the division makes a unit axis.
  Vector3 axis = Vector3(1, -2, 2) / 3.0f;
  Quaternion q = axisAngle(axis, 2.5f);
  EXPECT_TRUE(near(q.toMatrix3(), Matrix3().setRotation(2.5f, axis), 1e-6f));

  Matrix4 m;
  // The translation lands in column 3, which goes with matrices that multiply column vectors from
  // the left.
  Quaternion::toMatrix4(q, m, Vector3(4, 5, 6));
  EXPECT_EQ(m.getColumn(3), Math::Vector4(4, 5, 6, 1));
  EXPECT_EQ(m.getRow(3), Math::Vector4(0, 0, 0, 1));
  Matrix4 plain = q.toMatrix4();
  EXPECT_EQ(plain.getColumn(3), Math::Vector4(0, 0, 0, 1));
  const Vector3 vectors[] = {{1, 0, 0}, {0, 1, 0}, {0.3f, -2, 5}};
  for (const Vector3& v : vectors) {
    Vector3 rotated;
    Quaternion::rotate(rotated, q, v);
    EXPECT_TRUE(near(rotated, q.toMatrix3() * v)) << print(v);
  }
  Vector3 turned;
  // Fixes the sign of a turn: a positive quarter turn about z takes x to y, not to -y.
  Quaternion::rotate(turned, Quaternion().setRotationZ(kPi / 2), Vector3(1, 0, 0));
  EXPECT_TRUE(near(turned, Vector3(0, 1, 0)));
}

// The trace is 1 + 2 cos(angle): about 2.39 for the 0.8 turn, but about -0.98 for the 3.0 turns,
// where the largest diagonal element follows the main axis. The last case is a half turn, with w
// almost zero.
TEST(Quaternion, FromMatrixGivesTheInverseRotation) {
  // Positive trace, and each of the three largest-diagonal branches.
  const Quaternion cases[] = {
      axisAngle(Vector3(1, 2, 3) / sqrtf(14.0f), 0.8f),
      axisAngle(Vector3(1, 0.1f, 0.1f) / sqrtf(1.02f), 3.0f),
      axisAngle(Vector3(0.1f, 1, 0.1f) / sqrtf(1.02f), 3.0f),
      axisAngle(Vector3(0.1f, 0.1f, 1) / sqrtf(1.02f), 3.0f),
      axisAngle(Vector3(0, 0, 1), kPi),
  };
  for (const Quaternion& q : cases) {
    Quaternion from3 = Quaternion().fromMatrix(q.toMatrix3());
    Quaternion from4 = Quaternion().fromMatrix(q.toMatrix4());
    EXPECT_EQ(from3, from4);
    // q and -q are one rotation, and which of them comes out depends on the branch, so either sign
    // passes.
    EXPECT_TRUE(near(from3, conjugate(q), 1e-5f) || near(from3, negated(conjugate(q)), 1e-5f))
        << print(q) << " gave " << print(from3);
    // As a rotation it undoes q.
    EXPECT_TRUE(near(from3.toMatrix3() * q.toMatrix3(), Matrix3::identity, 1e-5f)) << print(q);
  }
  // Here the trace is positive, about 2.76, and the sign is pinned too: w must come out positive.
  Quaternion q = axisAngle(Vector3(0, 1, 0), 0.5f);
  EXPECT_TRUE(near(Quaternion().fromMatrix(q.toMatrix3()), conjugate(q), 1e-6f));
}

TEST(Quaternion, RotationBetween) {
  struct Case {
    Vector3 from, to;
  } cases[] = {
      {{1, 0, 0}, {0, 1, 0}},
      {{2, 0, 0}, {0, 0, 5}},  // any non-zero lengths
      {{1, 2, 3}, {-3, 1, 0.5f}},
      {{1, 0, 0}, {-1, 0, 0}},
      {{0, 1, 0}, {0, -1, 0}},
      {{0.6f, 0.8f, 0}, {-0.6f, -0.8f, 0}},
  };
  for (const Case& c : cases) {
    Quaternion q = Quaternion().setRotationBetween(c.from, c.to);
    Vector3 rotated;
    // A rotation keeps length, so the unit form of one vector is turned and compared with the unit
    // form of the other.
    Quaternion::rotate(rotated, q, c.from / c.from.length());
    EXPECT_TRUE(near(rotated, c.to / c.to.length(), 1e-5f)) << print(c.from) << print(c.to);
  }
  EXPECT_EQ(Quaternion().setRotationBetween(Vector3(0, 3, 0), Vector3(0, 1, 0)), Quaternion());
  Vector3 axis;
  Angle angle;
  // For opposite vectors any perpendicular axis gives a valid half turn. These checks pin the one
  // chosen: +z when starting from x, -z when starting from y.
  Quaternion::getAxisAngle(Quaternion().setRotationBetween(Vector3(1, 0, 0), Vector3(-1, 0, 0)),
                           axis, angle);
  EXPECT_TRUE(near(axis, Vector3(0, 0, 1)));
  EXPECT_NEAR(angle, kPi, 1e-5f);
  Quaternion::getAxisAngle(Quaternion().setRotationBetween(Vector3(0, 1, 0), Vector3(0, -1, 0)),
                           axis, angle);
  EXPECT_TRUE(near(axis, Vector3(0, 0, -1)));
  EXPECT_NEAR(angle, kPi, 1e-5f);
}

TEST(Quaternion, AxisAngleRoundTrip) {
  // The odd starting values show that both outputs are written even for the identity, which has no
  // axis of its own and reports z with angle 0.
  Vector3 axis(5, 5, 5);
  Angle angle = 9.0f;
  Quaternion().getAxisAngle(axis, angle);
  EXPECT_EQ(axis, Vector3(0, 0, 1));
  EXPECT_EQ(angle, 0.0f);
  Vector3 unit = Vector3(2, 3, 6) / 7.0f;
  axisAngle(unit, 1.25f).getAxisAngle(axis, angle);
  EXPECT_TRUE(near(axis, unit));
  EXPECT_NEAR(angle, 1.25f, 1e-5f);
  EXPECT_EQ(Quaternion(1, 2, 3, 4).getVector(), Vector3(1, 2, 3));
}

TEST(Quaternion, ProductInverseAndArithmetic) {
  Quaternion a = axisAngle(Vector3(0, 0.6f, 0.8f), 0.7f);
  Quaternion b = axisAngle(Vector3(1, 0, 0), -1.4f);
  Quaternion ab;
  Quaternion::multiply(ab, a, b);
  // The product matches the matrix product in the same order, so a * b applied to a vector turns
  // it by b first.
  EXPECT_TRUE(near(ab.toMatrix3(), a.toMatrix3() * b.toMatrix3(), 1e-5f));
  EXPECT_EQ(Quaternion(1, 2, 3, 4) * Quaternion(), Quaternion(1, 2, 3, 4));
  Quaternion unitJ(0, 1, 0, 0), unitK(0, 0, 1, 0), product;
  EXPECT_EQ(Quaternion::multiply(product, unitJ, unitK), Quaternion(1, 0, 0, 0));  // j·k = i
  EXPECT_EQ(Quaternion::multiply(product, unitK, unitJ), Quaternion(-1, 0, 0, 0));
  Quaternion c = a;
  // The right operand stays on the right: c becomes a * b, not b * a.
  c *= b;
  EXPECT_EQ(c, ab);

  Quaternion inverse = a;
  inverse.invert();
  EXPECT_TRUE(near(inverse * a, Quaternion(), 1e-6f));
  Quaternion big(0, 0, 0, 2);
  // invert gives the conjugate scaled to unit length, not the algebraic inverse, which would have
  // w = 0.5 here.
  EXPECT_EQ(big.invert(), Quaternion(0, 0, 0, 1));
  Quaternion scaled(0, 3, 0, 4);
  EXPECT_TRUE(near(scaled.invert(), Quaternion(0, -0.6f, 0, 0.8f)));
  Quaternion zero(0, 0, 0, 0);
  // Zero stays zero here, whereas normalize turns it into the identity.
  EXPECT_EQ(zero.invert(), Quaternion(0, 0, 0, 0));

  Quaternion s;
  EXPECT_EQ(Quaternion::scale(s, Quaternion(1, 2, 3, 4), 2.0f), Quaternion(2, 4, 6, 8));
  s *= 0.5f;
  EXPECT_EQ(s, Quaternion(1, 2, 3, 4));
  s += Quaternion(1, 1, 1, 1);
  EXPECT_EQ(s, Quaternion(2, 3, 4, 5));
}

TEST(Quaternion, Slerp) {
  Quaternion a = axisAngle(Vector3(0, 0, 1), 0.0f);
  Quaternion b = axisAngle(Vector3(0, 0, 1), kPi / 2);
  Quaternion r;
  EXPECT_TRUE(near(r.slerp(a, b, 0.0f), a));
  EXPECT_TRUE(near(r.slerp(a, b, 1.0f), b));
  EXPECT_TRUE(near(r.slerp(a, b, 0.5f), axisAngle(Vector3(0, 0, 1), kPi / 4)));
  // Equal ends take the linear branch: exactly a again.
  Quaternion q = axisAngle(Vector3(0.6f, 0, 0.8f), 1.0f);
  // The expected value repeats the weighted sum term by term, so that it rounds in the same way as
  // the linear blend.
  EXPECT_EQ(r.slerp(q, q, 0.25f), Quaternion(q.x * 0.75f + q.x * 0.25f, q.y * 0.75f + q.y * 0.25f,
                                             q.z * 0.75f + q.z * 0.25f, q.w * 0.75f + q.w * 0.25f));
  // Opposite ends take the perpendicular branch; halfway is p.
  Quaternion opposite(-q.x, -q.y, -q.z, -q.w);
  // The expected p = (-y, x, -w, z) is perpendicular to q: the dot product -xy + xy - zw + zw is
  // 0.
  EXPECT_TRUE(near(r.slerp(q, opposite, 0.5f), Quaternion(-q.y, q.x, -q.w, q.z)));
  EXPECT_TRUE(near(r.slerp(q, opposite, 0.0f), q));
  // No turn toward the shorter arc: halfway to −b is a turn by −3 pi / 4, not pi / 4.
  EXPECT_TRUE(near(r.slerp(a, negated(b), 0.5f),
                   Quaternion(0, 0, -sinf(3 * kPi / 8), cosf(3 * kPi / 8))));
}

// slerp halts when its result object is also its start or its end. EXPECT_EXIT runs each call in a
// child process and matches the exit status and the error text, so the halt does not end the test
// run.
TEST(QuaternionDeathTest, SlerpIntoAnInputHalts) {
  Quaternion a, b = Quaternion().setRotationX(1.0f);
  EXPECT_EXIT(a.slerp(a, b, 0.5f), testing::ExitedWithCode(ee::kHaltStatus),
              "Quaternion::slerp start or end equal this\n");
  EXPECT_EXIT(b.slerp(a, b, 0.5f), testing::ExitedWithCode(ee::kHaltStatus),
              "Quaternion::slerp start or end equal this\n");
}

TEST(Quaternion, PrinterAndReader) {
  EXPECT_EQ(print(Quaternion(0.5f, -1, 0, 1)), "[0.5,-1,0,1]");
  // The reader takes four numbers separated by spaces, bare or in angle brackets. It rejects the
  // square brackets and commas that the printer writes, so printed text cannot be read back.
  std::istringstream is("<1 2 3 4> 5 6 7 8 [1,2,3,4]");
  Quaternion a, b, c;
  is >> a >> b;
  EXPECT_EQ(a, Quaternion(1, 2, 3, 4));
  EXPECT_EQ(b, Quaternion(5, 6, 7, 8));
  EXPECT_FALSE(is.fail());
  is >> c;
  EXPECT_TRUE(is.fail());
}

}  // namespace
