// Four-by-four matrix: the transform type.
#pragma once

#include <iosfwd>

#include "lib/math/Angle.h"
#include "lib/math/Matrix3.h"
#include "lib/math/Vector3.h"
#include "lib/math/Vector4.h"

namespace Math {

struct Quaternion;

// Stored as four groups of four floats, one group per column: m[4c + r] is the
// element in row r, column c. Vectors are column vectors, v' = M·v; in A·B, B is
// applied first. An affine transform has the bottom row (0, 0, 0, 1) (floats 3, 7,
// 11 and 15) and its translation in floats 12 to 14. Read as rows of four floats,
// the memory holds the images of the x, y and z axes and then the translation.
class alignas(16) Matrix4 {
 public:
  float m[16];

  // All elements 0.
  constexpr Matrix4() : m{} {}
  explicit constexpr Matrix4(float v) : m{v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v} {}
  // Elements row by row.
  constexpr Matrix4(float m00, float m01, float m02, float m03, float m10, float m11, float m12,
                    float m13, float m20, float m21, float m22, float m23, float m30, float m31,
                    float m32, float m33)
      : m{m00, m10, m20, m30, m01, m11, m21, m31, m02, m12, m22, m32, m03, m13, m23, m33} {}

  float& operator()(int row, int column) { return m[4 * column + row]; }
  float operator()(int row, int column) const { return m[4 * column + row]; }

  void setRow(int i, const Vector4& v);
  void setRow(int i, const Vector3& v, float w);
  Vector4 getRow(int i) const;
  void setColumn(int i, const Vector4& v);
  void setColumn(int i, const Vector3& v, float w);
  Vector4 getColumn(int i) const;
  // Row by row, in the order of the sixteen-float constructor.
  void getElements(float& m00, float& m01, float& m02, float& m03, float& m10, float& m11,
                   float& m12, float& m13, float& m20, float& m21, float& m22, float& m23,
                   float& m30, float& m31, float& m32, float& m33) const;

  Matrix4& operator+=(const Matrix4& a);
  Matrix4& operator-=(const Matrix4& a);
  Matrix4& operator*=(float f);
  Matrix4& operator/=(float f);
  // this = A·B; the destination may be either operand.
  Matrix4& setProduct(const Matrix4& a, const Matrix4& b);
  // this = this·B.
  Matrix4& operator*=(const Matrix4& b);

  // v = M·v over all four components, in place.
  Vector4& transform(Vector4& v) const;
  // out.xyz = M·(v, 1) without the bottom row; out.w is not written.
  static Vector3& transformPoint(Vector3& out, const Matrix4& m, const Vector3& v);
  Vector3& transformPoint(Vector3& v) const { return transformPoint(v, *this, v); }
  // out.xyz = upper block · v (no translation); out.w is not written.
  static Vector3& transformVector(Vector3& out, const Matrix4& m, const Vector3& v);
  Vector3& transformVector(Vector3& v) const { return transformVector(v, *this, v); }
  // out.xyz = M·(v, w) without the bottom row.
  static Vector3& transform(Vector3& out, const Matrix4& m, const Vector3& v, float w);
  // Squared distance between M·(p, 1) and q.
  static float distanceSquared(const Vector3& p, const Matrix4& m, const Vector3& q);

  Matrix4& transpose();
  float determinant() const;
  // this = inverse of A (adjugate / determinant; the determinant is not tested).
  Matrix4& setInverted(const Matrix4& a);
  Matrix4& invert();
  // Inverse of an affine transform.
  Matrix4& setInvertedAffine(const Matrix4& a);
  Matrix4& invertAffine();
  // Block = inverse of A's block, translation 0, bottom row (0, 0, 0, 1).
  Matrix4& setInverse3(const Matrix4& a);
  Matrix4& invert3();
  // Block = adjugate of A's block (not divided by its determinant).
  Matrix4& setAdjoint3(const Matrix4& a);
  // M30, M31, M32 = −A30, −A31, −A32; nothing else is written.
  Matrix4& negateBottomRow(const Matrix4& a);
  Matrix4& negateBottomRow();

  Matrix4& setTranslation(const Vector3& v);
  // Writes only the translation.
  Matrix4& setPosition(const Vector3& v);
  Matrix4& setPosition(float x, float y, float z);
  Matrix4& setScale(const Vector3& v);
  Matrix4& setRotationX(Angle a);
  Matrix4& setRotationY(Angle a);
  Matrix4& setRotationZ(Angle a);
  // Ry(a)·diagonal(v).
  Matrix4& setRotationYScale(Angle a, const Vector3& v);
  // As the three-by-three builders of the same names.
  Matrix4& setRotationXY(Angle aX, Angle aY);
  Matrix4& setRotationYX(Angle aY, Angle aX);
  Matrix4& setRotationXZ(Angle aX, Angle aZ);
  Matrix4& setRotationZX(Angle aZ, Angle aX);
  Matrix4& setRotationYZ(Angle aY, Angle aZ);
  Matrix4& setRotationZY(Angle aZ, Angle aY);
  Matrix4& setRotationXYZ(Angle aX, Angle aY, Angle aZ);
  Matrix4& setRotationXZY(Angle aX, Angle aZ, Angle aY);
  Matrix4& setRotationYXZ(Angle aY, Angle aX, Angle aZ);
  Matrix4& setRotationYZX(Angle aY, Angle aZ, Angle aX);
  Matrix4& setRotationZXY(Angle aZ, Angle aX, Angle aY);
  Matrix4& setRotationZYX(Angle aZ, Angle aY, Angle aX);
  // The block only = Rx(x)·Rz(z)·Ry(y) with points as row vectors (turned about
  // x first, then z, then y); the translation and the bottom row stay.
  Matrix4& setRotationEuler(float x, float z, float y);
  // Rotation about a unit axis; note the order: axis first.
  Matrix4& setRotation(const Vector3& axis, Angle angle);
  Matrix4& setRotationBetween(const Vector3& from, const Vector3& to);
  Matrix4& setRotationTranslation(const Matrix3& r, const Vector3& t);
  Matrix4& setOrtho(float l, float r, float b, float t, float n, float f);
  Matrix4& setFrustum(float l, float r, float b, float t, float n, float f);
  // The view of a camera at p with orientation q: an orthographic box of half size
  // tan(a / 2), or the matching perspective frustum.
  Matrix4& setViewOrtho(const Vector3& p, const Quaternion& q, Angle a, float n, float f);
  Matrix4& setViewPerspective(const Vector3& p, const Quaternion& q, Angle a, float n, float f);

  // Each post-multiplies: the new transform applies in the matrix's local frame.
  Matrix4& rotateX(Angle a);
  Matrix4& rotateY(Angle a);
  Matrix4& rotateZ(Angle a);
  Matrix4& rotate(const Vector3& axis, Angle angle);
  Matrix4& translate(const Vector3& v);
  Matrix4& scale(const Vector3& v);

  // v = the lengths of columns 0, 1 and 2 (x, y, z floats); returns 1.
  static int getScale(const Matrix4& m, Vector3& v);
  // Splits M into scale, shear (x = xy, y = xz, z = yz), Euler angles (as taken by
  // setRotationXYZ), translation and perspective. Returns 0 when the upper part is
  // singular, else 1.
  static int decompose(const Matrix4& m, Vector3& scale, Vector3& shear, Angle& angleX,
                       Angle& angleY, Angle& angleZ, Vector3& translation, Vector4& perspective);
  static int decompose(const Matrix4& m, Vector3& scale, Vector3& shear, Angle& angleX,
                       Angle& angleY, Angle& angleZ, Vector3& translation);

  static const Matrix4 identity;
};

inline constexpr Matrix4 Matrix4::identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The squared distance between p carried by m (as a point) and q.
inline float transformedDistanceSquared(const Vector3& p, const Matrix4& m, const Vector3& q) {
  return Matrix4::distanceSquared(p, m, q);
}

// Squared distances between the points of an array, carried by one transform, and a
// fixed point: load once, then scan. Each next(p) computes the distances of p[0] and
// of the point before it, p[-1] (so p is never the array's first element), and
// returns the first; previous() returns the second.
class DistanceScan {
 public:
  void load(const Matrix4& m, const Vector3& q);
  float next(const Vector3* p);
  float previous() const { return previous_; }

 private:
  Matrix4 m_;
  Vector3 q_;
  float previous_ = 0.0f;
};

Matrix4 operator+(const Matrix4& a, const Matrix4& b);
Matrix4 operator-(const Matrix4& a, const Matrix4& b);
Matrix4 operator-(const Matrix4& a);
Matrix4 operator*(const Matrix4& a, float f);
Matrix4 operator*(const Matrix4& a, const Matrix4& b);
Vector4 operator*(const Matrix4& a, const Vector4& v);
// All sixteen elements equal.
bool operator==(const Matrix4& a, const Matrix4& b);

// Four lines, one per row: [m00,m01,m02,m03] and an end of line.
std::ostream& operator<<(std::ostream& os, const Matrix4& a);
// Sixteen numbers row by row, separated by white space; with a leading "[", one
// character is consumed at each further bracket position.
std::istream& operator>>(std::istream& is, Matrix4& a);

}  // namespace Math
