/*
 * Turns a seven-number pose into a matrix, moves points through it, projects them and refines the
 * pose against 2-D observations. RefinePose chains the matrix, point and projection steps,
 * multiplies their Jacobians and solves for a pose change; the two public refiners differ only in
 * the projection and prior weights they hand it. The pose is both starting guess and result,
 * overwritten in place, and nothing is remembered between calls. The single-point functions use
 * column-major Jacobians, so their buffers can be mapped by Eigen directly.
 */
#include "head_pose/quaternion_pose.h"

#include <Eigen/Dense>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace solve_pose {

namespace {

// Column-major 3 x 3 from rows.
void StoreRows(float out[9], float m00, float m01, float m02, float m10, float m11, float m12,
               float m20, float m21, float m22) {
  const float v[9] = {m00, m10, m20, m01, m11, m21, m02, m12, m22};
  std::memcpy(out, v, sizeof(v));
}

}  // namespace

int quaternion_to_matrix(const float q[4], float M[9], float dM[36]) {
  const float w = q[0], x = q[1], y = q[2], z = q[3];
  const float sum = std::fabs(w) + std::fabs(x) + std::fabs(y) + std::fabs(z);
  if (sum < FLT_EPSILON) {
    std::printf("quaternion : %f, %f, %f, %f,  abs q value : %f, FLT_EPSILON : %f\n", w, x, y, z,
                sum, FLT_EPSILON);
    return 0;
  }
  // The quaternion is not normalised first, so its squared norm stays in the matrix: (2, 0, 0, 0)
  // gives 4 times the identity. Callers wanting a pure rotation divide by that norm.
  StoreRows(M, w * w + x * x - y * y - z * z, 2 * (x * y - w * z), 2 * (x * z + w * y),
            2 * (x * y + w * z), w * w - x * x + y * y - z * z, 2 * (y * z - w * x),
            2 * (x * z - w * y), 2 * (y * z + w * x), w * w - x * x - y * y + z * z);
  // M is complete at this point, so -1 is a success; callers test for 0 to detect failure.
  if (!dM) return -1;
  // Every matrix entry is quadratic in q, so each derivative is twice a component. The four
  // matrices follow one another in the order w, x, y, z, nine floats each, as transform_point
  // expects.
  const float w2 = 2 * w, x2 = 2 * x, y2 = 2 * y, z2 = 2 * z;
  StoreRows(dM, w2, -z2, y2, z2, w2, -x2, -y2, x2, w2);
  StoreRows(dM + 9, x2, y2, z2, y2, -x2, -w2, z2, w2, -x2);
  StoreRows(dM + 18, -y2, x2, w2, x2, y2, z2, -w2, z2, -y2);
  StoreRows(dM + 27, -z2, -w2, x2, w2, -z2, y2, x2, y2, z2);
  return 1;
}

void matrix_to_quaternion(const float M[9], float q[4]) {
  auto m = [M](int r, int c) { return M[c * 3 + r]; };
  const float tr = m(0, 0) + m(1, 1) + m(2, 2);
  // With a non-negative trace w is at least one half, so dividing by it is harmless. The identity
  // has trace 3: s is 2, w is 1 and the other three are 0.
  if (tr >= 0.0f) {
    float s = static_cast<float>(std::sqrt(static_cast<double>(tr) + 1.0));
    q[0] = s / 2.0f;
    s = 0.5f / s;
    q[1] = (m(2, 1) - m(1, 2)) * s;
    q[2] = (m(0, 2) - m(2, 0)) * s;
    q[3] = (m(1, 0) - m(0, 1)) * s;
    return;
  }
  // Otherwise the largest diagonal entry picks the component to solve first, which keeps s away
  // from zero. A half turn about z, diag(-1, -1, 1), picks i = 2, gives s = 2 and yields (0, 0, 0,
  // 1).
  int i = m(1, 1) > m(0, 0) ? 1 : 0;
  if (m(2, 2) > m(i, i)) i = 2;
  const int j = (i + 1) % 3, k = (j + 1) % 3;
  float s = static_cast<float>(std::sqrt(static_cast<double>(m(i, i) - m(j, j) - m(k, k)) + 1.0));
  q[1 + i] = s / 2.0f;
  s = 0.5f / s;
  q[0] = (m(k, j) - m(j, k)) * s;
  q[1 + j] = (m(j, i) + m(i, j)) * s;
  q[1 + k] = (m(k, i) + m(i, k)) * s;
}

// dM is read only when poseJacobian is given, so it may be null otherwise.
int transform_point(const float X[3], const float M[9], const float t[3], const float* dM,
                    float Xc[3], float* Mcopy, float* poseJacobian) {
  for (int r = 0; r < 3; ++r) Xc[r] = M[r] * X[0] + M[3 + r] * X[1] + M[6 + r] * X[2] + t[r];
  if (Mcopy) std::memcpy(Mcopy, M, 9 * sizeof(float));
  if (poseJacobian) {
    // The derivative by quaternion component k is dM_k * X; the last three columns are the
    // identity because t is simply added.
    for (int k = 0; k < 4; ++k) {
      const float* D = dM + 9 * k;
      for (int r = 0; r < 3; ++r)
        poseJacobian[3 * k + r] = D[r] * X[0] + D[3 + r] * X[1] + D[6 + r] * X[2];
    }
    for (int k = 4; k < 7; ++k)
      for (int r = 0; r < 3; ++r) poseJacobian[3 * k + r] = (r == k - 4) ? 1.0f : 0.0f;
  }
  return 0;
}

int project_pinhole(const float Xc[3], const float camera[4], float uv[2], float* dXc,
                    float* dCamera) {
  const float x = Xc[0], y = Xc[1], z = Xc[2];
  const float fx = camera[0], fy = camera[1], cx = camera[2], cy = camera[3];
  // Depth z must not be zero, or the quotients become infinite or NaN.
  uv[0] = fx * x / z + cx;
  uv[1] = fy * y / z + cy;
  if (dXc) {  // 2 x 3, column-major
    // Columns are the derivatives by x, y and z. With fx = 500, x = 1 and z = 5, u is 100 + cx and
    // its derivative by z is -20.
    const float v[6] = {fx / z, 0.0f, 0.0f, fy / z, -fx * x / (z * z), -fy * y / (z * z)};
    std::memcpy(dXc, v, sizeof(v));
  }
  if (dCamera) {
    const float v[8] = {x / z, 0.0f, 0.0f, y / z, 1.0f, 0.0f, 0.0f, 1.0f};
    std::memcpy(dCamera, v, sizeof(v));
  }
  return 0;
}

int project_gl(const float Xc[3], const float coefficients[4], float uv[2], float* dXc,
               float* dCoefficients) {
  const float x = Xc[0], y = Xc[1], z = Xc[2];
  const float p00 = coefficients[0], p11 = coefficients[1];
  // The minus sign keeps x upright for points in front of the camera, whose z is negative: p00 =
  // 2, x = 1, z = -4 gives 0.5.
  uv[0] = -p00 * x / z;
  uv[1] = -p11 * y / z;
  if (dXc) {
    const float v[6] = {-p00 / z, 0.0f, 0.0f, -p11 / z, p00 * x / (z * z), p11 * y / (z * z)};
    std::memcpy(dXc, v, sizeof(v));
  }
  if (dCoefficients) {
    // The last two coefficients do not enter the projection, hence the zero columns.
    const float v[8] = {-x / z, 0.0f, 0.0f, -y / z, 0.0f, 0.0f, 0.0f, 0.0f};
    std::memcpy(dCoefficients, v, sizeof(v));
  }
  return 0;
}

namespace {

using Projection = int (*)(const float*, const float*, float*, float*, float*);

bool AllFinite(const float* values, int count) {
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}

int RefinePose(Projection project, const float* points, const float* observations,
               float camera[4], float pose[7], int n, const float* prior,
               const float priorWeights[7]) {
  if (n < 0) return -1;
  // A value that is not finite makes every step NaN, which the stopping test
  // never catches: the pose and camera would come back as NaN with success.
  if (!AllFinite(points, 3 * n) || !AllFinite(observations, 2 * n) || !AllFinite(camera, 4) ||
      !AllFinite(pose, 7) || (prior != nullptr && !AllFinite(prior, 7)))
    return -1;
  // Two residuals per point, plus seven that tie the pose to the prior.
  const Eigen::Index rows = 2 * static_cast<Eigen::Index>(n) + (prior ? 7 : 0);
  // Columns 0 to 6 belong to the pose and 7 to 10 to the camera. The camera columns are never
  // filled, so its numbers get no step.
  Eigen::MatrixXf J(rows, 11);
  Eigen::VectorXf r(rows);
  for (int iteration = 0; iteration < 10; ++iteration) {
    J.setZero();
    r.setZero();
    float M[9], dM[36];
    if (quaternion_to_matrix(pose, M, dM) == 0) return -1;
    for (int i = 0; i < n; ++i) {
      float Xc[3], poseJ[21], uv[2], dXc[6];
      transform_point(points + 3 * i, M, pose + 4, dM, Xc, nullptr, poseJ);
      project(Xc, camera, uv, dXc, nullptr);
      r(2 * i) = uv[0] - observations[2 * i];
      r(2 * i + 1) = uv[1] - observations[2 * i + 1];
      const Eigen::Map<const Eigen::Matrix<float, 2, 3>> A(dXc);
      const Eigen::Map<const Eigen::Matrix<float, 3, 7>> B(poseJ);
      // Chain rule: the 2 x 3 projection derivative times the 3 x 7 pose derivative.
      J.block<2, 7>(2 * i, 0) = A * B;
    }
    if (prior)
      for (int k = 0; k < 7; ++k) {
        // A weighted difference acts like an extra observation. With weight 100 a drift of 0.01 in
        // one pose number costs as much as a miss of one pixel.
        r(2 * n + k) = priorWeights[k] * (pose[k] - prior[k]);
        J(2 * n + k, k) = priorWeights[k];
      }
    const Eigen::Matrix<float, 11, 11> A = J.transpose() * J;
    const Eigen::Matrix<float, 11, 1> b = -(J.transpose() * r);
    // The system is rank deficient by design. Besides the empty camera columns, doubling q while
    // multiplying t by 4 leaves every projection unchanged when there is no prior. A
    // rank-revealing QR copes with this, where a plain Cholesky solve would need a positive
    // definite matrix.
    const Eigen::Matrix<float, 11, 1> delta = A.fullPivHouseholderQr().solve(b);
    // Tested before the step is added, so a final step this small is dropped.
    if (delta.cast<double>().norm() < 1e-5) return 0;
    for (int k = 0; k < 7; ++k) pose[k] += delta(k);
    for (int k = 0; k < 4; ++k) camera[k] += delta(7 + k);
  }
  // Ten steps without meeting the stopping test also return 0. Callers that need a good fit must
  // measure it, as LandsOnLandmarks does.
  return 0;
}

}  // namespace

int refine_pose_pinhole(const float* points, const float* observations, float camera[4],
                        float pose[7], int n, const float* prior) {
  static const float kWeights[7] = {100, 100, 100, 100, 100, 100, 100};
  return RefinePose(project_pinhole, points, observations, camera, pose, n, prior, kWeights);
}

int refine_pose_gl(const float* points, const float* observations, float coefficients[4],
                   float pose[7], int n, const float* prior) {
  // Residuals here are in normalised device coordinates, far smaller than pixels, hence the lower
  // weights. A translation drift of 10 units adds a residual of 0.3.
  static const float kWeights[7] = {1, 1, 1, 1, 0.03f, 0.03f, 0.03f};
  return RefinePose(project_gl, points, observations, coefficients, pose, n, prior, kWeights);
}

int transform_points(const float* points, const float pose[7], float* out, float* pointJacobian,
                     float* poseJacobian, int n) {
  float M[9], dM[36];
  if (quaternion_to_matrix(pose, M, dM) == 0) return 0;
  const size_t cols = 3 * static_cast<size_t>(n > 0 ? n : 0);
  // The matrix is dense, 42 x 42 floats for 14 points, and only the 3 x 3 blocks on its diagonal
  // are filled below.
  if (pointJacobian) std::memset(pointJacobian, 0, cols * cols * sizeof(float));
  for (size_t i = 0; i < cols / 3; ++i) {
    float poseJ[21];
    transform_point(points + 3 * i, M, pose + 4, dM, out + 3 * i, nullptr, poseJ);
    if (poseJacobian)
      for (int p = 0; p < 7; ++p)
        for (int c = 0; c < 3; ++c) poseJacobian[(3 * i + c) * 7 + p] = poseJ[3 * p + c];
    if (pointJacobian)
      for (int a = 0; a < 3; ++a)  // row: input coordinate, column: output coordinate
        for (int c = 0; c < 3; ++c) pointJacobian[(3 * i + c) * cols + 3 * i + a] = M[3 * a + c];
  }
  return 1;
}

int project_points_pinhole(const float* points, const float camera[4], float* out,
                           float* jacobian, int n) {
  const size_t count = static_cast<size_t>(n > 0 ? n : 0);
  if (jacobian) std::memset(jacobian, 0, (2 * count) * (3 * count) * sizeof(float));
  for (size_t i = 0; i < count; ++i) project_pinhole(points + 3 * i, camera, out + 2 * i, nullptr, nullptr);
  return 0;
}

int evaluate_vertex(const float base[3], const float* basis, const float* coefficients,
                    float vertex[3], float* jacobian, int k) {
  // Also stops a negative k, which would turn into a huge size in the memcpy below.
  if (k <= 0) return -1;
  for (int r = 0; r < 3; ++r) {
    float v = base[r];
    for (int j = 0; j < k; ++j) v += basis[3 * j + r] * coefficients[j];
    vertex[r] = v;
  }
  // The vertex is linear in the coefficients, so its Jacobian is the basis itself.
  if (jacobian) std::memcpy(jacobian, basis, 3 * static_cast<size_t>(k) * sizeof(float));
  return 0;
}

}  // namespace solve_pose
