// Three-by-three matrix: rotations and linear maps.
#pragma once

#include <iosfwd>

#include "lib/math/Angle.h"
#include "lib/math/Vector3.h"

namespace Math {

// Stored as three groups of four floats, one group per column: m[4c + r] is the
// element in row r, column c; the fourth float of each group carries nothing.
// Vectors are column vectors, v' = M·v; in A·B, B is applied first.
class alignas(16) Matrix3 {
 public:
  float m[12];

  // All elements 0.
  constexpr Matrix3() : m{} {}
  explicit constexpr Matrix3(float v) : m{v, v, v, 0, v, v, v, 0, v, v, v, 0} {}
  // Elements row by row.
  constexpr Matrix3(float m00, float m01, float m02, float m10, float m11, float m12, float m20,
                    float m21, float m22)
      : m{m00, m10, m20, 0, m01, m11, m21, 0, m02, m12, m22, 0} {}

  float& operator()(int row, int column) { return m[4 * column + row]; }
  float operator()(int row, int column) const { return m[4 * column + row]; }

  void setRow(int i, const Vector3& v);
  Vector3 getRow(int i) const;
  void setColumn(int i, const Vector3& v);
  Vector3 getColumn(int i) const;
  // Row by row, in the order of the nine-float constructor.
  void getElements(float& m00, float& m01, float& m02, float& m10, float& m11, float& m12,
                   float& m20, float& m21, float& m22) const;
  Matrix3& setScale(const Vector3& v);
  Matrix3& setScale(float x, float y, float z);
  Matrix3& getMatrix() { return *this; }
  const Matrix3& getMatrix() const { return *this; }

  Matrix3& operator+=(const Matrix3& a);
  Matrix3& operator-=(const Matrix3& a);
  Matrix3& operator*=(float f);
  Matrix3& operator/=(float f);
  // this = A·B; the destination may be either operand.
  Matrix3& setProduct(const Matrix3& a, const Matrix3& b);
  // this = this·B.
  Matrix3& operator*=(const Matrix3& b);
  Vector3 transformVector(const Vector3& v) const;

  Matrix3& transpose();
  Matrix3& setTranspose(const Matrix3& a);
  float determinant() const;
  // this = inverse of A (adjugate / determinant; the determinant is not tested).
  Matrix3& setInverse(const Matrix3& a);
  Matrix3& invert();
  // The matrix of v × p.
  Matrix3& setCrossProduct(const Vector3& v);

  Matrix3& setRotationX(Angle a);
  Matrix3& setRotationY(Angle a);
  Matrix3& setRotationZ(Angle a);
  Matrix3& setRotationXFast(Angle a);
  Matrix3& setRotationYFast(Angle a);
  Matrix3& setRotationZFast(Angle a);
  // The letters name the axes in the order the rotations apply to a vector; the
  // angles come in that order: setRotationXY(aX, aY) = Ry(aY)·Rx(aX).
  Matrix3& setRotationXY(Angle aX, Angle aY);
  Matrix3& setRotationYX(Angle aY, Angle aX);
  Matrix3& setRotationXZ(Angle aX, Angle aZ);
  Matrix3& setRotationZX(Angle aZ, Angle aX);
  Matrix3& setRotationYZ(Angle aY, Angle aZ);
  Matrix3& setRotationZY(Angle aZ, Angle aY);
  Matrix3& setRotationXYZ(Angle aX, Angle aY, Angle aZ);
  Matrix3& setRotationXZY(Angle aX, Angle aZ, Angle aY);
  Matrix3& setRotationYXZ(Angle aY, Angle aX, Angle aZ);
  Matrix3& setRotationYZX(Angle aY, Angle aZ, Angle aX);
  Matrix3& setRotationZXY(Angle aZ, Angle aX, Angle aY);
  Matrix3& setRotationZYX(Angle aZ, Angle aY, Angle aX);
  // Rotation about a unit axis (not normalised here).
  Matrix3& setRotation(Angle angle, const Vector3& axis);
  Matrix3& setRotationFast(Angle angle, const Vector3& axis);
  // The rotation that turns unit direction `from` onto unit direction `to`.
  Matrix3& setRotationBetween(const Vector3& from, const Vector3& to);

  static const Matrix3 identity;
};

inline constexpr Matrix3 Matrix3::identity{1, 0, 0, 0, 1, 0, 0, 0, 1};

Matrix3 operator+(const Matrix3& a, const Matrix3& b);
Matrix3 operator-(const Matrix3& a, const Matrix3& b);
Matrix3 operator-(const Matrix3& a);
Matrix3 operator*(const Matrix3& a, float f);
Matrix3 operator/(const Matrix3& a, float f);
Matrix3 operator*(const Matrix3& a, const Matrix3& b);
Vector3 operator*(const Matrix3& a, const Vector3& v);
// All nine elements equal.
bool operator==(const Matrix3& a, const Matrix3& b);
Matrix3 crossProductMatrix(const Vector3& v);

// Writes [[m00,m01,m02][m10,m11,m12][m20,m21,m22]].
std::ostream& operator<<(std::ostream& os, const Matrix3& a);
// Reads nine numbers row by row, separated by white space; with a leading "[", one
// character is consumed at each further bracket position.
std::istream& operator>>(std::istream& is, Matrix3& a);

namespace detail {
// Rows of the rotation by pi about an axis perpendicular to the unit direction d.
void halfTurnPerpendicular(const Vector3& d, float rows[3][3]);
// Fills rows with the rotation that turns unit `from` onto unit `to`.
void rotationBetween(const Vector3& from, const Vector3& to, float rows[3][3]);
// Product of single-axis rotations applied in order; axes 0 = x, 1 = y, 2 = z.
void composeRotations(const int* axes, const float* sines, const float* cosines, int count,
                      float rows[3][3]);
void axisRotation(float c, float s, const Vector3& axis, float rows[3][3]);
}  // namespace detail

}  // namespace Math
