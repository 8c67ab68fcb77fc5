/*
 * Implements 4×4 matrix arithmetic on column-major storage, where row r of column c sits at m[4 *
 * c + r]. The determinant and the inverse are built from the same twelve 2×2 minors. Decompose
 * splits a matrix into scale, rotation and translation, and Compose builds one from such parts.
 */
#include <cmath>

#include "dz/simd.h"
#include "gxrender/math.h"

namespace gxrender {

// Relies on the default constructor yielding the identity, as LookAtMatrix does for its
// translation.
const Mat4& Mat4::Identity() {
  static const Mat4 identity;
  return identity;
}

// Column j of the result is the sum of a's columns weighted by the four numbers in b's column j.
// Applied to a column vector, the product therefore acts with b first, then a. The result is built
// in a local, so it may be assigned back to an operand.
Mat4 Mat4::Multiply(const Mat4& a, const Mat4& b) {
  const float32x4_t c0 = vld1q_f32(a.m), c1 = vld1q_f32(a.m + 4);
  const float32x4_t c2 = vld1q_f32(a.m + 8), c3 = vld1q_f32(a.m + 12);
  Mat4 r;
  for (int j = 0; j < 4; ++j) {
    const float* bj = b.m + 4 * j;
    // Products rounded before each sum: a fused form would change the bits.
    float32x4_t acc = vdupq_n_f32(0.0f);
    acc = vaddq_f32(acc, vmulq_f32(c0, vdupq_n_f32(bj[0])));
    acc = vaddq_f32(acc, vmulq_f32(c1, vdupq_n_f32(bj[1])));
    acc = vaddq_f32(acc, vmulq_f32(c2, vdupq_n_f32(bj[2])));
    acc = vaddq_f32(acc, vmulq_f32(c3, vdupq_n_f32(bj[3])));
    vst1q_f32(r.m + 4 * j, acc);
  }
  return r;
}

namespace {
// 2×2 minors of rows (0,1) and rows (2,3), shared by the determinant and the
// adjugate.
struct Minors {
  float a[6], b[6];
};

// Both arrays take the column pairs in the order 01, 02, 03, 12, 13, 23, so the pair complementary
// to index k is at 5 - k.
Minors ComputeMinors(const float* m) {
  auto e = [m](int r, int c) { return m[4 * c + r]; };
  Minors s;
  s.a[0] = e(0, 0) * e(1, 1) - e(1, 0) * e(0, 1);
  s.a[1] = e(0, 0) * e(1, 2) - e(1, 0) * e(0, 2);
  s.a[2] = e(0, 0) * e(1, 3) - e(1, 0) * e(0, 3);
  s.a[3] = e(0, 1) * e(1, 2) - e(1, 1) * e(0, 2);
  s.a[4] = e(0, 1) * e(1, 3) - e(1, 1) * e(0, 3);
  s.a[5] = e(0, 2) * e(1, 3) - e(1, 2) * e(0, 3);
  s.b[0] = e(2, 0) * e(3, 1) - e(3, 0) * e(2, 1);
  s.b[1] = e(2, 0) * e(3, 2) - e(3, 0) * e(2, 2);
  s.b[2] = e(2, 0) * e(3, 3) - e(3, 0) * e(2, 3);
  s.b[3] = e(2, 1) * e(3, 2) - e(3, 1) * e(2, 2);
  s.b[4] = e(2, 1) * e(3, 3) - e(3, 1) * e(2, 3);
  s.b[5] = e(2, 2) * e(3, 3) - e(3, 2) * e(2, 3);
  return s;
}

// Laplace expansion over the top two rows: each minor in a meets the b minor of the other two
// columns, with the sign set by the column pair.
float DeterminantFromMinors(const Minors& s) {
  return s.a[0] * s.b[5] - s.a[1] * s.b[4] + s.a[2] * s.b[3] + s.a[3] * s.b[2] -
         s.a[4] * s.b[1] + s.a[5] * s.b[0];
}
}  // namespace

float Mat4::Determinant(const Mat4& m) { return DeterminantFromMinors(ComputeMinors(m.m)); }

// Needs a non-zero determinant, since every adjugate entry is divided by it. For a diagonal of 2,
// 4, 5, 1 the determinant is 8 * 5 = 40, and entry (0, 0) is 4 * 5 / 40 = 0.5.
Mat4 Mat4::Inverse(const Mat4& in) {
  const Minors s = ComputeMinors(in.m);
  const float det = DeterminantFromMinors(s);
  auto e = [&in](int r, int c) { return in.m[4 * c + r]; };
  Mat4 r;
  // Adjugate entries (row, column) of the inverse.
  r(0, 0) = e(1, 1) * s.b[5] - e(1, 2) * s.b[4] + e(1, 3) * s.b[3];
  r(0, 1) = -e(0, 1) * s.b[5] + e(0, 2) * s.b[4] - e(0, 3) * s.b[3];
  r(0, 2) = e(3, 1) * s.a[5] - e(3, 2) * s.a[4] + e(3, 3) * s.a[3];
  r(0, 3) = -e(2, 1) * s.a[5] + e(2, 2) * s.a[4] - e(2, 3) * s.a[3];
  r(1, 0) = -e(1, 0) * s.b[5] + e(1, 2) * s.b[2] - e(1, 3) * s.b[1];
  r(1, 1) = e(0, 0) * s.b[5] - e(0, 2) * s.b[2] + e(0, 3) * s.b[1];
  r(1, 2) = -e(3, 0) * s.a[5] + e(3, 2) * s.a[2] - e(3, 3) * s.a[1];
  r(1, 3) = e(2, 0) * s.a[5] - e(2, 2) * s.a[2] + e(2, 3) * s.a[1];
  r(2, 0) = e(1, 0) * s.b[4] - e(1, 1) * s.b[2] + e(1, 3) * s.b[0];
  r(2, 1) = -e(0, 0) * s.b[4] + e(0, 1) * s.b[2] - e(0, 3) * s.b[0];
  r(2, 2) = e(3, 0) * s.a[4] - e(3, 1) * s.a[2] + e(3, 3) * s.a[0];
  r(2, 3) = -e(2, 0) * s.a[4] + e(2, 1) * s.a[2] - e(2, 3) * s.a[0];
  r(3, 0) = -e(1, 0) * s.b[3] + e(1, 1) * s.b[1] - e(1, 2) * s.b[0];
  r(3, 1) = e(0, 0) * s.b[3] - e(0, 1) * s.b[1] + e(0, 2) * s.b[0];
  r(3, 2) = -e(3, 0) * s.a[3] + e(3, 1) * s.a[1] - e(3, 2) * s.a[0];
  r(3, 3) = e(2, 0) * s.a[3] - e(2, 1) * s.a[1] + e(2, 2) * s.a[0];
  for (float& v : r.m) v /= det;
  return r;
}

// Scale is the length of each of the first three columns. Shear has no place in the three outputs,
// so a sheared matrix is not restored by Compose.
void Mat4::Decompose(const Mat4& m, Vec3& scale, Quat& rotation, Vec3& translation) {
  translation = Vec3(m[12], m[13], m[14]);
  float s[3];
  for (int j = 0; j < 3; ++j) {
    const float* c = m.m + 4 * j;
    s[j] = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  }
  // A mirror flips all three axes, which keeps R a proper rotation.
  if (Determinant(m) < 0.0f) {
    // For a diagonal of -2, 3, 4, 1 the scale becomes -2, -3, -4 and the remaining rotation has
    // the diagonal 1, -1, -1, a half turn about x.
    for (float& v : s) v = -v;
  }
  Mat3 r;
  for (int j = 0; j < 3; ++j) {
    // A column of zero length is copied as it is, which avoids 0 / 0.
    for (int i = 0; i < 3; ++i) r.m[3 * j + i] = s[j] == 0.0f ? m.m[4 * j + i] : m.m[4 * j + i] / s[j];
  }
  scale = Vec3(s[0], s[1], s[2]);
  rotation = Quat::FromRotationMatrix(r);
}

// Builds translation * rotation * scale, so scale acts first. The quaternion must have unit
// length, because the formulas do not normalize it.
Mat4 Mat4::Compose(const Vec3& scale, const Quat& q, const Vec3& t) {
  const float w = q.w, x = q.x, y = q.y, z = q.z;
  Mat3 r;
  r(0, 0) = 1.0f - 2.0f * (y * y + z * z);
  r(0, 1) = 2.0f * (x * y - z * w);
  r(0, 2) = 2.0f * (x * z + y * w);
  r(1, 0) = 2.0f * (x * y + z * w);
  r(1, 1) = 1.0f - 2.0f * (x * x + z * z);
  r(1, 2) = 2.0f * (y * z - x * w);
  r(2, 0) = 2.0f * (x * z - y * w);
  r(2, 1) = 2.0f * (y * z + x * w);
  r(2, 2) = 1.0f - 2.0f * (x * x + y * y);
  const float s[3] = {scale.x, scale.y, scale.z};
  Mat4 out;
  for (int j = 0; j < 3; ++j) {
    // Scale j multiplies the whole column j. With a quarter turn about z and scale.x = 2, the
    // first column becomes 0, 2, 0.
    for (int i = 0; i < 3; ++i) out.m[4 * j + i] = s[j] * r(i, j);
    out.m[4 * j + 3] = 0.0f;
  }
  out.m[12] = t.x;
  out.m[13] = t.y;
  out.m[14] = t.z;
  out.m[15] = 1.0f;
  return out;
}

}  // namespace gxrender
