/*
 * Checks the math types against independent computations. Where the order of float operations is
 * part of the contract, a scalar transcription must agree bit for bit; determinant, inverse and
 * decomposition are held to Eigen's double results within a tolerance. Random inputs come from
 * generators seeded inside each test, so a failure repeats and no test depends on another.
 * Matrices are column-major: element (row, column) sits at index 4 * column + row, which puts the
 * translation at 12 to 14. Regrouping a sum, in a transcription or in the code it mirrors, can
 * break the bitwise tests even though the algebra is unchanged.
 */
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "gxrender/math.h"

namespace gxrender {
namespace {

// Compares the stored bytes, so +0 and -0 count as different although == calls them equal, and a
// NaN matches a NaN with the same bits.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Plain scalar transcriptions of the stated evaluation orders.
Mat4 ScalarMultiply(const Mat4& a, const Mat4& b) {
  Mat4 r;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      float acc = 0.0f;
      for (int k = 0; k < 4; ++k) {
        // Row i of a meets column j of b. For i = 1, j = 2, k = 3 this is a.m[13] * b.m[11]. Terms
        // are added from k = 0 upwards, and another order could round differently.
        float p = a.m[4 * k + i] * b.m[4 * j + k];
        acc = acc + p;
      }
      r.m[4 * j + i] = acc;
    }
  return r;
}

Mat4 RandomMatrix(std::mt19937& rng) {
  std::uniform_real_distribution<float> d(-10.0f, 10.0f);
  Mat4 m;
  for (float& v : m.m) v = d(rng);
  return m;
}

// Four normal draws scaled to length 1 spread evenly over all rotations. Each declarator is
// finished before the next begins, so the draws reach w, x, y, z in that order and a seed gives
// the same quaternions.
Quat RandomUnitQuat(std::mt19937& rng) {
  std::normal_distribution<float> n(0.0f, 1.0f);
  float w = n(rng), x = n(rng), y = n(rng), z = n(rng);
  float l = std::sqrt(w * w + x * x + y * y + z * z);
  return Quat(w / l, x / l, y / l, z / l);
}

// Copies through (row, column), so the storage order of either library does not matter. Widening
// float to double is exact, so Eigen works on the very matrix under test.
Eigen::Matrix4d ToEigen(const Mat4& m) {
  Eigen::Matrix4d e;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) e(r, c) = m(r, c);
  return e;
}

TEST(Mat4Test, DefaultIsIdentityAndMultiplyMatchesScalarOrderBitForBit) {
  const Mat4 id;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(id.m[i], Mat4::Identity().m[i]);
  std::mt19937 rng(7);
  for (int t = 0; t < 500; ++t) {
    Mat4 a = RandomMatrix(rng), b = RandomMatrix(rng);
    if (t % 5 == 0) {
      // Negative zeros: accumulation from +0 turns an all -0 column into +0.
      for (int i = 0; i < 16; i += 3) a.m[i] = -0.0f;
      for (int i = 0; i < 4; ++i) b.m[i] = -0.0f;
    }
    Mat4 got = Mat4::Multiply(a, b), want = ScalarMultiply(a, b);
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(SameBits(got.m[i], want.m[i])) << t << " " << i;
  }
  Mat4 neg;
  for (float& v : neg.m) v = -0.0f;
  Mat4 p = Mat4::Multiply(neg, neg);
  for (float v : p.m) EXPECT_FALSE(std::signbit(v));
}

TEST(Mat4Test, MultiplyAppliesRightOperandFirst) {
  Mat4 t;
  t[12] = 1.0f;
  Mat4 rz = Mat4::Compose({1, 1, 1}, Quat(std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)), {0, 0, 0});
  // The last column plus the first is the image of (1, 0, 0). With the operands swapped the move
  // would come first, (1, 0, 0) to (2, 0, 0), and the turn would give (0, 2, 0), so the check
  // tells the two orders apart.
  Mat4 m = Mat4::Multiply(t, rz);
  // (1, 0, 0) rotated a quarter turn about z is (0, 1, 0), then moved by +1 x.
  Vec3 p(m[0] + m[12], m[1] + m[13], m[2] + m[14]);
  EXPECT_TRUE(p.Equals({1, 1, 0}));
  std::mt19937 rng(3);
  Mat4 a = RandomMatrix(rng);
  Mat4 l = Mat4::Multiply(Mat4::Identity(), a), r = Mat4::Multiply(a, Mat4::Identity());
  // Equality needs no tolerance here: each sum is one element times 1 plus zeros, which float
  // computes exactly.
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(l.m[i], a.m[i]);
    EXPECT_EQ(r.m[i], a.m[i]);
  }
}

TEST(Mat4Test, ComposeMatchesScalarTranscriptionBitForBit) {
  std::mt19937 rng(11);
  for (int t = 0; t < 200; ++t) {
    Quat q = RandomUnitQuat(rng);
    Vec3 s(1.5f, -0.25f, 3.0f), tr(4, -5, 6);
    Mat4 m = Mat4::Compose(s, q, tr);
    const float w = q.w, x = q.x, y = q.y, z = q.z;
    // Listed column by column: three rotated axes, each times its own scale, then the translation.
    // The scale multiplies the finished rotation term; spreading s.x over the inner sum could
    // round differently and fail the bit comparison.
    const float want[16] = {s.x * (1.0f - 2.0f * (y * y + z * z)), s.x * (2.0f * (x * y + z * w)),
                            s.x * (2.0f * (x * z - y * w)),          0.0f,
                            s.y * (2.0f * (x * y - z * w)),          s.y * (1.0f - 2.0f * (x * x + z * z)),
                            s.y * (2.0f * (y * z + x * w)),          0.0f,
                            s.z * (2.0f * (x * z + y * w)),          s.z * (2.0f * (y * z - x * w)),
                            s.z * (1.0f - 2.0f * (x * x + y * y)),   0.0f,
                            4.0f, -5.0f, 6.0f, 1.0f};
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(SameBits(m.m[i], want[i])) << i;
  }
}

// Seeded translation·rotation·scale matrices against Eigen in double.
TEST(Mat4Test, DeterminantInverseDecomposeAgainstEigen) {
  std::mt19937 rng(2024);
  // Scales between 0.5 and 2 keep the matrices far from singular: the determinant's size stays
  // between 0.125 and 8, so float errors remain within the tolerance.
  std::uniform_real_distribution<float> sd(0.5f, 2.0f), td(-5.0f, 5.0f), sign(0.0f, 1.0f);
  const double tol = kEpsilon;
  for (int t = 0; t < 10000; ++t) {
    Quat q = RandomUnitQuat(rng);
    Vec3 s(sd(rng), sd(rng), sd(rng));
    // About three in ten matrices are mirrored by flipping y alone, which makes the determinant
    // negative and exercises the sign handling in Decompose.
    const bool mirror = sign(rng) < 0.3f;
    if (mirror) s.y = -s.y;
    Vec3 tr(td(rng), td(rng), td(rng));
    Mat4 m = Mat4::Compose(s, q, tr);
    Eigen::Matrix4d e = ToEigen(m);

    const double det = e.determinant();
    // The tolerance is absolute up to a magnitude of 1 and relative above it: a determinant of 8
    // may be off by 8 * tol, one of 0.125 by tol.
    ASSERT_NEAR(Mat4::Determinant(m), det, tol * std::max(1.0, std::fabs(det)));
    Mat4 inv = Mat4::Inverse(m);
    Eigen::Matrix4d einv = e.inverse();
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r)
        ASSERT_NEAR(inv(r, c), einv(r, c), tol * std::max(1.0, std::fabs(einv(r, c)))) << t;

    Vec3 ds, dt;
    Quat dq;
    Mat4::Decompose(m, ds, dq, dt);
    ASSERT_TRUE(dt.Equals(tr));
    Eigen::Matrix3d lin = e.topLeftCorner<3, 3>();
    Eigen::Vector3d len(lin.col(0).norm(), lin.col(1).norm(), lin.col(2).norm());
    // Column lengths cannot show a mirror. Negating all three flips the determinant's sign once
    // more, since (-1)^3 = -1, so the columns divided by them form a proper rotation that a
    // quaternion can hold.
    if (lin.determinant() < 0) len = -len;
    ASSERT_NEAR(ds.x, len(0), tol * 4);
    ASSERT_NEAR(ds.y, len(1), tol * 4);
    ASSERT_NEAR(ds.z, len(2), tol * 4);
    Eigen::Matrix3d rot = lin * len.cwiseInverse().asDiagonal();
    Eigen::Quaterniond eq(rot);
    // q and -q are the same rotation, so either may come back. The sign of the dot product flips
    // Eigen's answer onto the side of dq before the components are compared.
    const double sgn = (eq.w() * dq.w + eq.x() * dq.x + eq.y() * dq.y + eq.z() * dq.z) < 0 ? -1 : 1;
    ASSERT_NEAR(dq.w, sgn * eq.w(), tol) << t;
    ASSERT_NEAR(dq.x, sgn * eq.x(), tol) << t;
    ASSERT_NEAR(dq.y, sgn * eq.y(), tol) << t;
    ASSERT_NEAR(dq.z, sgn * eq.z(), tol) << t;

    // Round trip gives the matrix back.
    Mat4 back = Mat4::Compose(ds, dq, dt);
    for (int i = 0; i < 16; ++i) ASSERT_NEAR(back.m[i], m.m[i], tol * 8) << t << " " << i;
    Mat4 prod = Mat4::Multiply(m, inv);
    for (int i = 0; i < 16; ++i) ASSERT_NEAR(prod.m[i], Mat4::Identity().m[i], tol * 4);
  }
}

// Projective matrices (a bottom row other than 0 0 0 1), as a projection times
// a view gives: every minor of the inverse and determinant takes part.
TEST(Mat4Test, DeterminantAndInverseOfProjectiveMatricesAgainstEigen) {
  std::mt19937 rng(77);
  // Off the diagonal the entries lie between -1 and 1. Adding 4 at indices 0, 5, 10 and 15 puts
  // the diagonal between 3 and 5, against three other entries per row whose sizes total at most 3.
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  for (int t = 0; t < 2000; ++t) {
    Mat4 m;
    // Diagonally dominant, so well conditioned for float.
    for (int i = 0; i < 16; ++i) m.m[i] = d(rng) + (i % 5 == 0 ? 4.0f : 0.0f);
    const Eigen::Matrix4d e = ToEigen(m);
    const double det = e.determinant();
    ASSERT_NEAR(Mat4::Determinant(m), det, 1e-5 * std::fabs(det)) << t;
    const Eigen::Matrix4d einv = e.inverse();
    const Mat4 inv = Mat4::Inverse(m);
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) ASSERT_NEAR(inv(r, c), einv(r, c), 1e-5) << t << " " << r << "," << c;
  }
}

TEST(Mat4Test, EdgeCases) {
  // Two equal columns: exactly singular, no error, non-finite elements.
  Mat4 sing;
  // Small whole numbers keep the products and sums exact in float, so the terms cancel to
  // precisely 0 and the determinant can be tested with equality.
  const float cols[16] = {1, 2, 3, 4, 1, 2, 3, 4, 0, 1, 0, 0, 0, 0, 1, 1};
  std::memcpy(sing.m, cols, sizeof cols);
  EXPECT_EQ(Mat4::Determinant(sing), 0.0f);
  Mat4 inv = Mat4::Inverse(sing);
  bool non_finite = false;
  for (float v : inv.m) non_finite |= !std::isfinite(v);
  EXPECT_TRUE(non_finite);

  // Mirror: all three scales negated, rotation proper, round trip exact enough.
  Quat q(std::cos(0.3f), std::sin(0.3f), 0, 0);
  // The scale (1, -2, 3) does not come back as given: Decompose reports (-1, -2, -3) with a
  // different rotation, and only the recomposed matrix matches.
  Mat4 m = Mat4::Compose({1, -2, 3}, q, {0, 0, 0});
  Vec3 s, t;
  Quat r;
  Mat4::Decompose(m, s, r, t);
  EXPECT_TRUE(s.Equals({-1, -2, -3}));
  Mat4 back = Mat4::Compose(s, r, t);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(back.m[i], m.m[i], kEpsilon);

  // A zero column: scale 0 and an undivided (zero) column, no division by 0.
  Mat4 z;
  // Indices 4 to 6 are the second column, hence the y scale. s.y still holds -2 from the mirror
  // case, so the 0 expected below must be written by Decompose.
  z[4] = z[5] = z[6] = 0.0f;
  Mat4::Decompose(z, s, r, t);
  EXPECT_EQ(s.y, 0.0f);
  EXPECT_FALSE(std::isnan(r.w) || std::isnan(r.x) || std::isnan(r.y) || std::isnan(r.z));
}

TEST(QuatTest, FromRotationMatrixBranches) {
  struct Case {
    float diag[3];
    Quat want;
  };
  // The first case has trace 3 and takes the w branch; the half turns have trace -1 and go by the
  // largest diagonal entry. Each needs the root of 4, which is exact, so the components are
  // compared with equality.
  const Case cases[] = {
      {{1, 1, 1}, Quat(1, 0, 0, 0)},
      {{1, -1, -1}, Quat(0, 1, 0, 0)},   // half turn about x: i = 0
      {{-1, 1, -1}, Quat(0, 0, 1, 0)},   // about y: i = 1
      {{-1, -1, 1}, Quat(0, 0, 0, 1)},   // about z: i = 2
  };
  for (const Case& c : cases) {
    Mat3 r;
    for (int i = 0; i < 3; ++i) r(i, i) = c.diag[i];
    Quat q = Quat::FromRotationMatrix(r);
    EXPECT_EQ(q.w, c.want.w);
    EXPECT_EQ(q.x, c.want.x);
    EXPECT_EQ(q.y, c.want.y);
    EXPECT_EQ(q.z, c.want.z);
  }
  // d0 == d1 > d2 with a non-positive trace: the tie goes to index 1.
  Mat3 tie;
  tie(0, 0) = 0.0f;
  tie(1, 1) = 0.0f;
  tie(2, 2) = -1.0f;
  Quat q = Quat::FromRotationMatrix(tie);
  // With index 1 the root is of 1 + 0 - 0 - (-1) = 2, so y is half of sqrt(2), about 0.7071.
  EXPECT_EQ(q.y, 0.25f * (2.0f * float(std::sqrt(2.0))));  // index 0 would fill x instead
  EXPECT_EQ(q.x, 0.0f);
}

TEST(BoundingBoxTest, TransformMatchesCornerOrderBitForBit) {
  // An empty box has min at the largest float and max at the lowest, so the first point added
  // replaces both.
  BoundingBox empty;
  EXPECT_EQ(empty.min.x, 3.4028235e38f);
  EXPECT_EQ(empty.max.z, -3.4028235e38f);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> d(-3.0f, 3.0f);
  for (int t = 0; t < 300; ++t) {
    BoundingBox b;
    b.min = {d(rng), d(rng), -0.0f};
    b.max = {b.min.x + 1.5f, b.min.y + 0.25f, 2.0f};
    Mat4 m = RandomMatrix(rng);
    if (t % 7 == 0) m[8] = -0.0f;
    // Transcription: corners in the stated order, reset, extend one by one.
    Vec3 sz = b.max - b.min;
    // The size is a rounded difference, so b.max - sz need not equal b.min exactly. Corners must
    // therefore be built by these additions and subtractions, not by picking components of min and
    // max.
    Vec3 corners[8] = {b.max, b.max - Vec3(sz.x, 0, 0), b.max - Vec3(0, sz.y, 0), b.max - Vec3(0, 0, sz.z),
                       b.min, b.min + Vec3(sz.x, 0, 0), b.min + Vec3(0, sz.y, 0), b.min + Vec3(0, 0, sz.z)};
    float lo[3] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    float hi[3] = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    for (const Vec3& p : corners) {
      float v[3];
      for (int a = 0; a < 3; ++a) v[a] = m[12 + a] + ((p.x * m[a] + p.y * m[4 + a]) + p.z * m[8 + a]);
      for (int a = 0; a < 3; ++a) {
        // Strict comparisons keep the earlier corner on a tie. Since +0 and -0 tie, the corner
        // order decides which zero's sign survives, and the bit comparison would notice a change.
        if (v[a] < lo[a]) lo[a] = v[a];
        if (v[a] > hi[a]) hi[a] = v[a];
      }
    }
    // Transform overwrites b, so the expected bounds have to be worked out before this call.
    BoundingBox::Transform(b, m);
    const float got_lo[3] = {b.min.x, b.min.y, b.min.z}, got_hi[3] = {b.max.x, b.max.y, b.max.z};
    for (int a = 0; a < 3; ++a) {
      ASSERT_TRUE(SameBits(got_lo[a], lo[a]));
      ASSERT_TRUE(SameBits(got_hi[a], hi[a]));
    }
  }
}

TEST(BoundingBoxTest, EdgeCases) {
  BoundingBox unit;
  BoundingBox::Extend(unit, {0, 0, 0});
  BoundingBox::Extend(unit, {1, 1, 1});
  EXPECT_TRUE(unit.min.Equals({0, 0, 0}) && unit.max.Equals({1, 1, 1}));

  BoundingBox same = unit;
  BoundingBox::Transform(same, Mat4::Identity());
  EXPECT_TRUE(same.min.Equals(unit.min) && same.max.Equals(unit.max));

  const float h = std::sin(0.3926990817f), c = std::cos(0.3926990817f);  // 45° about z
  BoundingBox rot = unit;
  BoundingBox::Transform(rot, Mat4::Compose({1, 1, 1}, Quat(c, 0, 0, h), {0, 0, 0}));
  // The quaternion holds half the angle, pi / 8. A unit square turned by 45° spans cos 45° + sin
  // 45° = sqrt(2) in both x and y, while z is untouched.
  EXPECT_NEAR(rot.max.x - rot.min.x, std::sqrt(2.0f), 1e-5);
  EXPECT_NEAR(rot.max.y - rot.min.y, std::sqrt(2.0f), 1e-5);
  EXPECT_NEAR(rot.max.z - rot.min.z, 1.0f, 1e-6);

  // An empty box stays empty (and so invalid) under any matrix.
  for (const Mat4& m : {Mat4::Identity(), Mat4::Compose({2, 2, 2}, Quat(c, 0, 0, h), {1, 2, 3})}) {
    // The plain corner loop would not pass here: under the identity it would take the corner at
    // -kMaxFloat as the new min and turn the empty box into a huge valid one.
    BoundingBox empty;
    BoundingBox::Transform(empty, m);
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(empty.min.x, BoundingBox::kMaxFloat);
    EXPECT_EQ(empty.max.z, -BoundingBox::kMaxFloat);
  }

  BoundingBox nan_box = unit;
  // Comparisons with NaN are false, so x keeps its range 0 to 1, while y and z of the same point
  // still extend the box.
  BoundingBox::Extend(nan_box, {std::numeric_limits<float>::quiet_NaN(), 5, -5});
  EXPECT_EQ(nan_box.min.x, 0.0f);
  EXPECT_EQ(nan_box.max.x, 1.0f);
  EXPECT_EQ(nan_box.max.y, 5.0f);
  EXPECT_EQ(nan_box.min.z, -5.0f);
}

TEST(Vec3Test, Operations) {
  Vec3 zero;
  zero.Normalize();
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_FALSE(std::isnan(zero.y));
  EXPECT_TRUE(Vec3(3, 0, 4).Normalized().Equals({0.6f, 0, 0.8f}));
  EXPECT_TRUE(Vec3::Cross({1, 0, 0}, {0, 1, 0}).Equals({0, 0, 1}));
  EXPECT_EQ(Vec3::Dot({1, 2, 3}, {4, 5, 6}), 32.0f);
  // The factor is not clamped to 1: 1.5 runs past the end point, 2 * 1.5 = 3.
  EXPECT_TRUE(Vec3::Lerp({0, 0, 0}, {2, 4, 6}, 1.5f).Equals({3, 6, 9}));
  // This pair brackets the tolerance of Equals: a difference of 5e-5 is already unequal and 4e-5
  // still equal.
  EXPECT_FALSE(Vec3(0, 0, 0).Equals({0, 0, 5e-5f}));
  EXPECT_TRUE(Vec3(0, 0, 0).Equals({0, 0, 4e-5f}));
}

}  // namespace
}  // namespace gxrender
