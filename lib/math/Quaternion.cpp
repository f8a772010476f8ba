/*
 * Builds quaternions from axes, angles, vector pairs and matrices, and combines, interpolates and
 * applies them to vectors. Components are stored as x, y, z, w with w the cosine of half the
 * angle. Both matrix outputs share rotationRows and both matrix inputs share fromBlock, while
 * rotate is built from multiply and invert. Several operations, among them rotate, slerp and
 * getAxisAngle, expect unit quaternions, so normalize after sums or scaling.
 */
#include "lib/math/Quaternion.h"

#include <cmath>
#include <istream>
#include <ostream>

#include "console/ee/Console.h"
#include "lib/math/TextInput.h"

namespace Math {

namespace {

constexpr float kPi = 3.1415927f;

// The rotation matrix of q as rows.
void rotationRows(const Quaternion& q, float r[3][3]) {
  // Dividing by the squared length makes the result a pure rotation even for a q that is not unit,
  // but q must not be zero. For (0, 0, 1, 1), s is 1 and the block becomes a quarter turn taking x
  // to y.
  float s = 2.0f / (q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  float xs = q.x * s, ys = q.y * s, zs = q.z * s;
  float wx = q.w * xs, wy = q.w * ys, wz = q.w * zs;
  float xx = q.x * xs, xy = q.x * ys, xz = q.x * zs;
  float yy = q.y * ys, yz = q.y * zs, zz = q.z * zs;
  r[0][0] = 1.0f - (yy + zz);
  r[0][1] = xy - wz;
  r[0][2] = xz + wy;
  r[1][0] = xy + wz;
  r[1][1] = 1.0f - (xx + zz);
  r[1][2] = yz - wx;
  r[2][0] = xz - wy;
  r[2][1] = yz + wx;
  r[2][2] = 1.0f - (xx + yy);
}

// From the block elements e[r][c].
void fromBlock(Quaternion& q, const float e[3][3]) {
  float trace = e[0][0] + e[1][1] + e[2][2];
  // A positive trace makes s greater than 1, so the division below is well conditioned. The block
  // must be a rotation without scale.
  if (trace > 0.0f) {
    float s = sqrtf(trace + 1.0f);
    q.w = s * 0.5f;
    float f = 0.5f / s;
    q.x = (e[1][2] - e[2][1]) * f;
    q.y = (e[2][0] - e[0][2]) * f;
    q.z = (e[0][1] - e[1][0]) * f;
    return;
  }
  // Otherwise the largest diagonal element picks the component to solve first, which keeps the
  // root at 1 or more for a rotation. A half turn about x has the diagonal (1, -1, -1), giving i =
  // 0, s = 2 and x = 1.
  static const int next[3] = {1, 2, 0};
  int i = 0;
  if (e[0][0] < e[1][1]) i = 1;
  if (e[i][i] < e[2][2]) i = 2;
  int j = next[i];
  int k = next[j];
  float s = sqrtf(e[i][i] - (e[j][j] + e[k][k]) + 1.0f);
  float* v[3] = {&q.x, &q.y, &q.z};
  *v[i] = s * 0.5f;
  float f = 0.5f / s;
  q.w = (e[j][k] - e[k][j]) * f;
  *v[j] = (e[i][j] + e[j][i]) * f;
  *v[k] = (e[i][k] + e[k][i]) * f;
}

}  // namespace

Quaternion& Quaternion::normalize() {
  float n = x * x + y * y + z * z + w * w;
  // A zero or NaN length fails this test and yields the default quaternion instead of a division
  // by zero.
  if (n > 0.0f) {
    float l = sqrtf(n);
    x /= l;
    y /= l;
    z /= l;
    w /= l;
  } else {
    *this = Quaternion();
  }
  return *this;
}

// The axis may have any length from 1e-5 up; a shorter one gives no usable direction and yields
// the default quaternion. Axis (0, 0, 2) with a quarter turn gives z = w = 0.7071.
Quaternion& Quaternion::fromAxisAngle(const Vector3& axis, Angle angle) {
  float l = axis.length();
  if (l < 1e-5f) {
    *this = Quaternion();
    return *this;
  }
  float h = angle * 0.5f;
  float s = sinf(h);
  float il = 1.0f / l;
  x = s * axis.x * il;
  y = s * axis.y * il;
  z = s * axis.z * il;
  w = cosf(h);
  return *this;
}

Quaternion& Quaternion::setRotationX(Angle a) {
  float h = a * 0.5f;
  *this = Quaternion(sinf(h), 0.0f, 0.0f, cosf(h));
  return *this;
}

Quaternion& Quaternion::setRotationY(Angle a) {
  float h = a * 0.5f;
  *this = Quaternion(0.0f, sinf(h), 0.0f, cosf(h));
  return *this;
}

Quaternion& Quaternion::setRotationZ(Angle a) {
  float h = a * 0.5f;
  *this = Quaternion(0.0f, 0.0f, sinf(h), cosf(h));
  return *this;
}

// Neither vector may be zero, since both are divided by their lengths.
Quaternion& Quaternion::setRotationBetween(const Vector3& from, const Vector3& to) {
  Vector3 a = from, b = to;
  a /= a.length();
  b /= b.length();
  Vector3 c = cross(a, b);
  float c2 = c.lengthSquared();
  float s = c2 > 0.0f ? sqrtf(c2) : 0.0f;
  // Rounding can lift the sine above 1, where asinf returns NaN.
  if (s > 1.0f) s = 1.0f;
  // The sine alone cannot tell 45 from 135 degrees; a negative dot product selects the larger
  // angle.
  float angle = a.dot(b) >= 0.0f ? asinf(s) : kPi - asinf(s);
  if (angle < 1e-5f) {
    *this = Quaternion();
    return *this;
  }
  // Opposite vectors have no usable cross product, so any axis perpendicular to a serves: (0, a.z,
  // -a.y), or z when a lies almost along x.
  if (kPi - angle < 1e-5f) c = a.y * a.y + a.z * a.z < 1e-5f ? Vector3(0, 0, 1) : Vector3(0, a.z, -a.y);
  c.normalize();
  fromAxisAngle(c, angle);
  return normalize();
}

Quaternion& Quaternion::fromMatrix(const Matrix4& m) {
  float e[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) e[r][c] = m(r, c);
  fromBlock(*this, e);
  return *this;
}

Quaternion& Quaternion::fromMatrix(const Matrix3& m) {
  float e[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) e[r][c] = m(r, c);
  fromBlock(*this, e);
  return *this;
}

Matrix3& Quaternion::toMatrix3(const Quaternion& q, Matrix3& m) {
  float r[3][3];
  rotationRows(q, r);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m(i, j) = r[i][j];
  return m;
}

Matrix3 Quaternion::toMatrix3() const {
  Matrix3 m;
  return toMatrix3(*this, m);
}

Matrix4& Quaternion::toMatrix4(const Quaternion& q, Matrix4& m, const Vector3& t) {
  float r[3][3];
  rotationRows(q, r);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m(i, j) = r[i][j];
  m(0, 3) = t.x;
  m(1, 3) = t.y;
  m(2, 3) = t.z;
  m(3, 0) = m(3, 1) = m(3, 2) = 0.0f;
  m(3, 3) = 1.0f;
  return m;
}

Matrix4& Quaternion::toMatrix4(const Quaternion& q, Matrix4& m) {
  return toMatrix4(q, m, Vector3::zero);
}

Matrix4 Quaternion::toMatrix4() const {
  Matrix4 m;
  return toMatrix4(*this, m);
}

void Quaternion::getAxisAngle(const Quaternion& q, Vector3& axis, Angle& angle) {
  float c = q.w;
  // Rounding can push w of a unit quaternion just past 1, outside the domain of acosf.
  if (c < -1.0f) c = -1.0f;
  if (c > 1.0f) c = 1.0f;
  float h = acosf(c);
  angle = 2.0f * h;
  float s = sinf(h);
  // Without a rotation the axis is undefined, so z is reported rather than dividing by zero.
  if (s == 0.0f) {
    axis = Vector3(0, 0, 1);
  } else {
    float is = 1.0f / s;
    axis = Vector3(q.x * is, q.y * is, q.z * is);
  }
}

// Applied through rotate, the product turns by b first and then by a. The local r lets out be
// either operand, as rotate needs.
Quaternion& Quaternion::multiply(Quaternion& out, const Quaternion& a, const Quaternion& b) {
  Quaternion r(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
               a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
               a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
               a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
  out = r;
  return out;
}

Quaternion& Quaternion::operator*=(float f) { return scale(*this, *this, f); }

Quaternion& Quaternion::scale(Quaternion& out, const Quaternion& q, float f) {
  out = Quaternion(q.x * f, q.y * f, q.z * f, q.w * f);
  return out;
}

Quaternion& Quaternion::operator+=(const Quaternion& b) {
  x += b.x;
  y += b.y;
  z += b.z;
  w += b.w;
  return *this;
}

// Yields the conjugate at unit length, which is the exact inverse for a unit quaternion; a zero
// quaternion is left unchanged.
Quaternion& Quaternion::invert() {
  float n = x * x + y * y + z * z + w * w;
  if (n > 0.0f) {
    float l = sqrtf(n);
    x = -x / l;
    y = -y / l;
    z = -z / l;
    w = w / l;
  }
  return *this;
}

// Computes q·v·inverse with v as a quaternion of w = 0. Since invert returns unit length, q must
// be unit too: a q of length 2 would double the vector. The result is written last, so out may be
// v.
Vector3& Quaternion::rotate(Vector3& out, const Quaternion& q, const Vector3& v) {
  Quaternion inverse = q;
  inverse.invert();
  Quaternion r;
  multiply(r, q, Quaternion(v.x, v.y, v.z, 0.0f));
  multiply(r, r, inverse);
  return out.set(r.x, r.y, r.z);
}

Quaternion& Quaternion::slerp(const Quaternion& a, const Quaternion& b, float t) {
  // The components of this are written one by one while a and b are still being read, so neither
  // may be the destination.
  if (this == &a || this == &b) {
    ee::consoleErr() << "Quaternion::slerp start or end equal this\n" << std::flush;
    ee::halt();
  }
  float c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  float s0, s1;
  if (1.0f + c > 1e-5f) {
    // Nearly equal inputs make the sine of omega vanish, so linear weights replace the division.
    // This also keeps a cosine rounded above 1 away from acosf.
    if (1.0f - c > 1e-5f) {
      float omega = acosf(c);
      float so = sinf(omega);
      s0 = sinf((1.0f - t) * omega) / so;
      s1 = sinf(t * omega) / so;
    } else {
      s0 = 1.0f - t;
      s1 = t;
    }
    x = s0 * a.x + s1 * b.x;
    y = s0 * a.y + s1 * b.y;
    z = s0 * a.z + s1 * b.z;
    w = s0 * a.w + s1 * b.w;
    return *this;
  }
  // For opposite inputs the arc is undefined, so p, perpendicular to a, fixes one. The weights
  // give a at t = 0, p at 0.5 and -a, which is nearly b, at 1.
  Quaternion p(-a.y, a.x, -a.w, a.z);
  s0 = sinf((0.5f - t) * kPi);
  s1 = sinf(t * kPi);
  x = s0 * a.x + s1 * p.x;
  y = s0 * a.y + s1 * p.y;
  z = s0 * a.z + s1 * p.z;
  w = s0 * a.w + s1 * p.w;
  return *this;
}

std::ostream& operator<<(std::ostream& os, const Quaternion& q) {
  return os << '[' << q.x << ',' << q.y << ',' << q.z << ',' << q.w << ']';
}

std::istream& operator>>(std::istream& is, Quaternion& q) {
  int bracketed = detail::readOpening(is, '<');
  is >> q.x >> q.y >> q.z >> q.w;
  if (bracketed) detail::consumeOne(is);
  return is;
}

}  // namespace Math
