/*
 * Fits an 11-point foot model to tracked key points and hands the pose back as two vectors or as a
 * 4 x 4 matrix. The constructor builds the model and weights once; the solve methods are const and
 * mirror only a copy, so one solver serves both feet. SolveModelView goes through
 * SolvePoseAndModelView to SolvePose, and a 0 from there returns before PoseToModelView runs or
 * the matrix is written.
 */
#include "head_pose/foot_pose_solver.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "head_pose/pnp_solver.h"
#include "utils/log.h"
#include "head_pose/upright_frame.h"

namespace dovoradad {

namespace {

constexpr int kFootPoints = 11;

// Written with y and z exchanged; each point (a, b, c) is stored as (a, c, -b).
constexpr float kFootWritten[kFootPoints][3] = {
    {0.001997f, -0.119334f, 0.026684f},  {0.034339f, -0.061535f, 0.024522f},
    {0.031983f, 0.017398f, 0.032969f},   {0.043553f, 0.06771f, 0.031879f},
    {0.033741f, 0.117059f, 0.028797f},   {-0.015042f, 0.076077f, 0.029653f},
    {-0.048581f, -0.018285f, 0.025878f}, {0.001223f, 0.017508f, 0.098459f},
    {0.046463f, 0.060631f, 0.105578f},   {0.031066f, 0.110127f, 0.088849f},
    {-0.012968f, 0.084298f, 0.095955f},
};

}  // namespace

FootPoseSolver::FootPoseSolver() : model_(3, kFootPoints), weights_(kFootPoints) {
  for (int i = 0; i < kFootPoints; ++i) {
    const float* p = kFootWritten[i];
    // Undoes the exchange of the table: row 0, written (0.001997, -0.119334, 0.026684), is stored
    // as (0.001997, 0.026684, 0.119334).
    model_.col(i) << p[0], p[2], -p[1];
    // Points 0 and 4 weigh 2, points 1-3, 5 and 6 weigh 1, and 7-10 weigh 0.5. The weight
    // multiplies the residual before squaring, so a weight of 2 counts four times as much as 1.
    weights_[i] = i == 0 || i == 4 ? 2.0f : (i <= 6 ? 1.0f : 0.5f);
  }
}

int FootPoseSolver::SolvePose(const gx_foot_record_t& foot, int rotate, int width, int height,
                              float tvecOut[3], float rvecOut[3], float fovyDegrees) const {
  if (foot.key_points_count != kFootPoints || !foot.p_key_points) {
    DZ_LOGE("foot keypoint count: %d, expectd: %d", foot.p_key_points ? foot.key_points_count : 0,
            kFootPoints);
    return 0;
  }
  if (foot.left_right == 0) {
    DZ_LOGE("render foot label is unknown!");
    return 0;
  }
  if (width <= 0 || height <= 0 || rotate < 0 || rotate > 3) {
    DZ_LOGE("foot pose refused, size: %d x %d, rotate: %d", width, height, rotate);
    return 0;
  }
  Eigen::MatrixXf model = model_;
  // Mirrors the local copy; model_ itself must stay unmirrored for the next record.
  if (foot.left_right == 2) model.row(0) = -model.row(0);
  const Eigen::MatrixXf upright =
      UprightPoints(foot.p_key_points, kFootPoints, rotate, width, height);
  const std::array<int, 2> size = UprightSize(rotate, width, height);
  // The solve below runs without a guess, so these values do not steer it.
  Eigen::Vector3f r(rvecOut[0], rvecOut[1], rvecOut[2]), t(tvecOut[0], tvecOut[1], tvecOut[2]);
  // A solve refused (no camera: a field of view that is not a number) left
  // the pose as it came in; the foot would be drawn at it.
  if (!solve_pose::EstimatePoseInImage(upright, r, t, model, weights_, false, size[0], fovyDegrees,
                                       size[1]))
    return 0;
  for (int k = 0; k < 3; ++k) {
    rvecOut[k] = r[k];
    tvecOut[k] = t[k];
  }
  return 1;
}

int FootPoseSolver::SolveModelView(const gx_foot_record_t& foot, int rotate, int width, int height,
                                   float matrixOut[16], float fovyDegrees) const {
  float t[3] = {0, 0, 0}, r[3] = {0, 0, 0};
  return SolvePoseAndModelView(foot, rotate, width, height, matrixOut, t, r, fovyDegrees);
}

int FootPoseSolver::SolvePoseAndModelView(const gx_foot_record_t& foot, int rotate, int width,
                                          int height, float matrixOut[16], float tvecOut[3],
                                          float rvecOut[3], float fovyDegrees) const {
  if (!SolvePose(foot, rotate, width, height, tvecOut, rvecOut, fovyDegrees)) return 0;
  const std::array<float, 16> m = PoseToModelView(tvecOut, rvecOut);
  for (int i = 0; i < 16; ++i) matrixOut[i] = m[i];
  return 1;
}

std::array<float, 16> PoseToModelView(const float t[3], const float r[3]) {
  Eigen::Matrix3f M;
  solve_pose::RotationAndDerivatives(Eigen::Vector3f(r[0], r[1], r[2]), M, nullptr, nullptr,
                                     nullptr);
  std::array<float, 16> out{};
  // Negating rows 1 and 2 turns a view with y down and z forward into one with y up and z
  // backward. A t of (0.1, 0.2, 3) gives 0.1, -0.2, -3 in out[12] to out[14]; r = 0 gives an
  // identity rotation, as M is then diag(1, -1, -1).
  const float sign[3] = {1.0f, -1.0f, -1.0f};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) out[4 * col + row] = sign[row] * M(row, col);
    out[12 + row] = sign[row] * t[row];
  }
  out[15] = 1.0f;
  return out;
}

uint64_t DevicePhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
  // sysconf reports failure as -1, which the cast would turn into a huge size.
  if (pages <= 0 || size <= 0) return 0;
  // Widened before multiplying: 1048576 pages of 4096 bytes already overflow 32 bits.
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
}

const char* TemporaryDirectoryPath() {
  // Set on the first call only; later changes of TMPDIR have no effect on it.
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    std::string p = dir && dir[0] == '/' ? dir : "/tmp";
    if (p.back() != '/') p += '/';
    return p;
  }();
  return path.c_str();
}

}  // namespace dovoradad
