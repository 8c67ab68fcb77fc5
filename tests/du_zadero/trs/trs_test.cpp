// The exported TRS conversions and the Euler / quaternion placements.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <Eigen/Geometry>

#include "trs_math.h"

namespace dovoradad {
namespace {

// Reference rotation for angles in degrees, Rx * Ry * Rz, so a column vector is turned about Z
// first. It is worked out in doubles and rounded at the end, to keep its own error below the
// tolerances.
Eigen::Matrix3f RotationOf(const float euler[3]) {
  auto rad = [](float d) { return d * 3.14159265358979 / 180.0; };
  return (Eigen::AngleAxisd(rad(euler[0]), Eigen::Vector3d::UnitX()) *
          Eigen::AngleAxisd(rad(euler[1]), Eigen::Vector3d::UnitY()) *
          Eigen::AngleAxisd(rad(euler[2]), Eigen::Vector3d::UnitZ()))
      .toRotationMatrix()
      .cast<float>();
}

TEST(TrsToMatrix, QuarterTurnAboutZ) {
  gx_trs_t trs = {{1, 2, 3}, {0, 0, 90}, {1, 1, 1}};
  float m[16];
  ASSERT_EQ(du_zadero_convert_trs_to_matrix(&trs, m), 0);
  // Each group of four is a column: the X axis lands on Y, the Y axis on -X, and the translation
  // fills elements 12 to 14.
  const float expected[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-6f) << i;
}

TEST(TrsToMatrix, IsTranslationTimesRxRyRzTimesScale) {
  gx_trs_t trs = {{-4, 0.5f, 9}, {-40, 10, 70}, {2, 3, 0.5f}};
  float m[16];
  ASSERT_EQ(du_zadero_convert_trs_to_matrix(&trs, m), 0);
  // Scale stands on the right, so it stretches whole columns: column c of the result has length
  // scale[c]. This is what lets the decomposition read scales back as column lengths.
  Eigen::Matrix3f expected = RotationOf(trs.rotation) * Eigen::Vector3f(2, 3, 0.5f).asDiagonal();
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(m[4 * c + r], expected(r, c), 1e-5f);
    EXPECT_EQ(m[4 * c + 3], 0.f);
  }
  EXPECT_EQ(m[12], -4.f);
  EXPECT_EQ(m[13], 0.5f);
  EXPECT_EQ(m[14], 9.f);
  EXPECT_EQ(m[15], 1.f);
  Eigen::Matrix4f eigen = compose_trs_eigen(trs);
  // The Eigen variant must agree exactly, not within a tolerance, so the two can replace each
  // other.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(eigen.data()[i], m[i]) << i;
}

// A caller may keep the placement and its matrix in one array of floats:
// each conversion, written over its own input, gives what it gives into
// separate storage.
TEST(TrsToMatrix, BothConversionsWorkOverTheirOwnInput) {
  const gx_trs_t trs = {{-4, 0.5f, 9}, {-40, 10, 70}, {2, 3, 0.5f}};
  float matrix[16];
  ASSERT_EQ(du_zadero_convert_trs_to_matrix(&trs, matrix), 0);
  gx_trs_t back;
  ASSERT_EQ(du_zadero_convert_matrix_to_trs(matrix, &back), 0);
  float shared[16];
  std::memcpy(shared, &trs, sizeof(trs));
  // Matrix elements land on inputs: element 3 shares storage with rotation[0]. The conversion has
  // to read the whole placement before it writes, or the -40 degrees would be lost to a 0.
  ASSERT_EQ(du_zadero_convert_trs_to_matrix(reinterpret_cast<const gx_trs_t*>(shared), shared), 0);
  // A byte comparison is stricter than a float one: even the sign of a zero has to match the
  // result from separate storage.
  EXPECT_EQ(0, std::memcmp(shared, matrix, sizeof(matrix)));
  ASSERT_EQ(du_zadero_convert_matrix_to_trs(shared, reinterpret_cast<gx_trs_t*>(shared)), 0);
  EXPECT_EQ(0, std::memcmp(shared, &back, sizeof(back)));
}

TEST(MatrixToTrs, RoundTripOverATableOfAngles) {
  // Two angle triples give the same rotation: (x, y, z) and (x + 180, 180 - y, z + 180), up to
  // full turns. The conversion back picks the one with x in [0, 180], so (-40, 10, 70) returns as
  // (140, 170, -110), while triples already in that range return unchanged.
  struct Case {
    float in[3];
    float out[3];  // what comes back: x in [0, 180]
  } cases[] = {
      {{10, 20, 30}, {10, 20, 30}},
      {{-40, 10, 70}, {140, 170, -110}},
      {{0, 0, 0}, {0, 0, 0}},
      {{90, 0, 0}, {90, 0, 0}},
      {{170, -60, 5}, {170, -60, 5}},
      {{-120, 45, -150}, {60, 135, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in[0] << "," << c.in[1] << "," << c.in[2]);
    gx_trs_t trs = {{1, 2, 3}, {c.in[0], c.in[1], c.in[2]}, {1, 2, 3}};
    float m[16];
    ASSERT_EQ(du_zadero_convert_trs_to_matrix(&trs, m), 0);
    gx_trs_t back;
    ASSERT_EQ(du_zadero_convert_matrix_to_trs(m, &back), 0);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(back.rotation[i], c.out[i], 2e-3f) << i;
      EXPECT_NEAR(back.scale[i], trs.scale[i], 1e-5f);
      EXPECT_EQ(back.translation[i], trs.translation[i]);
    }
    // Whatever the angles, the same rotation.
    EXPECT_TRUE(RotationOf(back.rotation).isApprox(RotationOf(trs.rotation), 1e-4f));
    EXPECT_GE(back.rotation[0], 0.f);
    EXPECT_LE(back.rotation[0], 180.f);
  }
}

TEST(MatrixToTrs, ANegativeXAngleComesBackMirrored) {
  gx_trs_t trs = {{0, 0, 0}, {-30, 0, 0}, {1, 1, 1}};
  float m[16];
  du_zadero_convert_trs_to_matrix(&trs, m);
  gx_trs_t back;
  du_zadero_convert_matrix_to_trs(m, &back);
  EXPECT_NEAR(back.rotation[0], 150.f, 1e-3f);
  EXPECT_NEAR(back.rotation[1], 180.f, 1e-3f);
  // Plus and minus 180 degrees are the same turn, and rounding may pick either sign, so only the
  // size is checked.
  EXPECT_NEAR(std::fabs(back.rotation[2]), 180.f, 1e-3f);
}

TEST(MatrixToTrs, ZeroScaleGivesNotANumber) {
  gx_trs_t trs = {{0, 0, 0}, {10, 20, 30}, {1, 0, 1}};
  float m[16];
  du_zadero_convert_trs_to_matrix(&trs, m);
  gx_trs_t back;
  // The zero scale leaves the second column without a direction, and the angles become NaN. The
  // call still returns 0: its status does not report a degenerate matrix, so callers have to look
  // at the scales or angles themselves.
  ASSERT_EQ(du_zadero_convert_matrix_to_trs(m, &back), 0);
  EXPECT_TRUE(std::isnan(back.rotation[0]) || std::isnan(back.rotation[2]));
}

// Scales far from 1 in either direction: the matrix elements are ordinary
// floats, but their squares are not. Each decomposition must give back the
// scales and the rotation the matrix was built from.
TEST(MatrixToTrs, ScalesAnywhereInFloatRangeComeBack) {
  // 1e20 squared is past the largest float, about 3.4e38, and 1e-25 squared rounds to 0, so column
  // lengths cannot be taken from plain float squares. The last row is below the smallest normal
  // float, about 1.18e-38, so its matrix elements are subnormal.
  const float scales[][3] = {{1e20f, 1, 1},    {1e30f, 2, 3},       {1e-25f, 1, 1},
                             {1e-30f, 1e30f, 1}, {1e-38f, 1e-38f, 1e-38f}};
  const float euler[3] = {10, 20, 30};
  const Eigen::Matrix3f rotation = RotationOf(euler);
  for (const auto& scale : scales) {
    SCOPED_TRACE(testing::Message() << scale[0] << "," << scale[1] << "," << scale[2]);
    float m[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 5, 6, 1};
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < 3; ++r)
        m[4 * c + r] = static_cast<float>(double{rotation(r, c)} * scale[c]);
    // Scales are compared as a ratio. An absolute tolerance of 1e-5 would accept anything for
    // 1e-30 and be out of reach for 1e30.
    auto expect_scales = [&](const float* got) {
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c] / scale[c], 1.f, 1e-5f) << c;
    };

    gx_trs_t back;
    ASSERT_EQ(du_zadero_convert_matrix_to_trs(m, &back), 0);
    expect_scales(back.scale);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back.rotation[i], euler[i], 2e-3f) << i;

    float t[3], s[3], q[4];
    decompose_trs_quaternion(m, t, s, q);
    expect_scales(s);
    // The helper stores x, y, z, w, while Eigen's constructor takes w first. Comparing matrices
    // also avoids the free sign of a quaternion.
    EXPECT_TRUE(Eigen::Quaternionf(q[3], q[0], q[1], q[2])
                    .toRotationMatrix()
                    .isApprox(rotation, 1e-4f));

    // The row-major reading of the same matrix, angles for Rz * Ry * Rx.
    float e[3];
    // Passing false reads m by columns, as it was filled. The outputs come as scale, angles,
    // translation, a different order from the quaternion helper's translation, scale, quaternion.
    decompose_matrix4x4(m, false, s, e, t);
    expect_scales(s);
    // These angles belong to another factor order, so they differ from euler; only the rebuilt
    // rotation can be compared.
    const Eigen::Matrix3f zyx =
        (Eigen::AngleAxisf(e[2] * kDegToRad, Eigen::Vector3f::UnitZ()) *
         Eigen::AngleAxisf(e[1] * kDegToRad, Eigen::Vector3f::UnitY()) *
         Eigen::AngleAxisf(e[0] * kDegToRad, Eigen::Vector3f::UnitX()))
            .toRotationMatrix();
    EXPECT_TRUE(zyx.isApprox(rotation, 1e-4f));
  }
}

// Each pointer is null in turn while the other is valid, so both exports must check both
// arguments.
TEST(TrsExports, NullPointersAreRefused) {
  gx_trs_t trs = {};
  float m[16] = {};
  EXPECT_EQ(du_zadero_convert_trs_to_matrix(nullptr, m), -1);
  EXPECT_EQ(du_zadero_convert_trs_to_matrix(&trs, nullptr), -1);
  EXPECT_EQ(du_zadero_convert_matrix_to_trs(nullptr, &trs), -1);
  EXPECT_EQ(du_zadero_convert_matrix_to_trs(m, nullptr), -1);
}

TEST(Quaternion, ComposeAndDecomposeRoundTrip) {
  const float euler[3] = {25, -70, 160};
  float r[9];
  euler_to_rotation3x3(euler, r);
  float q[4];
  rotation_to_quaternion(r, q);
  const float scale[3] = {1, 2, 4}, t[3] = {5, 6, 7};
  float m[16];
  std::fill(m, m + 16, 99.f);  // every element is written, the last row too
  compose_trs_quaternion(scale, q, t, m);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(m[4 * c + 3], 0.f) << c;
  EXPECT_EQ(m[15], 1.f);
  Eigen::Matrix3f expected = RotationOf(euler);
  for (int c = 0; c < 3; ++c)
    for (int row = 0; row < 3; ++row) EXPECT_NEAR(m[4 * c + row], expected(row, c) * scale[c], 1e-5f);
  float t2[3], s2[3], q2[4];
  decompose_trs_quaternion(m, t2, s2, q2);
  // q and -q are the same rotation, so signs are aligned before comparing. Using w is sound for
  // these angles, where it is about 0.26, well away from 0.
  const float sign = q2[3] * q[3] < 0 ? -1.f : 1.f;
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(q2[i] * sign, q[i], 1e-5f);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(s2[i], scale[i], 1e-5f);

  // Every branch of Shepperd's method: half turns about each axis.
  for (int axis = 0; axis < 3; ++axis) {
    // A half turn has trace -1, so w = sqrt(1 + trace) / 2 is 0 and cannot serve as the divisor
    // for the other parts. The part along the turned axis, of size 1, has to come from the
    // diagonal instead.
    float half_turn[3] = {0, 0, 0};
    half_turn[axis] = 180;
    euler_to_rotation3x3(half_turn, r);
    rotation_to_quaternion(r, q);
    EXPECT_NEAR(std::fabs(q[axis]), 1.f, 1e-5f) << axis;
    EXPECT_NEAR(q[3], 0.f, 1e-5f);
  }
  // Half turns and 150-degree turns (trace below 0) about axes off the
  // coordinate ones, so that each branch has its other three parts non-zero:
  // the quaternion is (axis sin(angle / 2), cos(angle / 2)) up to its sign.
  const Eigen::Vector3f axes[] = {{1, 1, 0},  {0, 1, 1},      {1, 0, 1},      {1, -1, 0},
                                  {0, 1, -1}, {1, 2, 0},      {1, 1, 2},      {2, 1, 1},
                                  {1, 0.2f, 0.1f}, {0.2f, 1, 0.1f}, {0.1f, 0.2f, 1}};
  // At a half turn w vanishes and a wrong w would hardly show. At 2.618 radians it is about 0.259,
  // so its value and its sign relative to the axis are tested too.
  for (const float angle : {static_cast<float>(M_PI), 2.618f}) {
    for (const Eigen::Vector3f& a : axes) {
      const Eigen::Vector3f axis = a.normalized();
      const Eigen::Matrix3f turn = Eigen::AngleAxisf(angle, axis).toRotationMatrix();
      rotation_to_quaternion(turn.data(), q);  // column-major, as the helper reads it
      const float want[4] = {axis.x() * std::sin(angle / 2), axis.y() * std::sin(angle / 2),
                             axis.z() * std::sin(angle / 2), std::cos(angle / 2)};
      // The sign cannot be taken from w here, as it is near 0 for half turns. The dot product of
      // matching unit quaternions is close to 1 or -1, which settles it for each angle.
      const float dot = q[0] * want[0] + q[1] * want[1] + q[2] * want[2] + q[3] * want[3];
      const float sign = dot < 0 ? -1.f : 1.f;
      for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(q[i] * sign, want[i], 1e-5f) << a.transpose() << " " << angle;
      }
    }
  }
}

}  // namespace
}  // namespace dovoradad
