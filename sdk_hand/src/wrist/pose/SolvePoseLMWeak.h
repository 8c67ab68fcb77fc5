// Weak-perspective pose: every point is divided by the depth of the
// pattern's origin. A closed-form affine start refined by Levenberg-Marquardt
// on an analytic Jacobian.
#pragma once

#include <Eigen/Dense>

#include "wrist/pose/SolvePoseBase.h"

namespace vizov {

// The least-squares functor interface the minimiser calls.
class LossFuncWeak {
 public:
  using Scalar = float;
  using InputType = Eigen::VectorXf;
  using ValueType = Eigen::VectorXf;
  using JacobianType = Eigen::MatrixXf;
  enum { InputsAtCompileTime = Eigen::Dynamic, ValuesAtCompileTime = Eigen::Dynamic };
  virtual ~LossFuncWeak() = default;
  virtual int operator()(const Eigen::VectorXf& x, Eigen::VectorXf& residuals) const = 0;
  virtual int df(const Eigen::VectorXf& x, Eigen::MatrixXf& jacobian) const = 0;
  virtual int inputs() const = 0;
  virtual int values() const = 0;
};

// Residuals (t.xy + (R X).xy) / t.z - image, weighted per point, over
// x = (rotation vector, translation). Refers to its inputs without owning
// them. A depth of 0 or a value that is not finite returns -1 (the minimiser
// stops and keeps its last accepted step).
class PnPLossWeak : public LossFuncWeak {
 public:
  PnPLossWeak(const Eigen::MatrixXf& object_points, const Eigen::MatrixXf& image_points,
              const Eigen::VectorXf& weights);
  int operator()(const Eigen::VectorXf& x, Eigen::VectorXf& residuals) const override;
  int df(const Eigen::VectorXf& x, Eigen::MatrixXf& jacobian) const override;
  int inputs() const override { return 6; }
  int values() const override { return 2 * n_; }

 private:
  const Eigen::MatrixXf& object_points_;  // 3 x N
  const Eigen::MatrixXf& image_points_;   // 2 x N
  const Eigen::VectorXf& weights_;
  int n_;
};

class SolvePoseLMWeak : public SolvePoseBase {
 public:
  PoseCandidates Solve(const Eigen::MatrixXd& objectPoints,
                       const Eigen::MatrixXd& imagePoints) override;

  // Refines `rvec`, `tvec` from the affine start; returns the final residual
  // norm. Inconsistent shapes, fewer than three points or a result that is
  // not finite leave both unchanged (and return 0).
  float SolvePnPWeak(const Eigen::MatrixXf& object_points, const Eigen::MatrixXf& image_points,
                     const Eigen::VectorXf& weights, Eigen::Vector3f& rvec, Eigen::Vector3f& tvec);

  // The closed-form start of the refinement: rotation vector and (0, 0,
  // depth) from the two rows of the affine camera fitted to the points
  // (3 x N object, 2 x N image, N >= 3), the depth 2 / (sum of the rows'
  // lengths).
  static void AffineStart(const Eigen::MatrixXf& object_points, const Eigen::MatrixXf& image_points,
                          Eigen::Vector3f* rvec, Eigen::Vector3f* tvec);

 private:
  Eigen::Vector3f rvec_ = Eigen::Vector3f::Zero();
  Eigen::Vector3f tvec_ = Eigen::Vector3f::Zero();
  Eigen::VectorXf weights_;
  bool solved_ = false;
};

}  // namespace vizov
