// 4 x 4 helpers, rotation vectors and points under frame rotations.
#include <gtest/gtest.h>

#include <cmath>

#include <Eigen/Dense>
#include <Eigen/Geometry>

#include "trs_math.h"

namespace dovoradad {
namespace {

using RowMajor4f = Eigen::Matrix<float, 4, 4, Eigen::RowMajor>;

// The transpose of an inverse is the inverse of the transpose, so one routine serves row-major and
// column-major arrays alike; reading both sides row-major is enough here. The upper 3 x 3 block
// has determinant 23.5, far from singular, which lets the tolerance be tight.
TEST(Matrix4x4, InverseMatchesAGeneralSolverInEitherStorage) {
  const float m[16] = {2, 0.5f, 1, 3, -1, 4, 0, 2, 0.25f, 1, 3, -2, 0, 0, 0, 1};
  float inv[16];
  invertMatrix4x4(m, inv);
  RowMajor4f expected = Eigen::Map<const RowMajor4f>(m).inverse();
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(inv[i], expected.data()[i], 1e-5f) << i;

  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  invertMatrix4x4(identity, inv);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(inv[i], identity[i]);

  // The row of zeros makes the determinant exactly 0. None of the sixteen elements may then be
  // finite, so a caller can tell a failed inverse by testing one element.
  const float singular[16] = {1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 9, 1, 2, 3};
  invertMatrix4x4(singular, inv);
  for (float v : inv) EXPECT_FALSE(std::isfinite(v));
}

TEST(Matrix4x4, ProductsDeterminantAndTranspose) {
  const float a[16] = {1, 2, 3, 4, 0, 1, 5, 6, 7, 0, 1, 8, 2, 3, 0, 1};
  const float b[16] = {2, 0, 1, 0, 1, 3, 0, 2, 0, 1, 4, 1, 5, 0, 0, 1};
  float c[16];
  // The factors are in general position, so swapping them shows: c[0] is 1*2 + 2*1 + 3*0 + 4*5 =
  // 24, while b * a would start with 9.
  multiply4x4(a, b, c);
  RowMajor4f expected = Eigen::Map<const RowMajor4f>(a) * Eigen::Map<const RowMajor4f>(b);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(c[i], expected.data()[i], 1e-5f);
  const float det = Eigen::Map<const RowMajor4f>(a).determinant();
  // A determinant does not change under transposition, so both values of the storage flag must
  // give the same number.
  EXPECT_NEAR(determinant4x4(a, false), det, 1e-3f);
  EXPECT_NEAR(determinant4x4(a, true), det, 1e-3f);
  float t[16];
  transpose4x4(a, t);
  EXPECT_EQ(t[1], a[4]);
  EXPECT_EQ(t[14], a[11]);

  float mirrored[16];
  mirror_x_matrix(a, mirrored);
  // Multiplying by s on both sides negates the first row and first column, except element 0, which
  // is negated twice. Only signs change, hence the exact comparison: a[1] = 2 becomes -2 and a[0]
  // stays 1.
  Eigen::Matrix4f s = Eigen::Vector4f(-1, 1, 1, 1).asDiagonal();
  RowMajor4f sms = s * Eigen::Map<const RowMajor4f>(a) * s;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(mirrored[i], sms.data()[i]);
  // Here the transpose is taken as well, so element 2 holds -a[8] = -7 where the call above left
  // -a[2] = -3.
  mirror_x_matrix_transposed(a, true, mirrored);
  RowMajor4f smts = s * Eigen::Map<const RowMajor4f>(a).transpose() * s;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(mirrored[i], smts.data()[i]);
}

TEST(Matrix4x4, RowMajorTrsAndItsDecomposition) {
  const float t[3] = {1, -2, 3}, euler[3] = {30, -20, 50}, scale[3] = {2, 1, 0.5f};
  float m[16];
  trs_to_matrix4x4_row_major(t, euler, scale, m);
  EXPECT_EQ(m[3], 1.f);
  EXPECT_EQ(m[7], -2.f);
  EXPECT_EQ(m[11], 3.f);
  float s2[3], e2[3], t2[3];
  decompose_matrix4x4(m, true, s2, e2, t2);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(s2[i], scale[i], 1e-5f);
    EXPECT_NEAR(e2[i], euler[i], 1e-3f);
    EXPECT_EQ(t2[i], t[i]);
  }
  // Column-major reading of the transposed matrix gives the same answer.
  float cm[16];
  transpose4x4(m, cm);
  decompose_matrix4x4(cm, false, s2, e2, t2);
  EXPECT_NEAR(e2[2], 50.f, 1e-3f);

  // A mirrored placement reports negative scales.
  const float flip_scale[3] = {-1, 1, 1};
  // One negative factor makes the determinant negative, but the matrix does not tell which axis
  // was mirrored. The decomposition negates all three scales, which has the same determinant sign,
  // so the angles need not match the input and are not compared.
  trs_to_matrix4x4_row_major(t, euler, flip_scale, m);
  decompose_matrix4x4(m, true, s2, e2, t2);
  EXPECT_LT(s2[0], 0.f);
  EXPECT_LT(s2[1], 0.f);
  EXPECT_LT(s2[2], 0.f);

  // Gimbal lock: y = 90 degrees, x folded into z.
  const float locked[3] = {0, 90, 40};
  // With y at 90 degrees, x and z turn about the same line and only their combination can be
  // recovered. The decomposition fixes x at exactly 0 and leaves the rest to z.
  trs_to_matrix4x4_row_major(t, locked, scale, m);
  decompose_matrix4x4(m, true, s2, e2, t2);
  EXPECT_NEAR(e2[1], 90.f, 1e-2f);
  EXPECT_EQ(e2[0], 0.f);
}

TEST(RotationVector, GlMatrixTurnsTheCameraFrame) {
  const float t[3] = {1, 2, 3}, zero[3] = {0, 0, 0};
  // A zero vector has no axis to normalise and must still give the identity rotation. The result
  // is column-major, with the translation in elements 12 to 14.
  auto m = rotation_vector_to_gl_matrix(t, zero);
  // F * I * F is the identity; only the translation turns around.
  const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, -2, -3, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-6f) << i;

  const float v[3] = {0.3f, -0.2f, 0.9f};
  m = rotation_vector_to_gl_matrix(t, v);
  Eigen::Vector3f axis(v[0], v[1], v[2]);
  // The vector's length is the angle in radians, here sqrt(0.94), about 0.97, and its direction is
  // the axis.
  Eigen::Matrix3f r = Eigen::AngleAxisf(axis.norm(), axis.normalized()).toRotationMatrix();
  Eigen::Matrix3f f = Eigen::Vector3f(1, -1, -1).asDiagonal();
  Eigen::Matrix3f frf = f * r * f;
  for (int c = 0; c < 3; ++c)
    for (int row = 0; row < 3; ++row) EXPECT_NEAR(m[4 * c + row], frf(row, c), 1e-5f);

  float angles[3];
  rotation_vector_to_euler(zero, angles);
  EXPECT_EQ(angles[0], 0.f);
  rotation_vector_to_euler(v, angles);
  for (float a : angles) EXPECT_TRUE(std::isfinite(a));
  // The angles are the Z-Y-X ones (R = Rz(angles[2]) Ry(angles[1])
  // Rx(angles[0])) of the rotation the vector stands for, each within a
  // quarter turn.
  const float zyx[][3] = {{0.3f, -0.5f, 0.7f}, {-1.2f, 0.4f, -0.2f}, {0.1f, 1.1f, 1.3f}};
  for (const auto& want : zyx) {
    const Eigen::Matrix3f rotation = (Eigen::AngleAxisf(want[2], Eigen::Vector3f::UnitZ()) *
                                      Eigen::AngleAxisf(want[1], Eigen::Vector3f::UnitY()) *
                                      Eigen::AngleAxisf(want[0], Eigen::Vector3f::UnitX()))
                                         .toRotationMatrix();
    const Eigen::AngleAxisf as_vector(rotation);
    const Eigen::Vector3f w = as_vector.axis() * as_vector.angle();
    const float vector[3] = {w.x(), w.y(), w.z()};
    rotation_vector_to_euler(vector, angles);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(angles[i], want[i], 1e-5f) << want[0] << " " << i;
  }
}

TEST(RotationMatrixToEuler, ZyxAnglesInRadians) {
  float m[16];
  euler_to_matrix4x4(20, -35, 60, m);  // row-major Rz * Ry * Rx
  float r[9];
  // The source is row-major and the function reads columns, so m[4] goes to r[1]. Copied straight,
  // the array would hold the inverse rotation.
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 3; ++c) r[3 * c + row] = m[4 * row + c];
  double angles[3] = {7, 7, 7};
  rotation_matrix_to_euler(r, 3, angles);
  EXPECT_NEAR(angles[0] * 180 / M_PI, 20, 1e-3);
  EXPECT_NEAR(angles[1] * 180 / M_PI, -35, 1e-3);
  EXPECT_NEAR(angles[2] * 180 / M_PI, 60, 1e-3);
  // With 2 as the second argument the output keeps its earlier values, so a caller cannot count on
  // it being written.
  double untouched[3] = {7, 7, 7};
  rotation_matrix_to_euler(r, 2, untouched);
  EXPECT_EQ(untouched[0], 7);
  // At a quarter turn about Y the X and Z turns are one: it all goes to X.
  // Ry(90) Rx(0.4) = [[0, s, c], [0, c, -s], [-1, 0, 0]].
  const float quarter = static_cast<float>(M_PI / 2);
  const Eigen::Matrix3f locked = (Eigen::AngleAxisf(quarter, Eigen::Vector3f::UnitY()) *
                                  Eigen::AngleAxisf(0.4f, Eigen::Vector3f::UnitX()))
                                     .toRotationMatrix();
  rotation_matrix_to_euler(locked.data(), 3, angles);
  EXPECT_NEAR(angles[0], 0.4, 1e-5);
  EXPECT_NEAR(angles[1], M_PI / 2, 1e-3);
  // This is the opposite choice to decompose_matrix4x4, which zeroes x at the same lock; angles
  // from the two are not interchangeable there.
  EXPECT_EQ(angles[2], 0.0);
}

TEST(RotatePointByType, QuarterTurns) {
  const float p[2] = {10, 20};
  // For a 100 x 50 frame, type 1 maps (x, y) to (50 - y, x), so (10, 20) becomes (30, 10); type 2
  // gives (100 - x, 50 - y) and type 3 gives (y, 100 - x). The far side is the full size, not size
  // - 1. The unknown type 7 leaves the point alone.
  struct Case {
    int type;
    float x, y;
  } cases[] = {{0, 10, 20}, {1, 30, 10}, {2, 90, 30}, {3, 20, 90}, {7, 10, 20}};
  for (const Case& c : cases) {
    auto q = rotate_point_by_type(p, c.type, 100, 50);
    EXPECT_EQ(q[0], c.x) << c.type;
    EXPECT_EQ(q[1], c.y) << c.type;
  }
}

}  // namespace
}  // namespace dovoradad
