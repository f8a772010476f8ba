/*
 * Does four-by-four matrix arithmetic and builds affine, projection and view matrices, with
 * element (r, c) stored at m[4c + r] and the translation in m[12] to m[14]. Most rotation setters
 * get a three-by-three block from the Matrix3 helpers and pass it to setBlock, which resets the
 * rest to an affine frame. General inverses go through a sixteen-float adjugate, affine ones
 * through the upper block alone. The view setters first write a projection and then multiply the
 * camera's inverse rotation and translation on from the right, so a point meets those before the
 * projection.
 */
#include "lib/math/Matrix4.h"

#include <cmath>
#include <istream>
#include <ostream>

#include "lib/math/Quaternion.h"
#include "lib/math/TextInput.h"

namespace Math {

namespace {

// Upper block from rows, translation 0, bottom row (0, 0, 0, 1).
Matrix4& setBlock(Matrix4& m, const float rows[3][3]) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m(r, c) = rows[r][c];
  m(0, 3) = m(1, 3) = m(2, 3) = 0.0f;
  m(3, 0) = m(3, 1) = m(3, 2) = 0.0f;
  m(3, 3) = 1.0f;
  return m;
}

// Copies the Matrix3 out by element, so its padded storage does not matter to the row version.
Matrix4& setBlock(Matrix4& m, const Matrix3& r) {
  float rows[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) rows[i][j] = r(i, j);
  return setBlock(m, rows);
}

// Adjugate of the upper block of a (rows of the result).
void blockAdjugate(const Matrix4& a, float o[3][3]) {
  // These are the cofactors already transposed, so o times the block equals its determinant times
  // the identity. The array must be separate from a, as a is read to the end.
  o[0][0] = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1);
  o[0][1] = a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2);
  o[0][2] = a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1);
  o[1][0] = a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2);
  o[1][1] = a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0);
  o[1][2] = a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2);
  o[2][0] = a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0);
  o[2][1] = a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1);
  o[2][2] = a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0);
}

float blockDeterminant(const Matrix4& a) {
  return a(0, 0) * (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) +
         a(0, 1) * (a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2)) +
         a(0, 2) * (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0));
}

// Inverse of the upper block (rows of the result).
void blockInverse(const Matrix4& a, float o[3][3]) {
  blockAdjugate(a, o);
  // A singular block is not caught here: the division gives infinity, and the result then holds
  // infinities or NaN.
  float id = 1.0f / blockDeterminant(a);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) o[r][c] *= id;
}

// Adjugate of a four-by-four matrix on its sixteen floats; the same formulas serve
// either storage order since the adjugate of the transpose is the transposed adjugate.
void adjugate16(const float* a, float* o) {
  // Each output is a signed three-by-three minor written out as six products. Since the inputs are
  // read for all sixteen outputs, o must not overlap a.
  o[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] +
         a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  o[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
         a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  o[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] +
         a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  o[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
          a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  o[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
         a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  o[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] +
         a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  o[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] -
         a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  o[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] +
          a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  o[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] +
         a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  o[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] -
         a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  o[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] +
          a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  o[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] -
          a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  o[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] -
         a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  o[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] +
         a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  o[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] -
          a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  o[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] +
          a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
}

// Multiplies the first four floats of a by the matching cofactors, which is one diagonal element
// of the product of a and its adjugate. This saves a second expansion when the adjugate is at
// hand.
float determinant16(const float* a, const float* adj) {
  return a[0] * adj[0] + a[1] * adj[4] + a[2] * adj[8] + a[3] * adj[12];
}

// Turns up to three angles, the size of the local arrays, into one rotation whose axes act in
// array order. The translation and bottom row of m are reset by setBlock.
Matrix4& composeRotation(Matrix4& m, const int* axes, const float* angles, int count) {
  float s[3], c[3];
  for (int k = 0; k < count; ++k) {
    s[k] = sinf(angles[k]);
    c[k] = cosf(angles[k]);
  }
  float rows[3][3];
  detail::composeRotations(axes, s, c, count, rows);
  return setBlock(m, rows);
}

Matrix4& compose2(Matrix4& m, int axis0, float a0, int axis1, float a1) {
  const int axes[] = {axis0, axis1};
  const float angles[] = {a0, a1};
  return composeRotation(m, axes, angles, 2);
}

Matrix4& compose3(Matrix4& m, int axis0, float a0, int axis1, float a1, int axis2, float a2) {
  const int axes[] = {axis0, axis1, axis2};
  const float angles[] = {a0, a1, a2};
  return composeRotation(m, axes, angles, 3);
}

}  // namespace

// Input and output are the same vector here, which works because the static function loads x, y
// and z before it calls set.
Vector3& Vector3::transformPoint(const Matrix4& m) { return Matrix4::transformPoint(*this, m, *this); }
Vector3& Vector3::transformVector(const Matrix4& m) {
  return Matrix4::transformVector(*this, m, *this);
}
Vector4& Vector4::transform(const Matrix4& m) { return m.transform(*this); }

// Row elements lie four floats apart; i must be 0 to 3.
void Matrix4::setRow(int i, const Vector4& v) {
  m[i] = v.x;
  m[4 + i] = v.y;
  m[8 + i] = v.z;
  m[12 + i] = v.w;
}

void Matrix4::setRow(int i, const Vector3& v, float w) { setRow(i, Vector4(v, w)); }

Vector4 Matrix4::getRow(int i) const { return Vector4(m[i], m[4 + i], m[8 + i], m[12 + i]); }

void Matrix4::setColumn(int i, const Vector4& v) {
  m[4 * i] = v.x;
  m[4 * i + 1] = v.y;
  m[4 * i + 2] = v.z;
  m[4 * i + 3] = v.w;
}

void Matrix4::setColumn(int i, const Vector3& v, float w) { setColumn(i, Vector4(v, w)); }

Vector4 Matrix4::getColumn(int i) const {
  return Vector4(m[4 * i], m[4 * i + 1], m[4 * i + 2], m[4 * i + 3]);
}

void Matrix4::getElements(float& m00, float& m01, float& m02, float& m03, float& m10, float& m11,
                          float& m12, float& m13, float& m20, float& m21, float& m22, float& m23,
                          float& m30, float& m31, float& m32, float& m33) const {
  m00 = m[0], m01 = m[4], m02 = m[8], m03 = m[12];
  m10 = m[1], m11 = m[5], m12 = m[9], m13 = m[13];
  m20 = m[2], m21 = m[6], m22 = m[10], m23 = m[14];
  m30 = m[3], m31 = m[7], m32 = m[11], m33 = m[15];
}

Matrix4& Matrix4::operator+=(const Matrix4& a) {
  for (int i = 0; i < 16; ++i) m[i] += a.m[i];
  return *this;
}

Matrix4& Matrix4::operator-=(const Matrix4& a) {
  for (int i = 0; i < 16; ++i) m[i] -= a.m[i];
  return *this;
}

Matrix4& Matrix4::operator*=(float f) {
  for (int i = 0; i < 16; ++i) m[i] *= f;
  return *this;
}

// One division and then sixteen multiplications by the reciprocal; f = 0 brings in infinities or
// NaN.
Matrix4& Matrix4::operator/=(float f) { return *this *= 1.0f / f; }

Matrix4& Matrix4::setProduct(const Matrix4& a, const Matrix4& b) {
  // Column j of A·B = B0j·A0 + B1j·A1 + B2j·A2 + B3j·A3; every operand column is read first.
  float ac[16], bc[16];
  for (int i = 0; i < 16; ++i) {
    ac[i] = a.m[i];
    bc[i] = b.m[i];
  }
  for (int j = 0; j < 4; ++j)
    for (int r = 0; r < 4; ++r)
      m[4 * j + r] = bc[4 * j] * ac[r] + bc[4 * j + 1] * ac[4 + r] + bc[4 * j + 2] * ac[8 + r] +
                     bc[4 * j + 3] * ac[12 + r];
  return *this;
}

// Multiplies from the right, so b acts on a vector before the transform held so far.
Matrix4& Matrix4::operator*=(const Matrix4& b) {
  Matrix4 t = *this;
  return setProduct(t, b);
}

Vector4& Matrix4::transform(Vector4& v) const {
  // v is overwritten one component at a time while the later rows still need its old values, hence
  // the copy.
  Vector4 s = v;
  for (int r = 0; r < 4; ++r)
    v[r] = s.x * m[r] + s.y * m[4 + r] + s.z * m[8 + r] + s.w * m[12 + r];
  return v;
}

// w weights the translation column: 1 gives the result of transformPoint and 0 that of
// transformVector. The bottom row is not used, so no perspective division takes place.
Vector3& Matrix4::transform(Vector3& out, const Matrix4& a, const Vector3& v, float w) {
  float x = v.x, y = v.y, z = v.z;
  return out.set(x * a.m[0] + y * a.m[4] + z * a.m[8] + w * a.m[12],
                 x * a.m[1] + y * a.m[5] + z * a.m[9] + w * a.m[13],
                 x * a.m[2] + y * a.m[6] + z * a.m[10] + w * a.m[14]);
}

Vector3& Matrix4::transformPoint(Vector3& out, const Matrix4& a, const Vector3& v) {
  float x = v.x, y = v.y, z = v.z;
  return out.set(x * a.m[0] + y * a.m[4] + z * a.m[8] + a.m[12],
                 x * a.m[1] + y * a.m[5] + z * a.m[9] + a.m[13],
                 x * a.m[2] + y * a.m[6] + z * a.m[10] + a.m[14]);
}

Vector3& Matrix4::transformVector(Vector3& out, const Matrix4& a, const Vector3& v) {
  float x = v.x, y = v.y, z = v.z;
  return out.set(x * a.m[0] + y * a.m[4] + z * a.m[8], x * a.m[1] + y * a.m[5] + z * a.m[9],
                 x * a.m[2] + y * a.m[6] + z * a.m[10]);
}

// Only p is transformed; q must already be in the target space of a. The result stays squared, so
// compare it with squared limits.
float Matrix4::distanceSquared(const Vector3& p, const Matrix4& a, const Vector3& q) {
  Vector3 t;
  transformPoint(t, a, p);
  t -= q;
  return t.lengthSquared();
}

Matrix4& Matrix4::transpose() {
  // Starting at c = r + 1 swaps each pair once; a full loop would undo its own work.
  for (int r = 0; r < 4; ++r)
    for (int c = r + 1; c < 4; ++c) {
      float t = (*this)(r, c);
      (*this)(r, c) = (*this)(c, r);
      (*this)(c, r) = t;
    }
  return *this;
}

float Matrix4::determinant() const {
  float adj[16];
  adjugate16(m, adj);
  return determinant16(m, adj);
}

// The adjugate and determinant are finished in locals before m is written, so a may be this
// matrix. A zero determinant is not reported and leaves infinities or NaN.
Matrix4& Matrix4::setInverted(const Matrix4& a) {
  float adj[16];
  adjugate16(a.m, adj);
  float id = 1.0f / determinant16(a.m, adj);
  for (int i = 0; i < 16; ++i) m[i] = adj[i] * id;
  return *this;
}

Matrix4& Matrix4::invert() {
  Matrix4 copy = *this;
  return setInverted(copy);
}

// Inverts p' = B·p + t as p = B⁻¹·p' - B⁻¹·t, which needs a bottom row of (0, 0, 0, 1) in a, as
// that row is not read. With scale 2 and translation (6, 0, 0) the result has scale 0.5 and
// translation (-3, 0, 0): x = 1 goes to 8, and 8·0.5 - 3 gives 1 again.
Matrix4& Matrix4::setInvertedAffine(const Matrix4& a) {
  float b[3][3];
  blockInverse(a, b);
  // Block and translation are saved before setBlock, which zeroes the translation column and would
  // destroy it if a is this matrix.
  float t[3] = {a(0, 3), a(1, 3), a(2, 3)};
  setBlock(*this, b);
  for (int r = 0; r < 3; ++r) (*this)(r, 3) = -(b[r][0] * t[0] + b[r][1] * t[1] + b[r][2] * t[2]);
  return *this;
}

Matrix4& Matrix4::invertAffine() {
  Matrix4 copy = *this;
  return setInvertedAffine(copy);
}

// Inverts the upper block alone. The translation of a is dropped, and the result has none.
Matrix4& Matrix4::setInverse3(const Matrix4& a) {
  float b[3][3];
  blockInverse(a, b);
  return setBlock(*this, b);
}

Matrix4& Matrix4::invert3() {
  Matrix4 copy = *this;
  return setInverse3(copy);
}

// Leaves out the division by the determinant, so the block is the inverse times the determinant,
// and a singular block still gives finite values for moderate input.
Matrix4& Matrix4::setAdjoint3(const Matrix4& a) {
  float b[3][3];
  blockAdjugate(a, b);
  return setBlock(*this, b);
}

// Writes three elements only: m(3, 3) and the upper rows keep the values of this matrix, not those
// of a.
Matrix4& Matrix4::negateBottomRow(const Matrix4& a) {
  float x = a(3, 0), y = a(3, 1), z = a(3, 2);
  (*this)(3, 0) = -x;
  (*this)(3, 1) = -y;
  (*this)(3, 2) = -z;
  return *this;
}

Matrix4& Matrix4::negateBottomRow() { return negateBottomRow(*this); }

// Resets the whole matrix first, whereas setPosition replaces the translation and keeps everything
// else.
Matrix4& Matrix4::setTranslation(const Vector3& v) {
  *this = identity;
  return setPosition(v);
}

Matrix4& Matrix4::setPosition(const Vector3& v) { return setPosition(v.x, v.y, v.z); }

Matrix4& Matrix4::setPosition(float x, float y, float z) {
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return *this;
}

Matrix4& Matrix4::setScale(const Vector3& v) {
  *this = Matrix4();
  m[0] = v.x;
  m[5] = v.y;
  m[10] = v.z;
  m[15] = 1.0f;
  return *this;
}

Matrix4& Matrix4::setRotationX(Angle a) {
  // composeRotation takes arrays, so the single axis and angle are passed by address with a count
  // of 1.
  const int axis = 0;
  return composeRotation(*this, &axis, &a.radians, 1);
}

Matrix4& Matrix4::setRotationY(Angle a) {
  const int axis = 1;
  return composeRotation(*this, &axis, &a.radians, 1);
}

Matrix4& Matrix4::setRotationZ(Angle a) {
  const int axis = 2;
  return composeRotation(*this, &axis, &a.radians, 1);
}

Matrix4& Matrix4::setRotationYScale(Angle a, const Vector3& v) {
  setRotationY(a);
  // Scaling the columns gives Ry·S, so a vector is scaled along its own axes first and then
  // turned. Scaling the rows instead would stretch the rotated result.
  for (int r = 0; r < 3; ++r) {
    (*this)(r, 0) *= v.x;
    (*this)(r, 1) *= v.y;
    (*this)(r, 2) *= v.z;
  }
  return *this;
}

Matrix4& Matrix4::setRotationXY(Angle aX, Angle aY) { return compose2(*this, 0, aX, 1, aY); }
Matrix4& Matrix4::setRotationYX(Angle aY, Angle aX) { return compose2(*this, 1, aY, 0, aX); }
Matrix4& Matrix4::setRotationXZ(Angle aX, Angle aZ) { return compose2(*this, 0, aX, 2, aZ); }
Matrix4& Matrix4::setRotationZX(Angle aZ, Angle aX) { return compose2(*this, 2, aZ, 0, aX); }
Matrix4& Matrix4::setRotationYZ(Angle aY, Angle aZ) { return compose2(*this, 1, aY, 2, aZ); }
Matrix4& Matrix4::setRotationZY(Angle aZ, Angle aY) { return compose2(*this, 2, aZ, 1, aY); }

// The axes act in the order of the letters, so this is Rz·Ry·Rx; each angle has to stay beside its
// axis number.
Matrix4& Matrix4::setRotationXYZ(Angle aX, Angle aY, Angle aZ) {
  return compose3(*this, 0, aX, 1, aY, 2, aZ);
}
Matrix4& Matrix4::setRotationXZY(Angle aX, Angle aZ, Angle aY) {
  return compose3(*this, 0, aX, 2, aZ, 1, aY);
}
Matrix4& Matrix4::setRotationYXZ(Angle aY, Angle aX, Angle aZ) {
  return compose3(*this, 1, aY, 0, aX, 2, aZ);
}
Matrix4& Matrix4::setRotationYZX(Angle aY, Angle aZ, Angle aX) {
  return compose3(*this, 1, aY, 2, aZ, 0, aX);
}
Matrix4& Matrix4::setRotationZXY(Angle aZ, Angle aX, Angle aY) {
  return compose3(*this, 2, aZ, 0, aX, 1, aY);
}
Matrix4& Matrix4::setRotationZYX(Angle aZ, Angle aY, Angle aX) {
  return compose3(*this, 2, aZ, 1, aY, 0, aX);
}

// The parameters come in the order x, z, y, and the block equals Ry(y)·Rz(z)·Rx(x), the same
// rotation as setRotationXZY. Unlike the other rotation setters it writes the upper block only, so
// translation and bottom row survive and must already be valid.
Matrix4& Matrix4::setRotationEuler(float x, float z, float y) {
  const float cx = cosf(x), sx = sinf(x), cy = cosf(y), sy = sinf(y), cz = cosf(z), sz = sinf(z);
  // Memory rows: the images of the axes.
  const float rows[3][3] = {{cz * cy, sz, -cz * sy},
                            {sx * sy - cx * sz * cy, cx * cz, cx * sz * sy + sx * cy},
                            {sx * sz * cy + cx * sy, -sx * cz, cx * cy - sx * sz * sy}};
  // The table is indexed as memory, m[4r + c], so each of its rows becomes a column of the matrix.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[4 * r + c] = rows[r][c];
  return *this;
}

// The axis must have unit length, since axisRotation does not normalise it.
Matrix4& Matrix4::setRotation(const Vector3& axis, Angle angle) {
  float rows[3][3];
  detail::axisRotation(cosf(angle), sinf(angle), axis, rows);
  return setBlock(*this, rows);
}

Matrix4& Matrix4::setRotationBetween(const Vector3& from, const Vector3& to) {
  float rows[3][3];
  detail::rotationBetween(from, to, rows);
  return setBlock(*this, rows);
}

Matrix4& Matrix4::setRotationTranslation(const Matrix3& r, const Vector3& t) {
  // setBlock clears the translation, so the position has to be set after it.
  setBlock(*this, r);
  return setPosition(t);
}

// Maps the box to -1..1 on each axis, looking along negative z. With n = 1 and f = 3 the depth
// becomes -z - 2, so z = -1 goes to -1 and z = -3 to 1. Each pair of limits must differ, or its
// reciprocal is infinite.
Matrix4& Matrix4::setOrtho(float l, float r, float b, float t, float n, float f) {
  float rl = 1.0f / (r - l);
  float tb = 1.0f / (t - b);
  float fn = 1.0f / (f - n);
  *this = Matrix4();
  (*this)(0, 0) = 2.0f * rl;
  (*this)(1, 1) = 2.0f * tb;
  (*this)(2, 2) = -2.0f * fn;
  (*this)(0, 3) = -(r + l) * rl;
  (*this)(1, 3) = -(t + b) * tb;
  (*this)(2, 3) = -(f + n) * fn;
  (*this)(3, 3) = 1.0f;
  return *this;
}

// The bottom row makes w equal to -z, and the later division by w gives the perspective. With n =
// 1 and f = 3 depth is -2z - 3: z = -1 gives -1 over w = 1, and z = -3 gives 3 over w = 3, so the
// near plane lands on -1 and the far plane on 1. The side limits are measured on the near plane.
Matrix4& Matrix4::setFrustum(float l, float r, float b, float t, float n, float f) {
  float rl = 1.0f / (r - l);
  float tb = 1.0f / (t - b);
  float fn = 1.0f / (f - n);
  *this = Matrix4();
  (*this)(0, 0) = 2.0f * n * rl;
  (*this)(1, 1) = 2.0f * n * tb;
  (*this)(0, 2) = (r + l) * rl;
  (*this)(1, 2) = (t + b) * tb;
  (*this)(2, 2) = -(f + n) * fn;
  (*this)(2, 3) = -2.0f * f * n * fn;
  (*this)(3, 2) = -1.0f;
  (*this)(3, 3) = 0.0f;
  return *this;
}

namespace {

// Expects the projection in m and leaves projection · inverse rotation · translation by -p. A
// world point is thus moved relative to the camera before it is turned into camera axes; swapping
// the two products would rotate about the world origin instead.
Matrix4& applyView(Matrix4& m, const Vector3& p, const Quaternion& q) {
  Quaternion inverse = q;
  inverse.invert();
  Matrix4 rotation;
  Quaternion::toMatrix4(inverse, rotation);
  m *= rotation;
  Matrix4 translation;
  translation.setTranslation(-p);
  m *= translation;
  return m;
}

}  // namespace

Matrix4& Matrix4::setViewOrtho(const Vector3& p, const Quaternion& q, Angle a, float n, float f) {
  // The angle spans the full view, so half of it gives the half extent at distance 1: a right
  // angle gives h = 1 and a box from -1 to 1.
  float h = tanf(a * 0.5f);
  setOrtho(-h, h, -h, h, n, f);
  return applyView(*this, p, q);
}

Matrix4& Matrix4::setViewPerspective(const Vector3& p, const Quaternion& q, Angle a, float n,
                                     float f) {
  // setFrustum wants the extents on the near plane, so h is scaled by n. The factor cancels again
  // in the x and y scales, which come out as 1 / h whatever n is.
  float h = tanf(a * 0.5f);
  setFrustum(-h * n, h * n, -h * n, h * n, n, f);
  return applyView(*this, p, q);
}

// This and the calls below multiply from the right, so the new step acts in the local frame,
// before the transform already held.
Matrix4& Matrix4::rotateX(Angle a) { return *this *= Matrix4().setRotationX(a); }
Matrix4& Matrix4::rotateY(Angle a) { return *this *= Matrix4().setRotationY(a); }
Matrix4& Matrix4::rotateZ(Angle a) { return *this *= Matrix4().setRotationZ(a); }
Matrix4& Matrix4::rotate(const Vector3& axis, Angle angle) {
  return *this *= Matrix4().setRotation(axis, angle);
}
Matrix4& Matrix4::translate(const Vector3& v) { return *this *= Matrix4().setTranslation(v); }

// Equals a product with a scale matrix on the right, done directly on the first three columns. The
// bottom row is scaled too, and the translation column is unchanged.
Matrix4& Matrix4::scale(const Vector3& v) {
  for (int r = 0; r < 4; ++r) {
    m[r] *= v.x;
    m[4 + r] *= v.y;
    m[8 + r] *= v.z;
  }
  return *this;
}

// Takes the lengths of the three axis columns, so a mirrored axis still reports a positive scale.
// The return value is 1 for any input.
int Matrix4::getScale(const Matrix4& a, Vector3& v) {
  for (int c = 0; c < 3; ++c)
    v[c] = Vector3(a.m[4 * c], a.m[4 * c + 1], a.m[4 * c + 2]).length();
  return 1;
}

// Splits a matrix into perspective, translation, scale, shear and three angles, peeling them off
// in that order from a working copy. Returns 0 for a singular affine part, before any output is
// written, and otherwise 1.
int Matrix4::decompose(const Matrix4& source, Vector3& scale, Vector3& shear, Angle& angleX,
                       Angle& angleY, Angle& angleZ, Vector3& translation, Vector4& perspective) {
  Matrix4 a = source;
  // Brings the corner element to 1, which the later steps assume; source(3, 3) must not be zero.
  a /= source(3, 3);
  // p is the affine part, with the perspective row replaced by (0, 0, 0, 1). It serves both as the
  // test for singularity and as the matrix to solve with.
  Matrix4 p = a;
  p(3, 0) = p(3, 1) = p(3, 2) = 0.0f;
  p(3, 3) = 1.0f;
  if (p.determinant() == 0.0f) return 0;

  if (a(3, 0) == 0.0f && a(3, 1) == 0.0f && a(3, 2) == 0.0f) {
    perspective = Vector4(0, 0, 0, 0);
  } else {
    Matrix4 inverseTransposed;
    // The bottom row of a is the perspective vector multiplied by p from the right. Solving for
    // the vector therefore takes the inverse of p, transposed so it can act on a column.
    inverseTransposed.setInverted(p).transpose();
    perspective = inverseTransposed * a.getRow(3);
    a(3, 0) = a(3, 1) = a(3, 2) = 0.0f;
    a(3, 3) = 1.0f;
  }

  translation = Vector3(a(0, 3), a(1, 3), a(2, 3));
  a(0, 3) = a(1, 3) = a(2, 3) = 0.0f;

  // Gram-Schmidt on the columns: the part along earlier axes is removed and recorded as shear, and
  // the remaining length is the scale. Columns (2, 0, 0) and (3, 4, 0) give scale.x = 2, a dot
  // product of 3, a rest of (0, 4, 0) with scale.y = 4, and shear.x = 3 / 4.
  Vector3 c0 = a.getColumn(0).getVector3();
  Vector3 c1 = a.getColumn(1).getVector3();
  Vector3 c2 = a.getColumn(2).getVector3();
  scale.x = c0.length();
  c0.normalize();
  shear.x = c0.dot(c1);
  c1 -= c0 * shear.x;
  scale.y = c1.length();
  c1.normalize();
  shear.x /= scale.y;
  shear.y = c0.dot(c2);
  c2 -= c0 * shear.y;
  // c1 is already perpendicular to c0, so this second subtraction does not bring back a part along
  // c0.
  shear.z = c1.dot(c2);
  c2 -= c1 * shear.z;
  scale.z = c2.length();
  c2.normalize();
  // Shears are stored relative to the scale of their own column, which is known only now.
  shear.y /= scale.z;
  shear.z /= scale.z;

  // In Rz·Ry·Rx the lowest element of the first column is -sin(angleY). Rounding can push it
  // slightly past ±1, where asinf would return NaN, hence the clamp.
  float s = c0.z;
  if (s < -1.0f) s = -1.0f;
  if (s > 1.0f) s = 1.0f;
  angleY = asinf(-s);
  if (cosf(angleY) != 0.0f) {
    // Both arguments share the factor cos(angleY), which is not negative for an asinf result and
    // so cancels without changing the quadrant.
    angleX = atan2f(c1.z, c2.z);
    angleZ = atan2f(c0.y, c0.x);
  } else {
    angleX = atan2f(c1.x, c1.y);
    angleZ = 0.0f;
  }
  return 1;
}

int Matrix4::decompose(const Matrix4& m, Vector3& scale, Vector3& shear, Angle& angleX,
                       Angle& angleY, Angle& angleZ, Vector3& translation) {
  // Computes the perspective part as well and discards it.
  Vector4 perspective;
  return decompose(m, scale, shear, angleX, angleY, angleZ, translation, perspective);
}

void DistanceScan::load(const Matrix4& m, const Vector3& q) {
  m_ = m;
  q_ = q;
}

// Reads p[-1] as well as p[0], so p must point at least one element into its array. The distance
// of the earlier point is kept in previous_ and that of p[0] is returned, both squared and against
// the matrix and point given to load.
float DistanceScan::next(const Vector3* p) {
  previous_ = Matrix4::distanceSquared(p[-1], m_, q_);
  return Matrix4::distanceSquared(p[0], m_, q_);
}

Matrix4 operator+(const Matrix4& a, const Matrix4& b) { return Matrix4(a) += b; }
Matrix4 operator-(const Matrix4& a, const Matrix4& b) { return Matrix4(a) -= b; }
Matrix4 operator-(const Matrix4& a) { return Matrix4(a) *= -1.0f; }
Matrix4 operator*(const Matrix4& a, float f) { return Matrix4(a) *= f; }
Matrix4 operator*(const Matrix4& a, const Matrix4& b) { return Matrix4().setProduct(a, b); }

Vector4 operator*(const Matrix4& a, const Vector4& v) {
  // transform works in place, so a copy keeps the caller's vector unchanged.
  Vector4 r = v;
  return a.transform(r);
}

// Exact comparison of all sixteen floats; a NaN anywhere makes the result false.
bool operator==(const Matrix4& a, const Matrix4& b) {
  for (int i = 0; i < 16; ++i)
    if (!(a.m[i] == b.m[i])) return false;
  return true;
}

std::ostream& operator<<(std::ostream& os, const Matrix4& a) {
  // Puts each row on its own line, with no outer brackets, and std::endl flushes the stream after
  // each one.
  for (int r = 0; r < 4; ++r)
    os << '[' << a(r, 0) << ',' << a(r, 1) << ',' << a(r, 2) << ',' << a(r, 3) << ']' << std::endl;
  return os;
}

std::istream& operator>>(std::istream& is, Matrix4& a) {
  int bracketed = detail::readOpening(is, '[');
  if (bracketed) detail::consumeOne(is);
  for (int r = 0; r < 4; ++r) {
    is >> a(r, 0) >> a(r, 1) >> a(r, 2) >> a(r, 3);
    // Two characters are skipped after each row, for its closing bracket and for the bracket that
    // follows it.
    if (bracketed) {
      detail::consumeOne(is);
      detail::consumeOne(is);
    }
  }
  return is;
}

}  // namespace Math
