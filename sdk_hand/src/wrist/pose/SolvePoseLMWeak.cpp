/*
 * Fits a weak-perspective pose in single precision by nonlinear least squares. Solve converts the
 * points to one column each, gives them equal weights and hands them to SolvePnPWeak, which takes
 * its start from AffineStart and lets the minimiser call PnPLossWeak for residuals and
 * derivatives. The rotation and translation vectors are members that outlive a call, and
 * SolvePnPWeak writes them only after a usable fit. Solve does not look at the returned norm, so
 * after a refused fit its single transform is built from the vectors of the last successful one,
 * or from zeros before any success.
 */
#include "wrist/pose/SolvePoseLMWeak.h"

#include <algorithm>
#include <cmath>
#include <unsupported/Eigen/NonLinearOptimization>

#include "dz/eigen_svd.h"
#include "wrist/pose/pose_math.h"

namespace vizov {

// The smallest of the three counts becomes n_, so the loops stay inside each input even if the
// sizes differ.
PnPLossWeak::PnPLossWeak(const Eigen::MatrixXf& object_points, const Eigen::MatrixXf& image_points,
                         const Eigen::VectorXf& weights)
    : object_points_(object_points),
      image_points_(image_points),
      weights_(weights),
      n_(static_cast<int>(std::min({object_points.cols(), image_points.cols(), weights.size()}))) {}

int PnPLossWeak::operator()(const Eigen::VectorXf& x, Eigen::VectorXf& residuals) const {
  if (x.size() != 6) return 1;
  const float h = x(5);
  // h divides each residual, hence the test ahead of the loop.
  if (!(h != 0.0f) || !x.allFinite()) return -1;
  if (residuals.size() != 2 * n_) residuals.resize(2 * n_);
  const Eigen::Matrix3f R = RotationOf(x.head<3>());
  // The rotated z is left out, as all points share the depth h. With x(3) = 0.1, P.x() = 0.3, h =
  // 2, an image x of 0.15 and weight 1, the residual is 0.4 / 2 - 0.15 = 0.05.
  for (int j = 0; j < n_; ++j) {
    const Eigen::Vector3f P = R * object_points_.col(j);
    residuals(2 * j) = ((x(3) + P.x()) / h - image_points_(0, j)) * weights_(j);
    residuals(2 * j + 1) = ((x(4) + P.y()) / h - image_points_(1, j)) * weights_(j);
  }
  return 0;
}

int PnPLossWeak::df(const Eigen::VectorXf& x, Eigen::MatrixXf& jacobian) const {
  if (x.size() != 6) return 1;
  const float h = x(5);
  if (!(h != 0.0f) || !x.allFinite()) return -1;
  if (jacobian.rows() != 2 * n_ || jacobian.cols() != 6) jacobian.resize(2 * n_, 6);
  Eigen::Matrix3f R, dR[3];
  RodriguesWithDerivatives(x.head<3>(), &R, dR);
  // Rows 2j and 2j + 1 must match the residual order of operator(), and columns the order of x.
  // For x(3) + P.x() = 0.4, h = 2 and weight 1, the x row has 1 / 2 = 0.5 in column 3 and -0.4 / 4
  // = -0.1 in column 5.
  for (int j = 0; j < n_; ++j) {
    const Eigen::Vector3f X = object_points_.col(j);
    const Eigen::Vector3f P = R * X;
    const float w = weights_(j);
    for (int k = 0; k < 3; ++k) {
      const Eigen::Vector3f d = dR[k] * X;
      jacobian(2 * j, k) = d.x() / h * w;
      jacobian(2 * j + 1, k) = d.y() / h * w;
    }
    jacobian(2 * j, 3) = 1.0f / h * w;
    jacobian(2 * j, 4) = 0.0f;
    jacobian(2 * j, 5) = -(x(3) + P.x()) / (h * h) * w;
    jacobian(2 * j + 1, 3) = 0.0f;
    jacobian(2 * j + 1, 4) = 1.0f / h * w;
    jacobian(2 * j + 1, 5) = -(x(4) + P.y()) / (h * h) * w;
  }
  return 0;
}

// An affine camera fitted to the points relative to the one nearest the
// mean depth, its two rows orthonormalised.
void SolvePoseLMWeak::AffineStart(const Eigen::MatrixXf& obj, const Eigen::MatrixXf& img,
                                  Eigen::Vector3f* rvec, Eigen::Vector3f* tvec) {
  const Eigen::Index n = obj.cols();
  const float mean_z = obj.row(2).mean();
  Eigen::Index c = 0;
  for (Eigen::Index j = 1; j < n; ++j)
    if (std::fabs(obj(2, j) - mean_z) < std::fabs(obj(2, c) - mean_z)) c = j;
  // Differences from point c cancel the translation, leaving a purely linear map from object to
  // image; c itself would give a zero row and is skipped.
  Eigen::MatrixXf A(n - 1, 3), B(n - 1, 2);
  for (Eigen::Index j = 0, r = 0; j < n; ++j) {
    if (j == c) continue;
    A.row(r) = (obj.col(j) - obj.col(c)).transpose();
    B.row(r) = (img.col(j) - img.col(c)).transpose();
    ++r;
  }
  // Solves A M = B by pseudo-inverse; the two columns of M are the rows of the affine camera.
  Eigen::JacobiSVD<Eigen::MatrixXf> svd(A, Eigen::ComputeThinU | Eigen::ComputeThinV);
  Eigen::VectorXf s = svd.singularValues();
  // Values under 1e-6 are left uninverted. A flat pattern has a third singular value near 0, which
  // then adds almost nothing instead of a huge term along the normal.
  for (Eigen::Index i = 0; i < s.size(); ++i)
    if (std::fabs(s(i)) >= 1e-6f) s(i) = 1.0f / s(i);
  const Eigen::MatrixXf M = svd.matrixV() * s.asDiagonal() * svd.matrixU().transpose() * B;
  // Gram-Schmidt on the two rows. s2 is measured after m1's share has been removed from m2, and
  // the floors of 1e-6 keep the divisions defined. Each length estimates 1 / depth, so s1 = 0.4
  // and s2 = 0.6 start at depth 2 / 1.0 = 2. Sideways translation starts at 0 and is left to the
  // refinement.
  Eigen::Vector3f m1 = M.col(0), m2 = M.col(1);
  const float s1 = std::max(m1.norm(), 1e-6f);
  m1 /= s1;
  m2 -= m1.dot(m2) * m1;
  const float s2 = std::max(m2.norm(), 1e-6f);
  m2 /= s2;
  const Eigen::Vector3f m3 = m1.cross(m2);
  Eigen::Matrix3f R0;
  R0.row(0) = m1.transpose();
  R0.row(1) = m2.transpose();
  R0.row(2) = m3.transpose();
  // acos clamped: rounding can push the argument past +-1.
  const double angle =
      std::acos(std::clamp((static_cast<double>(R0.trace()) - 1.0) / 2.0, -1.0, 1.0));
  // a is the rotation axis times the sine of the angle, so it is rescaled to the angle's length. A
  // quarter turn about z has trace 1, angle 1.5708 and a = (0, 0, 1), giving (0, 0, 1.5708).
  const Eigen::Vector3f a((R0(2, 1) - R0(1, 2)) / 2, (R0(0, 2) - R0(2, 0)) / 2,
                          (R0(1, 0) - R0(0, 1)) / 2);
  const float len = a.norm();
  *rvec = len == 0.0f ? Eigen::Vector3f::Zero() : Eigen::Vector3f((angle * a.cast<double>() / len).cast<float>());
  *tvec = Eigen::Vector3f(0.0f, 0.0f, 2.0f / (s1 + s2));
}

float SolvePoseLMWeak::SolvePnPWeak(const Eigen::MatrixXf& object_points,
                                    const Eigen::MatrixXf& image_points,
                                    const Eigen::VectorXf& weights, Eigen::Vector3f& rvec,
                                    Eigen::Vector3f& tvec) {
  if (object_points.rows() != 3 || image_points.rows() != 2 ||
      object_points.cols() != image_points.cols())
    return 0.0f;
  // Fewer than three points leave the pose underdetermined: keep the last.
  if (object_points.cols() < 3 || weights.size() < object_points.cols()) return 0.0f;
  // The start's SVD of points that are not finite can give finite but
  // arbitrary numbers: refused before the fit.
  if (!object_points.allFinite() || !image_points.allFinite() || !weights.allFinite()) return 0.0f;
  PnPLossWeak loss(object_points, image_points, weights);
  Eigen::Vector3f r0, t0;
  AffineStart(object_points, image_points, &r0, &t0);
  Eigen::VectorXf x(6);
  x.head<3>() = r0;
  x.tail<3>() = t0;
  if (!x.allFinite()) return 0.0f;
  // The minimiser needs at least as many residuals as unknowns; three points give exactly 6 for 6.
  // maxfev bounds the work per fit by counting residual evaluations.
  Eigen::LevenbergMarquardt<PnPLossWeak, float> lm(loss);
  lm.parameters.factor = 100.0f;
  lm.parameters.maxfev = 10;
  lm.parameters.ftol = 0.00034526698f;
  lm.parameters.xtol = 1e-6f;
  lm.parameters.gtol = 0.0f;
  lm.parameters.epsfcn = 0.0f;
  // minimizeInit evaluates the start and sets up the state that minimizeOneStep continues from.
  // After a refusal x still holds the start, which the check below then judges.
  Eigen::LevenbergMarquardtSpace::Status status = lm.minimizeInit(x);
  if (status != Eigen::LevenbergMarquardtSpace::ImproperInputParameters &&
      status != Eigen::LevenbergMarquardtSpace::UserAsked) {
    do {
      status = lm.minimizeOneStep(x);
    } while (status == Eigen::LevenbergMarquardtSpace::Running);
  }
  // Evaluates the loss once more at the final x before the outputs are touched, so a bad result
  // leaves the caller's vectors alone. A return of 0 can mean a refusal or a perfect fit.
  Eigen::VectorXf residuals;
  if (loss(x, residuals) != 0 || !residuals.allFinite()) return 0.0f;
  rvec = x.head<3>();
  tvec = x.tail<3>();
  return residuals.norm();
}

PoseCandidates SolvePoseLMWeak::Solve(const Eigen::MatrixXd& objectPoints,
                                      const Eigen::MatrixXd& imagePoints) {
  weights_ = Eigen::VectorXf::Ones(objectPoints.rows());
  const Eigen::MatrixXf obj = objectPoints.transpose().cast<float>();
  const Eigen::MatrixXf img = imagePoints.transpose().cast<float>();
  SolvePnPWeak(obj, img, weights_, rvec_, tvec_);
  solved_ = true;
  Eigen::Matrix4d M = Eigen::Matrix4d::Identity();
  M.topLeftCorner<3, 3>() = RotationOf(rvec_).cast<double>();
  M.topRightCorner<3, 1>() = tvec_.cast<double>();
  return {M};
}

}  // namespace vizov
