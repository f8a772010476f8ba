/*
 * Checks the vector and angle types: their sizes, arithmetic, printing and reading. The recurring
 * subject is the fourth float that Vector3 carries as w: copying clears it, operations on x, y, z
 * leave it alone, and the printer omits it. Vector4 uses its w as a full component.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "lib/math/Angle.h"
#include "lib/math/Vector2.h"
#include "lib/math/Vector3.h"
#include "lib/math/Vector4.h"

namespace {

using Math::Vector2;
using Math::Vector3;
using Math::Vector4;

static_assert(sizeof(Vector2) == 8);
// Three floats need 12 bytes; the other four hold w and fill the 16-byte alignment.
static_assert(sizeof(Vector3) == 16 && alignof(Vector3) == 16);
static_assert(sizeof(Vector4) == 16 && alignof(Vector4) == 16);
static_assert(sizeof(Math::Angle) == 4);

template <typename T>
std::string print(const T& value) {
  std::ostringstream os;
  os << value;
  return os.str();
}

TEST(Vector3, AssignmentAndCopyClearW) {
  const float sourceW[] = {0.0f, 5.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()};
  for (float w : sourceW) {
    Vector3 source(1, 2, 3);
    // The NaN source shows that w is really set to zero: clearing it by multiplication would leave
    // NaN.
    source.w = w;
    Vector3 assigned(7, 8, 9);
    // Neither the old value 4 nor the source's w may survive the assignment.
    assigned.w = 4.0f;
    assigned = source;
    Vector3 copied(source);
    for (const Vector3* v : {&assigned, &copied}) {
      EXPECT_EQ(v->x, 1.0f);
      EXPECT_EQ(v->y, 2.0f);
      EXPECT_EQ(v->z, 3.0f);
      EXPECT_EQ(v->w, 0.0f) << "source w " << w;
    }
  }
}

TEST(Vector3, OperationsOnXyzKeepW) {
  Vector3 v(1, 2, 3);
  v.w = 9.0f;
  // Unlike assignment, setXYZ keeps the target's w, as do the operators and normalize below; the
  // last check still finds 9.
  v.setXYZ(Vector3(4, 5, 6));
  EXPECT_EQ(v, Vector3(4, 5, 6));
  v += Vector3(1, 1, 1);
  v -= Vector3(0, 0, 2);
  v *= 2.0f;
  // (4, 5, 6) becomes (5, 6, 7), then (5, 6, 5), then doubles.
  EXPECT_EQ(v, Vector3(10, 12, 10));
  v /= 2.0f;
  v.normalize();
  EXPECT_FLOAT_EQ(v.length(), 1.0f);
  EXPECT_EQ(v.w, 9.0f);
}

TEST(Vector3, ProductsAndConstants) {
  EXPECT_EQ(Math::cross(Vector3(1, 0, 0), Vector3(0, 1, 0)), Vector3(0, 0, 1));
  EXPECT_EQ(Math::cross(Vector3(0, 1, 0), Vector3(0, 0, 1)), Vector3(1, 0, 0));
  Vector3 a(1, 2, 3);
  // All three components need the old operand values; writing x into a too early would spoil y and
  // z. For example, y = 3*4 - 1*6 = 6.
  a.setCross(a, Vector3(4, 5, 6));  // operand aliasing the result
  EXPECT_EQ(a, Vector3(-3, 6, -3));
  EXPECT_EQ(Math::dot(Vector3(1, 2, 3), Vector3(4, -5, 6)), 12.0f);
  // A zero vector stays zero instead of being divided by its length.
  EXPECT_EQ(Vector3().normalize(), Vector3::zero);
  EXPECT_EQ(Vector3::zero, Vector3(0, 0, 0));
  EXPECT_EQ(Vector3::unitY, Vector3(0, 1, 0));
  EXPECT_EQ(Vector3::unitY.w, 0.0f);
}

// Drops the height y and negates z, so (1, 2, 3) becomes (1, -3), both in construction and in
// assignment.
TEST(Vector2, FromVector3IsGroundProjection) {
  Vector3 v(1, 2, 3);
  Vector2 constructed(v);
  Vector2 assigned(5, 5);
  assigned = v;
  EXPECT_EQ(constructed, Vector2(1, -3));
  EXPECT_EQ(assigned, Vector2(1, -3));
}

TEST(Vector4, AllFourComponentsTakePart) {
  Vector4 v(1, 2, 3, 4);
  v += Vector4(1, 1, 1, 1);
  v *= 2.0f;
  EXPECT_EQ(v, Vector4(4, 6, 8, 10));
  // The unit w vector picks out w alone: (4 + 1) * 2 = 10.
  EXPECT_EQ(v.dot(Vector4(0, 0, 0, 1)), 10.0f);
  EXPECT_EQ(-v, Vector4(-4, -6, -8, -10));
}

TEST(VectorPrinters, ExactText) {
  EXPECT_EQ(print(Vector3(1.5f, -2.0f, 0.0f)), "[1.5,-2,0]");
  Vector3 withW(1, 2, 3);
  withW.w = 7.0f;
  EXPECT_EQ(print(withW), "[1,2,3]");
  EXPECT_EQ(print(Vector2(0.25f, -1e-7f)), "[0.25,-1e-07]");
  // Default stream formatting keeps six significant digits, so 1234567 switches to an exponent
  // while 100000 still fits.
  EXPECT_EQ(print(Vector4(1234567.0f, 0.1f, 100000.0f, -3.0f)), "[1.23457e+06,0.1,100000,-3]");
  EXPECT_EQ(print(Vector3(1e20f, 1.0f / 3.0f, 2.5e-5f)), "[1e+20,0.333333,2.5e-05]");
}

struct ReadCase {
  const char* text;
  bool ok;
  Vector3 expected;
  const char* rest;  // what the stream still holds after the vector
};

TEST(VectorReaders, Vector3Forms) {
  const ReadCase cases[] = {
      {"<1 2 3>", true, {1, 2, 3}, ""},
      {"1 2 3", true, {1, 2, 3}, ""},
      {"  <\t1\n2  3 > tail", true, {1, 2, 3}, " tail"},
      {"<1 2 3) x", true, {1, 2, 3}, " x"},      // any closing character is consumed
      {"<1 2 3 4>", true, {1, 2, 3}, ">"},       // the fourth number is the "closing" one
      {"1 2 3> x", true, {1, 2, 3}, "> x"},      // unbracketed: nothing more is read
      {"-1.5e2 .5 +7", true, {-150, 0.5f, 7}, ""},
      {"[1,2,3]", false, {}, nullptr},
      {"<1,2,3>", false, {}, nullptr},
      {"1 2", false, {}, nullptr},
      {"", false, {}, nullptr},
  };
  for (const ReadCase& c : cases) {
    std::istringstream is(c.text);
    Vector3 v(9, 9, 9);
    // A successful read must replace the three 9s but leave this w alone.
    v.w = 4.0f;
    is >> v;
    // Reaching the end of the text sets only the end-of-file state, so "1 2 3" still counts as a
    // success.
    EXPECT_EQ(!is.fail(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.expected) << c.text;
      EXPECT_EQ(v.w, 4.0f) << c.text;
      // Stream buffer iterators do not skip white space, so the blank in " tail" is kept. The
      // comparison stays inside the success branch because rest is null for the failing cases.
      std::string rest(std::istreambuf_iterator<char>(is), {});
      EXPECT_EQ(rest, c.rest) << c.text;
    }
  }
}

TEST(VectorReaders, Vector2AndVector4) {
  {
    // A bracketed vector followed by a bare one shows that the first read stops exactly after its
    // closing bracket.
    std::istringstream is("<1 2> 3 4");
    Vector2 a, b;
    is >> a >> b;
    EXPECT_FALSE(is.fail());
    EXPECT_EQ(a, Vector2(1, 2));
    EXPECT_EQ(b, Vector2(3, 4));
  }
  {
    std::istringstream is("<1 2 3 4> 5 6 7 8");
    Vector4 a, b;
    is >> a >> b;
    EXPECT_FALSE(is.fail());
    EXPECT_EQ(a, Vector4(1, 2, 3, 4));
    EXPECT_EQ(b, Vector4(5, 6, 7, 8));
  }
  {
    std::istringstream is("[1,2,3,4]");
    Vector4 a;
    is >> a;
    EXPECT_TRUE(is.fail());
  }
}

TEST(Angle, RadiansAndDegrees) {
  Math::Angle a = Math::Angle::fromDegrees(90.0f);
  EXPECT_EQ(a.radians, 1.5707964f);
  EXPECT_EQ(static_cast<float>(a), 1.5707964f);
  EXPECT_NEAR(Math::Angle(3.1415927f).degrees(), 180.0f, 1e-4f);
  Math::Angle b;
  EXPECT_EQ(b.radians, 0.0f);
}

}  // namespace
