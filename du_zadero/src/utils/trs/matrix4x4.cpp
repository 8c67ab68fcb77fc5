// General 4 x 4 helpers: inverse, products, mirrors and row-major Euler
// placements with their decomposition.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <Eigen/Core>

#include "trs_math.h"

namespace dovoradad {

namespace {

using RowMajor4f = Eigen::Matrix<float, 4, 4, Eigen::RowMajor>;

// Expands along the first row, with the nine entries passed row by row.
float Det3(float a, float b, float c, float d, float e, float f, float g, float h, float i) {
  return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

}  // namespace

// The adjugate is collected in inv before out is touched, so out may be m itself. The matrix must
// be invertible: with a determinant of 0 the divisions at the end give inf or NaN.
void invertMatrix4x4(const float m[16], float out[16]) {
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] +
           m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
           m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] +
           m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
            m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
           m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] +
           m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] -
           m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] +
            m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] +
           m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] -
           m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] +
            m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] -
            m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] -
           m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] +
           m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] -
            m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] +
            m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // Row 0 of m times column 0 of the adjugate is the determinant, so the cofactors above serve
  // twice. For diag(2, 1, 1, 1), inv[0] is 1, inv[5] is 2 and det is 2, which puts 0.5 and 1 at
  // those places.
  const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  for (int i = 0; i < 16; ++i) out[i] = inv[i] / det;
}

// Each output depends on the input at the same index alone, so out may be m, and a second call
// restores the input.
void mirror_x_matrix(const float m[16], float out[16]) {
  // Entries in row 0 or column 0, but not both, change sign; the same
  // positions in either storage order.
  for (int i = 0; i < 16; ++i) {
    // Index 12 passes only the first test and is negated; index 0 passes both and keeps its sign,
    // since the two flips cancel.
    const bool first_row = i % 4 == 0, first_col = i / 4 == 0;
    out[i] = first_row != first_col ? -m[i] : m[i];
  }
}

// With transposed set, the result stays in the turned layout and is not transposed back: a 5 at
// m[3] comes out as -5 at out[12].
void mirror_x_matrix_transposed(const float m[16], bool transposed, float out[16]) {
  if (!transposed) {
    mirror_x_matrix(m, out);
    return;
  }
  float t[16];
  transpose4x4(m, t);
  mirror_x_matrix(t, out);
}

void multiply4x4(const float a[16], const float b[16], float c[16]) {
  // The product is evaluated into its own matrix before c is written, so c may be a or b. Given
  // column-major arrays, the same code yields B * A, column-major.
  const RowMajor4f product =
      Eigen::Map<const RowMajor4f>(a) * Eigen::Map<const RowMajor4f>(b);
  Eigen::Map<RowMajor4f> result(c);
  result = product;
}

float determinant4x4(const float m[16], bool transposed) {
  // The flag only selects how m is indexed: true reads it as column-major.
  auto at = [&](int r, int c) { return transposed ? m[4 * c + r] : m[4 * r + c]; };
  float det = 0.f;
  for (int c = 0; c < 4; ++c) {
    // k lists the columns other than c in ascending order (0, 2, 3 for c = 1); the alternating
    // sign below relies on that order.
    int k[3], n = 0;
    for (int j = 0; j < 4; ++j)
      if (j != c) k[n++] = j;
    const float minor = Det3(at(1, k[0]), at(1, k[1]), at(1, k[2]), at(2, k[0]), at(2, k[1]),
                             at(2, k[2]), at(3, k[0]), at(3, k[1]), at(3, k[2]));
    det += (c % 2 == 0 ? 1.f : -1.f) * at(0, c) * minor;
  }
  return det;
}

void scale_matrix4x4(float sx, float sy, float sz, float out[16]) {
  Eigen::Map<RowMajor4f> result(out);
  // Assigning a diagonal also zeroes the other entries, so out needs no clearing first.
  result = Eigen::Vector4f(sx, sy, sz, 1.f).asDiagonal();
}

void translation_matrix4x4(float tx, float ty, float tz, float out[16]) {
  Eigen::Map<RowMajor4f> t(out);
  t.setIdentity();
  t(0, 3) = tx;
  t(1, 3) = ty;
  t(2, 3) = tz;
}

// A column vector is turned about x first, then y, then z. This is the reverse of the order in
// trs_rotation_scale_matrix, so angles of one must not be fed to the other.
void euler_to_matrix4x4(float rx, float ry, float rz, float out[16]) {
  const float x = rx * kDegToRad, y = ry * kDegToRad, z = rz * kDegToRad;
  RowMajor4f mx = RowMajor4f::Identity(), my = RowMajor4f::Identity(),
             mz = RowMajor4f::Identity();
  mx(1, 1) = std::cos(x);
  mx(1, 2) = -std::sin(x);
  mx(2, 1) = std::sin(x);
  mx(2, 2) = std::cos(x);
  my(0, 0) = std::cos(y);
  my(0, 2) = std::sin(y);
  my(2, 0) = -std::sin(y);
  my(2, 2) = std::cos(y);
  mz(0, 0) = std::cos(z);
  mz(0, 1) = -std::sin(z);
  mz(1, 0) = std::sin(z);
  mz(1, 1) = std::cos(z);
  Eigen::Map<RowMajor4f> result(out);
  result = mz * my * mx;
}

// A point is scaled, then rotated, then moved: with no rotation, scale 2 and translation 5 take 1
// to 7.
void trs_to_matrix4x4_row_major(const float translation[3], const float euler[3],
                                const float scale[3], float out[16]) {
  float t[16], r[16], s[16], tr[16];
  translation_matrix4x4(translation[0], translation[1], translation[2], t);
  euler_to_matrix4x4(euler[0], euler[1], euler[2], r);
  scale_matrix4x4(scale[0], scale[1], scale[2], s);
  multiply4x4(t, r, tr);
  multiply4x4(tr, s, out);
}

void transpose4x4(const float m[16], float out[16]) {
  // The local copy lets out be m.
  float t[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t[4 * c + r] = m[4 * r + c];
  std::memcpy(out, t, sizeof(t));
}

// The outputs are written while m is still being read, so none of them may overlap it.
void decompose_matrix4x4(const float m[16], bool row_major, float scale[3], float euler[3],
                         float translation[3]) {
  auto M = [&](int r, int c) { return row_major ? m[4 * r + c] : m[4 * c + r]; };
  for (int c = 0; c < 3; ++c) {
    scale[c] = column_length(M(0, c), M(1, c), M(2, c));
  }
  // Column lengths carry no sign. Negating all three scales flips the determinant once more, so
  // the matrix left after the division is a proper rotation. diag(-1, 1, 1, 1) gives scales of -1
  // and a half-turn about x.
  if (determinant4x4(m, !row_major) < 0.f) {
    for (int c = 0; c < 3; ++c) scale[c] = -scale[c];
  }
  // A column of zero length is left undivided, which keeps NaN out of the angles.
  auto R = [&](int r, int c) { return scale[c] != 0.f ? M(r, c) / scale[c] : M(r, c); };
  // Rounding may push |R20| a hair past 1, where asin has no value.
  const float y = std::asin(std::clamp(-R(2, 0), -1.f, 1.f));
  const float cy = std::cos(y);
  float x, z;
  // Near y = 90 or -90 degrees the four entries read here vanish and x and z turn about the same
  // axis, so only their combination can be recovered.
  if (std::fabs(cy) > 1e-5f) {
    x = std::atan2(R(2, 1) / cy, R(2, 2) / cy);
    z = std::atan2(R(1, 0) / cy, R(0, 0) / cy);
  } else {
    // All of the turn is given to z: angles (30, 90, 50) come back as (0, 90, 20), the same
    // rotation.
    x = 0.f;
    z = std::atan2(-R(0, 1), R(1, 1));
  }
  euler[0] = x * kRadToDeg;
  euler[1] = y * kRadToDeg;
  euler[2] = z * kRadToDeg;
  translation[0] = M(0, 3);
  translation[1] = M(1, 3);
  translation[2] = M(2, 3);
}

}  // namespace dovoradad
