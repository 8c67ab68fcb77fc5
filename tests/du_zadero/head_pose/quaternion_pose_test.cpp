/*
 * Compares float pose routines with double-precision formulas, finite differences and poses whose
 * answer is known. A quaternion is stored (w, x, y, z) and may have any non-zero length; its
 * matrix is the rotation times |q|^2, so length acts as a scale on the points. The usual chain is
 * quaternion to matrix, matrix and translation to camera point, camera point to image, and the
 * refinement cases run it forward to make observations before asking for the pose back. A zero
 * quaternion makes the code print to stdout, so those cases capture the output.
 */
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "head_pose/quaternion_pose.h"

namespace {

using namespace solve_pose;

// M(q) written out in double, the reference for the float code.
Eigen::Matrix3d MatrixOf(const double q[4]) {
  const double w = q[0], x = q[1], y = q[2], z = q[3];
  Eigen::Matrix3d m;
  // No division by the length: q = (2, 0, 0, 0) gives 4 times the identity. Eigen's comma form
  // fills row by row, whereas the float arrays under test are column-major.
  m << w * w + x * x - y * y - z * z, 2 * (x * y - w * z), 2 * (x * z + w * y),
      2 * (x * y + w * z), w * w - x * x + y * y - z * z, 2 * (y * z - w * x),
      2 * (x * z - w * y), 2 * (y * z + w * x), w * w - x * x - y * y + z * z;
  return m;
}

TEST(QuaternionToMatrix, ScaledRotationAndExactDerivatives) {
  const float qs[][4] = {{1, 0, 0, 0}, {0.3f, -0.5f, 0.7f, 0.2f}, {2, 0, 0, 0}, {-0.1f, 0.9f, 0.05f, -1.3f}};
  for (const auto& q : qs) {
    float M[9], dM[36];
    // The return value tells the outcomes apart: -1 for the matrix alone, 1 for matrix plus
    // derivatives, 0 for a degenerate quaternion.
    ASSERT_EQ(quaternion_to_matrix(q, M, nullptr), -1);
    ASSERT_EQ(quaternion_to_matrix(q, M, dM), 1);
    const Eigen::Quaternionf unit(q[0], q[1], q[2], q[3]);
    const Eigen::Matrix3f expected = unit.normalized().toRotationMatrix() * unit.squaredNorm();
    EXPECT_TRUE(Eigen::Map<Eigen::Matrix3f>(M).isApprox(expected, 1e-5f)) << q[0];
    // Central differences in double.
    for (int k = 0; k < 4; ++k) {
      double a[4], b[4];
      // Widened to double because near 1 floats are about 1.2e-7 apart, too coarse for a step of
      // 1e-6.
      for (int j = 0; j < 4; ++j) a[j] = b[j] = q[j];
      a[k] += 1e-6;
      b[k] -= 1e-6;
      // Entries of M are quadratic in q, so a central difference has no truncation error, just
      // rounding.
      const Eigen::Matrix3d d = (MatrixOf(a) - MatrixOf(b)) / 2e-6;
      // dM holds nine values per quaternion component, column-major: e = 5 is row 2, column 1.
      for (int e = 0; e < 9; ++e) EXPECT_NEAR(dM[9 * k + e], d(e % 3, e / 3), 1e-5) << k << " " << e;
    }
  }
  const float four[4] = {2, 0, 0, 0};
  float M[9];
  quaternion_to_matrix(four, M, nullptr);
  EXPECT_TRUE(Eigen::Map<Eigen::Matrix3f>(M).isApprox(4 * Eigen::Matrix3f::Identity()));
}

TEST(QuaternionToMatrix, DegenerateQuaternionWritesNothing) {
  const float zero[4] = {0, 0, 0, 0};
  // The sevens are a sentinel that shows whether the matrix was touched on failure.
  float M[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
  testing::internal::CaptureStdout();
  EXPECT_EQ(quaternion_to_matrix(zero, M, nullptr), 0);
  // The message is compared as exact text. FLT_EPSILON, about 1.2e-7, shows as 0.000000 with six
  // decimals.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "quaternion : 0.000000, 0.000000, 0.000000, 0.000000,  abs q value : 0.000000, "
            "FLT_EPSILON : 0.000000\n");
  EXPECT_EQ(M[4], 7.0f);
  // A refinement that starts there fails at once and leaves the pose.
  float pose[7] = {0, 0, 0, 0, 1, 2, 3}, camera[4] = {500, 500, 320, 240};
  const float X[3] = {0, 0, 1}, obs[2] = {320, 240};
  testing::internal::CaptureStdout();
  EXPECT_EQ(refine_pose_pinhole(X, obs, camera, pose, 1, nullptr), -1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(pose[4], 1.0f);
}

TEST(MatrixToQuaternion, InvertsRotationsOnEveryBranch) {
  // The trace is 1 + 2 cos(angle): about 2.91 at 0.3 but about -1 at 3.1, where w is near 0.02 and
  // dividing by it would be inaccurate. There the axis decides which diagonal entry is largest.
  const Eigen::Vector3f axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}};
  for (const Eigen::Vector3f& axis : axes)
    for (float angle : {0.3f, 2.0f, 3.1f}) {
      const Eigen::Matrix3f R = Eigen::AngleAxisf(angle, axis.normalized()).toRotationMatrix();
      float q[4], M[9];
      matrix_to_quaternion(R.data(), q);
      quaternion_to_matrix(q, M, nullptr);
      // Matrices are compared because q and -q describe the same rotation. A match also proves
      // unit length, since any other length would scale M.
      EXPECT_TRUE(Eigen::Map<Eigen::Matrix3f>(M).isApprox(R, 1e-5f)) << angle;
    }
}

// Jacobians of the point transform and both projections against central
// differences of the float functions evaluated in double steps.
TEST(PoseGeometry, JacobiansMatchFiniteDifferences) {
  const float q[4] = {0.9f, 0.1f, -0.2f, 0.15f}, t[3] = {0.3f, -0.2f, 6.0f}, X[3] = {0.4f, -0.7f, 0.9f};
  // J is 3 x 7, column-major: four columns for the quaternion, then three for the translation.
  float M[9], dM[36], Xc[3], J[21];
  quaternion_to_matrix(q, M, dM);
  transform_point(X, M, t, dM, Xc, nullptr, J);
  for (int k = 0; k < 7; ++k) {
    double a[7] = {q[0], q[1], q[2], q[3], t[0], t[1], t[2]}, b[7];
    std::copy(a, a + 7, b);
    a[k] += 1e-4;
    b[k] -= 1e-4;
    const Eigen::Vector3d Xd(X[0], X[1], X[2]);
    const Eigen::Vector3d fa = MatrixOf(a) * Xd + Eigen::Vector3d(a[4], a[5], a[6]);
    const Eigen::Vector3d fb = MatrixOf(b) * Xd + Eigen::Vector3d(b[4], b[5], b[6]);
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(J[3 * k + r], (fa(r) - fb(r)) / 2e-4, 1e-4) << k;
  }
  // Unequal focal lengths within each camera expose a swap of the two axes.
  const float camera[4] = {800, 780, 320, 240}, gl[4] = {1.7f, 3.0f, 0, 0};
  for (int which = 0; which < 2; ++which) {
    float uv[2], dX[6], dC[8];
    (which ? project_gl : project_pinhole)(Xc, which ? gl : camera, uv, dX, dC);
    for (int c = 0; c < 3; ++c) {
      double a[3] = {Xc[0], Xc[1], Xc[2]}, b[3] = {Xc[0], Xc[1], Xc[2]};
      a[c] += 1e-4;
      b[c] -= 1e-4;
      auto f = [&](const double* p, int r) {
        return which ? -double(gl[r]) * p[r] / p[2] : camera[r] * p[r] / p[2] + camera[2 + r];
      };
      for (int r = 0; r < 2; ++r) EXPECT_NEAR(dX[2 * c + r], (f(a, r) - f(b, r)) / 2e-4, 2e-3) << which;
    }
    // The derivative by the first focal length is x / z, negated for the gl camera, which looks
    // down negative z.
    EXPECT_FLOAT_EQ(dC[0], which ? -Xc[0] / Xc[2] : Xc[0] / Xc[2]);
    // The projection itself, each axis with its own focal length.
    for (int r = 0; r < 2; ++r) {
      const double want = which ? -double(gl[r]) * Xc[r] / Xc[2] : camera[r] * double(Xc[r]) / Xc[2] + camera[2 + r];
      EXPECT_NEAR(uv[r], want, 1e-3) << which << " axis " << r;
    }
  }
}

// Observations projected from a known pose; a refinement started nearby
// recovers it.
TEST(RefinePose, RecoversAKnownPoseInBothCameras) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> points;
  // The spread in z keeps the points off a single plane.
  for (int i = 0; i < 14; ++i) points.insert(points.end(), {1.5f * u(rng), 1.5f * u(rng), 0.8f * u(rng)});
  const Eigen::Quaternionf truth =
      Eigen::Quaternionf(Eigen::AngleAxisf(0.3f, Eigen::Vector3f(0.2f, 1.0f, -0.3f).normalized()));
  for (int gl = 0; gl < 2; ++gl) {
    SCOPED_TRACE(gl ? "gl" : "pinhole");
    const float s = 1.1f;  // |q|^2 = 1.21
    // The gl depth is negative so that the points lie in front of that camera.
    float truePose[7] = {s * truth.w(), s * truth.x(), s * truth.y(), s * truth.z(), 0.4f, -0.3f,
                         gl ? -14.0f : 6.0f};
    float camera[4] = {900, 900, 360, 640}, coefficients[4] = {2.3f, 1.3f, -1.0f, -0.2f};
    float* cam = gl ? coefficients : camera;
    // Kept to check that refinement leaves the camera values bit for bit unchanged.
    const float camBefore[4] = {cam[0], cam[1], cam[2], cam[3]};
    std::vector<float> obs(2 * 14);
    float M[9];
    quaternion_to_matrix(truePose, M, nullptr);
    for (int i = 0; i < 14; ++i) {
      float Xc[3];
      transform_point(&points[3 * i], M, truePose + 4, nullptr, Xc, nullptr, nullptr);
      (gl ? project_gl : project_pinhole)(Xc, cam, &obs[2 * i], nullptr, nullptr);
    }
    float pose[7] = {1.1f, 0.0f, 0.1f, 0.0f, 0.3f, -0.2f, gl ? -13.0f : 5.5f};
    ASSERT_EQ((gl ? refine_pose_gl : refine_pose_pinhole)(points.data(), obs.data(), cam, pose, 14, nullptr), 0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(cam[k], camBefore[k]);
    // Dividing by the squared length removes the free scale: the pinhole depth 6 at |q|^2 = 1.21
    // compares as about 4.96.
    const float n = pose[0] * pose[0] + pose[1] * pose[1] + pose[2] * pose[2] + pose[3] * pose[3];
    const float tn = truePose[0] * truePose[0] + truePose[1] * truePose[1] + truePose[2] * truePose[2] +
                     truePose[3] * truePose[3];
    // Both cameras see Xc only up to scale: they fix the rotation and t/|q|^2.
    for (int k = 4; k < 7; ++k) EXPECT_NEAR(pose[k] / n, truePose[k] / tn, 1e-4) << k;
    float R[9];
    quaternion_to_matrix(pose, R, nullptr);
    for (int e = 0; e < 9; ++e) EXPECT_NEAR(R[e] / n, M[e] / tn, 1e-4) << e;
    // Exact observations and no prior: the first step is below the bar and
    // nothing moves.
    float again[7];
    std::copy(truePose, truePose + 7, again);
    ASSERT_EQ((gl ? refine_pose_gl : refine_pose_pinhole)(points.data(), obs.data(), cam, again, 14, nullptr), 0);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(again[k], truePose[k]);
    // A prior at the truth keeps the solution there.
    float withPrior[7] = {1.1f, 0.0f, 0.1f, 0.0f, 0.3f, -0.2f, gl ? -13.0f : 5.5f};
    // The prior also fixes the scale, so the raw components can be compared without dividing by
    // |q|^2.
    ASSERT_EQ((gl ? refine_pose_gl : refine_pose_pinhole)(points.data(), obs.data(), cam, withPrior, 14, truePose), 0);
    for (int k = 0; k < 7; ++k) EXPECT_NEAR(withPrior[k], truePose[k], gl ? 2e-2 : 1e-3) << k;
    // A value that is not finite anywhere in the input: refused, pose kept.
    const float inf = std::numeric_limits<float>::infinity();
    // The bad value goes in turn into a point coordinate, an observation and the prior's
    // translation, with fresh copies each round.
    for (int where = 0; where < 3; ++where) {
      std::vector<float> p = points, o = obs;
      float start[7] = {1.1f, 0.0f, 0.1f, 0.0f, 0.3f, -0.2f, gl ? -13.0f : 5.5f}, prior[7];
      std::copy(truePose, truePose + 7, prior);
      (where == 0 ? p[7] : where == 1 ? o[3] : prior[5]) = where == 1 ? std::nanf("") : inf;
      EXPECT_EQ((gl ? refine_pose_gl : refine_pose_pinhole)(p.data(), o.data(), cam, start, 14,
                                                              prior), -1) << where;
      EXPECT_EQ(start[6], gl ? -13.0f : 5.5f) << where;
    }
  }
}

TEST(PoseHelpers, PointSetsAndVertices) {
  const float pose[7] = {1, 0, 0, 0, 1, 2, 3}, points[6] = {1, 0, 0, 0, 1, 0};
  // Two points give six outputs, hence 6 x 6 entries by input coordinate and 6 x 7 by pose, stored
  // one output after another.
  float out[6], pointJ[36], poseJ[42];
  EXPECT_EQ(transform_points(points, pose, out, pointJ, poseJ, 2), 1);
  EXPECT_EQ(out[3], 1.0f);
  EXPECT_EQ(out[4], 3.0f);
  // Transposed layouts: pose row 4 (tx) meets output coordinate 0 and 3.
  EXPECT_EQ(poseJ[0 * 7 + 4], 1.0f);
  EXPECT_EQ(poseJ[3 * 7 + 4], 1.0f);
  EXPECT_EQ(poseJ[1 * 7 + 4], 0.0f);
  EXPECT_EQ(poseJ[0 * 7 + 0], 2.0f);  // dM/dw * (1, 0, 0) = 2w e_x
  EXPECT_EQ(pointJ[0], 1.0f);
  // One point's output does not depend on the other point, so the off-diagonal blocks are zero.
  EXPECT_EQ(pointJ[3 * 6 + 0], 0.0f);
  EXPECT_EQ(pointJ[4 * 6 + 4], 1.0f);
  // A quarter turn about z (q = (1, 0, 0, 1), scale 2) takes (x, y, z) to 2 (-y, x, z): the point
  // Jacobian keeps the pose Jacobian's layout, entry [output * 3n + input] = d output / d input.
  const float turn[7] = {1, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(transform_points(points, turn, out, pointJ, poseJ, 2), 1);
  // Point (1, 0, 0) goes to (0, 2, 0) and (0, 1, 0) to (-2, 0, 0). The opposite signs would reveal
  // a transposed Jacobian, which the identity pose above cannot.
  EXPECT_EQ(out[1], 2.0f);
  EXPECT_EQ(out[3], -2.0f);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pointJ[(3 * i + 0) * 6 + 3 * i + 1], -2.0f);  // d x' / d y
    EXPECT_EQ(pointJ[(3 * i + 1) * 6 + 3 * i + 0], 2.0f);   // d y' / d x
    EXPECT_EQ(pointJ[(3 * i + 0) * 6 + 3 * i + 0], 0.0f);
    EXPECT_EQ(pointJ[(3 * i + 2) * 6 + 3 * i + 2], 2.0f);
  }
  const float zero[7] = {0, 0, 0, 0, 1, 1, 1};
  testing::internal::CaptureStdout();
  EXPECT_EQ(transform_points(points, zero, out, nullptr, nullptr, 2), 0);
  testing::internal::GetCapturedStdout();

  float jac[24] = {5}, uv[4];
  const float cam[4] = {100, 100, 10, 20}, pts[6] = {1, 2, 4, -1, 0, 2};
  // First u: 100 * 1 / 4 + 10 = 35. Second v: 100 * 0 / 2 + 20 = 20.
  EXPECT_EQ(project_points_pinhole(pts, cam, uv, jac, 2), 0);
  EXPECT_EQ(uv[0], 35.0f);
  EXPECT_EQ(uv[3], 20.0f);
  for (float v : jac) EXPECT_EQ(v, 0.0f);

  const float base[3] = {1, 1, 1}, basis[6] = {1, 0, 0, 0, 2, 0}, c[2] = {0.5f, 2};
  float vertex[3] = {9, 9, 9}, J[6];
  // With no coefficients the call returns -1 and leaves the vertex alone, not set to the base.
  EXPECT_EQ(evaluate_vertex(base, basis, c, vertex, J, 0), -1);
  EXPECT_EQ(vertex[0], 9.0f);
  // The basis stores three floats per coefficient: (1, 1, 1) + 0.5 * (1, 0, 0) + 2 * (0, 2, 0) =
  // (1.5, 5, 1). J follows the same layout, so J[4] is the second vector's y, 2.
  EXPECT_EQ(evaluate_vertex(base, basis, c, vertex, J, 2), 0);
  EXPECT_EQ(vertex[0], 1.5f);
  EXPECT_EQ(vertex[1], 5.0f);
  EXPECT_EQ(J[4], 2.0f);
}

}  // namespace
