/*
 * Does the arithmetic of three-by-three matrices and builds rotations from angles, from an axis or
 * from a pair of directions. The rotation setters first fill a plain row-by-row array through the
 * detail functions, and setFromRows then copies it into the column-wise storage. Loops over m step
 * by 4c + r and so pass over the fourth float of each column. Binary operators copy the left
 * operand and apply the compound form, or fill a fresh matrix with setProduct.
 */
#include "lib/math/Matrix3.h"

#include <cmath>
#include <istream>
#include <ostream>

#include "lib/math/SineTable.h"
#include "lib/math/TextInput.h"

namespace Math {

namespace detail {

// Starts from the identity and multiplies each single-axis rotation on from the left, so axes {0,
// 1} give Ry·Rx and x acts first. A count of 0 leaves the identity. An axis number other than 0 or
// 1 is taken as z.
void composeRotations(const int* axes, const float* sines, const float* cosines, int count,
                      float rows[3][3]) {
  float r[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int k = 0; k < count; ++k) {
    float c = cosines[k];
    float s = sines[k];
    float e[3][3];
    switch (axes[k]) {
      case 0:
        e[0][0] = 1; e[0][1] = 0; e[0][2] = 0;
        e[1][0] = 0; e[1][1] = c; e[1][2] = -s;
        e[2][0] = 0; e[2][1] = s; e[2][2] = c;
        break;
      case 1:
        e[0][0] = c; e[0][1] = 0; e[0][2] = s;
        e[1][0] = 0; e[1][1] = 1; e[1][2] = 0;
        e[2][0] = -s; e[2][1] = 0; e[2][2] = c;
        break;
      default:
        e[0][0] = c; e[0][1] = -s; e[0][2] = 0;
        e[1][0] = s; e[1][1] = c; e[1][2] = 0;
        e[2][0] = 0; e[2][1] = 0; e[2][2] = 1;
        break;
    }
    // Each further rotation is applied after those before it: r = e·r.
    float n[3][3];
    // The product goes to n because r is still being read; writing into r directly would mix old
    // and new rows.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) n[i][j] = e[i][0] * r[0][j] + e[i][1] * r[1][j] + e[i][2] * r[2][j];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r[i][j] = n[i][j];
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) rows[i][j] = r[i][j];
}

// Builds c·I + (1 - c)·axis·axisᵀ + s·[axis]×, which is a rotation only for a unit axis and for c
// and s of the same angle. With axis z, c = 0 and s = 1, rows[0][1] is -1 and rows[1][0] is 1, so
// x turns onto y.
void axisRotation(float c, float s, const Vector3& axis, float rows[3][3]) {
  float x = axis.x, y = axis.y, z = axis.z;
  float k = 1.0f - c;
  rows[0][0] = c + k * x * x;
  rows[0][1] = k * x * y - z * s;
  rows[0][2] = k * x * z + y * s;
  rows[1][0] = k * x * y + z * s;
  rows[1][1] = c + k * y * y;
  rows[1][2] = k * y * z - x * s;
  rows[2][0] = k * x * z - y * s;
  rows[2][1] = k * y * z + x * s;
  rows[2][2] = c + k * z * z;
}

void halfTurnPerpendicular(const Vector3& d, float rows[3][3]) {
  // The axis: d × (1, 0, 0), or z when d lies along x.
  Vector3 u(0.0f, 0.0f, 1.0f);
  // The cross product has squared length y² + z². Close to the x axis it is too short to normalise
  // reliably, so the z axis set above is kept.
  if (d.y * d.y + d.z * d.z >= 1e-5f) u = Vector3(0.0f, d.z, -d.y).normalize();
  // A half turn about the unit axis u is 2·u·uᵀ − I.
  const float v[3] = {u.x, u.y, u.z};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) rows[i][j] = 2.0f * v[i] * v[j] - (i == j ? 1.0f : 0.0f);
}

// For unit inputs v has the length of the sine and e is the cosine, so no angle has to be
// computed. The result is e·I + h·v·vᵀ + [v]×. For a = x and b = y, v is (0, 0, 1), e is 0 and h
// is 1, and the first column comes out as (0, 1, 0), which is b.
void rotationBetween(const Vector3& a, const Vector3& b, float rows[3][3]) {
  Vector3 v = cross(a, b);
  float e = a.dot(b);
  float n = v.dot(v);
  // Nearly parallel directions make n vanish and the division useless. They are handled below,
  // where the sign of e separates opposite directions from equal ones.
  if (n > 9.9999994e-11f) {
    float h = (1.0f - e) / n;
    rows[0][0] = e + h * v.x * v.x;
    rows[0][1] = h * v.x * v.y - v.z;
    rows[0][2] = h * v.x * v.z + v.y;
    rows[1][0] = h * v.x * v.y + v.z;
    rows[1][1] = e + h * v.y * v.y;
    rows[1][2] = h * v.y * v.z - v.x;
    rows[2][0] = h * v.x * v.z - v.y;
    rows[2][1] = h * v.y * v.z + v.x;
    rows[2][2] = e + h * v.z * v.z;
    return;
  }
  if (e < 0.0f) {
    // Opposite directions: a half turn about a perpendicular axis (a rotation, not a
    // reflection).
    halfTurnPerpendicular(a, rows);
    return;
  }
  // The directions agree to within rounding, so no turn is needed.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) rows[i][j] = i == j ? 1.0f : 0.0f;
}

}  // namespace detail

namespace {

void setFromRows(Matrix3& m, const float rows[3][3]) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m(r, c) = rows[r][c];
}

// Common path of the axis-angle setters: takes sines and cosines, from fastSinCos when fast is set
// and otherwise from the standard library, and multiplies the rotations in array order. The local
// arrays hold three entries, so count must not exceed 3.
Matrix3& compose(Matrix3& m, const int* axes, const float* angles, int count, bool fast) {
  float s[3], c[3];
  for (int k = 0; k < count; ++k) {
    if (fast) {
      fastSinCos(angles[k], s[k], c[k]);
    } else {
      s[k] = sinf(angles[k]);
      c[k] = cosf(angles[k]);
    }
  }
  float rows[3][3];
  detail::composeRotations(axes, s, c, count, rows);
  setFromRows(m, rows);
  return m;
}

// A single axis and angle are passed by address as arrays of length one.
Matrix3& compose1(Matrix3& m, int axis, float a, bool fast) { return compose(m, &axis, &a, 1, fast); }

Matrix3& compose2(Matrix3& m, int axis0, float a0, int axis1, float a1) {
  const int axes[] = {axis0, axis1};
  const float angles[] = {a0, a1};
  return compose(m, axes, angles, 2, false);
}

Matrix3& compose3(Matrix3& m, int axis0, float a0, int axis1, float a1, int axis2, float a2) {
  const int axes[] = {axis0, axis1, axis2};
  const float angles[] = {a0, a1, a2};
  return compose(m, axes, angles, 3, false);
}

}  // namespace

// The elements of a row lie four floats apart, one in each column group; i must be 0 to 2.
void Matrix3::setRow(int i, const Vector3& v) {
  m[i] = v.x;
  m[4 + i] = v.y;
  m[8 + i] = v.z;
}

Vector3 Matrix3::getRow(int i) const { return Vector3(m[i], m[4 + i], m[8 + i]); }

// Writes three adjacent floats and leaves the fourth of the group as it was.
void Matrix3::setColumn(int i, const Vector3& v) {
  m[4 * i] = v.x;
  m[4 * i + 1] = v.y;
  m[4 * i + 2] = v.z;
}

Vector3 Matrix3::getColumn(int i) const { return Vector3(m[4 * i], m[4 * i + 1], m[4 * i + 2]); }

void Matrix3::getElements(float& m00, float& m01, float& m02, float& m10, float& m11, float& m12,
                          float& m20, float& m21, float& m22) const {
  m00 = m[0], m01 = m[4], m02 = m[8];
  m10 = m[1], m11 = m[5], m12 = m[9];
  m20 = m[2], m21 = m[6], m22 = m[10];
}

Matrix3& Matrix3::setScale(const Vector3& v) { return setScale(v.x, v.y, v.z); }

Matrix3& Matrix3::setScale(float x, float y, float z) {
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) (*this)(r, c) = 0.0f;
  // The diagonal element i sits at 4i + i, hence 0, 5 and 10.
  m[0] = x;
  m[5] = y;
  m[10] = z;
  return *this;
}

Matrix3& Matrix3::operator+=(const Matrix3& a) {
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) m[4 * c + r] += a.m[4 * c + r];
  return *this;
}

Matrix3& Matrix3::operator-=(const Matrix3& a) {
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) m[4 * c + r] -= a.m[4 * c + r];
  return *this;
}

Matrix3& Matrix3::operator*=(float f) {
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) m[4 * c + r] *= f;
  return *this;
}

// Divides once and multiplies by the reciprocal, so results can differ from true division in the
// last bit, and f = 0 brings in infinities or NaN.
Matrix3& Matrix3::operator/=(float f) { return *this *= 1.0f / f; }

Matrix3& Matrix3::setProduct(const Matrix3& a, const Matrix3& b) {
  // Column j of A·B = B0j·A0 + B1j·A1 + B2j·A2; every operand column is read first.
  float ac[3][3], bc[3][3];
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) {
      ac[c][r] = a.m[4 * c + r];
      bc[c][r] = b.m[4 * c + r];
    }
  for (int j = 0; j < 3; ++j)
    for (int r = 0; r < 3; ++r)
      m[4 * j + r] = bc[j][0] * ac[0][r] + bc[j][1] * ac[1][r] + bc[j][2] * ac[2][r];
  return *this;
}

// Passing this matrix as both operand and destination works because setProduct copies its operands
// before writing.
Matrix3& Matrix3::operator*=(const Matrix3& b) { return setProduct(*this, b); }

Vector3 Matrix3::transformVector(const Vector3& v) const {
  return Vector3(m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
                 m[2] * v.x + m[6] * v.y + m[10] * v.z);
}

Matrix3& Matrix3::transpose() {
  // Visits the elements above the diagonal only. Running c over the whole row would swap each pair
  // twice and restore the matrix.
  for (int r = 0; r < 3; ++r)
    for (int c = r + 1; c < 3; ++c) {
      float t = (*this)(r, c);
      (*this)(r, c) = (*this)(c, r);
      (*this)(c, r) = t;
    }
  return *this;
}

Matrix3& Matrix3::setTranspose(const Matrix3& a) {
  // The copy lets a be this same matrix; otherwise elements already overwritten would be read
  // back.
  Matrix3 t = a;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) (*this)(r, c) = t(c, r);
  return *this;
}

// Expansion along the first row. The middle term has its factors swapped, which absorbs the minus
// sign of that cofactor.
float Matrix3::determinant() const {
  const Matrix3& a = *this;
  return a(0, 0) * (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) +
         a(0, 1) * (a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2)) +
         a(0, 2) * (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0));
}

Matrix3& Matrix3::setInverse(const Matrix3& source) {
  // Works from a copy since source may be this matrix. Each element is a transposed cofactor times
  // 1 / determinant: for diag(2, 4, 5) the determinant is 40 and o(0, 0) = 4·5 / 40 = 0.5. A zero
  // determinant raises no error and leaves infinities or NaN.
  const Matrix3 a = source;
  float id = 1.0f / a.determinant();
  Matrix3& o = *this;
  o(0, 0) = (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) * id;
  o(0, 1) = (a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2)) * id;
  o(0, 2) = (a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1)) * id;
  o(1, 0) = (a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2)) * id;
  o(1, 1) = (a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0)) * id;
  o(1, 2) = (a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2)) * id;
  o(2, 0) = (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0)) * id;
  o(2, 1) = (a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1)) * id;
  o(2, 2) = (a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0)) * id;
  return *this;
}

Matrix3& Matrix3::invert() {
  Matrix3 copy = *this;
  return setInverse(copy);
}

Matrix3& Matrix3::setCrossProduct(const Vector3& v) {
  *this = Matrix3(0.0f, -v.z, v.y, v.z, 0.0f, -v.x, -v.y, v.x, 0.0f);
  return *this;
}

// Axis numbers are those of composeRotations: 0 for x, 1 for y, 2 for z.
Matrix3& Matrix3::setRotationX(Angle a) { return compose1(*this, 0, a, false); }
Matrix3& Matrix3::setRotationY(Angle a) { return compose1(*this, 1, a, false); }
Matrix3& Matrix3::setRotationZ(Angle a) { return compose1(*this, 2, a, false); }
Matrix3& Matrix3::setRotationXFast(Angle a) { return compose1(*this, 0, a, true); }
Matrix3& Matrix3::setRotationYFast(Angle a) { return compose1(*this, 1, a, true); }
Matrix3& Matrix3::setRotationZFast(Angle a) { return compose1(*this, 2, a, true); }

Matrix3& Matrix3::setRotationXY(Angle aX, Angle aY) { return compose2(*this, 0, aX, 1, aY); }
Matrix3& Matrix3::setRotationYX(Angle aY, Angle aX) { return compose2(*this, 1, aY, 0, aX); }
Matrix3& Matrix3::setRotationXZ(Angle aX, Angle aZ) { return compose2(*this, 0, aX, 2, aZ); }
Matrix3& Matrix3::setRotationZX(Angle aZ, Angle aX) { return compose2(*this, 2, aZ, 0, aX); }
Matrix3& Matrix3::setRotationYZ(Angle aY, Angle aZ) { return compose2(*this, 1, aY, 2, aZ); }
Matrix3& Matrix3::setRotationZY(Angle aZ, Angle aY) { return compose2(*this, 2, aZ, 1, aY); }

// Axis and angle go in pairs, in the order they act on a vector. This one gives Rz·Ry·Rx; changing
// the order of the pairs changes the rotation.
Matrix3& Matrix3::setRotationXYZ(Angle aX, Angle aY, Angle aZ) {
  return compose3(*this, 0, aX, 1, aY, 2, aZ);
}
Matrix3& Matrix3::setRotationXZY(Angle aX, Angle aZ, Angle aY) {
  return compose3(*this, 0, aX, 2, aZ, 1, aY);
}
Matrix3& Matrix3::setRotationYXZ(Angle aY, Angle aX, Angle aZ) {
  return compose3(*this, 1, aY, 0, aX, 2, aZ);
}
Matrix3& Matrix3::setRotationYZX(Angle aY, Angle aZ, Angle aX) {
  return compose3(*this, 1, aY, 2, aZ, 0, aX);
}
Matrix3& Matrix3::setRotationZXY(Angle aZ, Angle aX, Angle aY) {
  return compose3(*this, 2, aZ, 0, aX, 1, aY);
}
Matrix3& Matrix3::setRotationZYX(Angle aZ, Angle aY, Angle aX) {
  return compose3(*this, 2, aZ, 1, aY, 0, aX);
}

Matrix3& Matrix3::setRotation(Angle angle, const Vector3& axis) {
  float rows[3][3];
  detail::axisRotation(cosf(angle), sinf(angle), axis, rows);
  setFromRows(*this, rows);
  return *this;
}

// Same formula as setRotation, with sine and cosine taken from fastSinCos.
Matrix3& Matrix3::setRotationFast(Angle angle, const Vector3& axis) {
  float s, c;
  fastSinCos(angle, s, c);
  float rows[3][3];
  detail::axisRotation(c, s, axis, rows);
  setFromRows(*this, rows);
  return *this;
}

Matrix3& Matrix3::setRotationBetween(const Vector3& from, const Vector3& to) {
  float rows[3][3];
  detail::rotationBetween(from, to, rows);
  setFromRows(*this, rows);
  return *this;
}

Matrix3 operator+(const Matrix3& a, const Matrix3& b) { return Matrix3(a) += b; }
Matrix3 operator-(const Matrix3& a, const Matrix3& b) { return Matrix3(a) -= b; }
Matrix3 operator-(const Matrix3& a) { return Matrix3(a) *= -1.0f; }
Matrix3 operator*(const Matrix3& a, float f) { return Matrix3(a) *= f; }
Matrix3 operator/(const Matrix3& a, float f) { return Matrix3(a) /= f; }
Matrix3 operator*(const Matrix3& a, const Matrix3& b) { return Matrix3().setProduct(a, b); }
Vector3 operator*(const Matrix3& a, const Vector3& v) { return a.transformVector(v); }

// Compares exactly, with no tolerance. A NaN element makes the matrices unequal, even a matrix
// with itself, and the unused fourth floats are not looked at.
bool operator==(const Matrix3& a, const Matrix3& b) {
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r)
      if (!(a(r, c) == b(r, c))) return false;
  return true;
}

Matrix3 crossProductMatrix(const Vector3& v) { return Matrix3().setCrossProduct(v); }

std::ostream& operator<<(std::ostream& os, const Matrix3& a) {
  os << '[';
  for (int r = 0; r < 3; ++r) os << '[' << a(r, 0) << ',' << a(r, 1) << ',' << a(r, 2) << ']';
  return os << ']';
}

std::istream& operator>>(std::istream& is, Matrix3& a) {
  int bracketed = detail::readOpening(is, '[');
  if (bracketed) detail::consumeOne(is);
  for (int r = 0; r < 3; ++r) {
    is >> a(r, 0) >> a(r, 1) >> a(r, 2);
    // After the first two rows these two characters are the closing bracket and the next opening
    // one; after the last row they are the closing brackets of the row and of the matrix.
    if (bracketed) {
      detail::consumeOne(is);
      detail::consumeOne(is);
    }
  }
  return is;
}

}  // namespace Math
