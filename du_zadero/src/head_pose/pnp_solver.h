// Pose of a rigid 3-D point model from the image positions of its points.
//
// A model point X = (x, y, z) enters the camera frame as R(r)(x, -y, -z) + t:
// the model is y up and z toward the viewer, the camera y down and z forward.
// M(r) = R(r) diag(1, -1, -1) is called the mirrored rotation. Point sets are
// column-major float matrices with one point per column (3 x N model points,
// 2 x N image points). Single precision throughout.
#pragma once

#include <Eigen/Core>

namespace solve_pose {

// Functor base in the form Eigen's Levenberg-Marquardt solver and numerical
// differentiation adaptor call: residuals and Jacobian return 0, or 1 for a
// parameter vector of the wrong size.
class LossFunc {
 public:
  using Scalar = float;
  using InputType = Eigen::VectorXf;
  using ValueType = Eigen::VectorXf;
  using JacobianType = Eigen::MatrixXf;
  enum { InputsAtCompileTime = Eigen::Dynamic, ValuesAtCompileTime = Eigen::Dynamic };

  virtual ~LossFunc() = default;
  virtual int operator()(const Eigen::VectorXf& x, Eigen::VectorXf& fvec) const = 0;
  virtual int df(const Eigen::VectorXf& x, Eigen::MatrixXf& fjac) const = 0;
  virtual int inputs() const = 0;
  virtual int values() const = 0;
};

// Weighted reprojection loss over x = (r0, r1, r2, tx, ty, tz). Borrows the
// point matrices and weights; they must outlive the loss.
class PnPLoss : public LossFunc {
 public:
  PnPLoss(const Eigen::MatrixXf* objectPoints, const Eigen::MatrixXf* imagePoints,
          const Eigen::VectorXf* weights, bool weakPerspective, bool numericJacobian = false);

  int operator()(const Eigen::VectorXf& x, Eigen::VectorXf& fvec) const override;
  int df(const Eigen::VectorXf& x, Eigen::MatrixXf& fjac) const override;
  int inputs() const override { return 6; }
  int values() const override { return 2 * pointCount_; }

 private:
  const Eigen::MatrixXf* objectPoints_;
  const Eigen::MatrixXf* imagePoints_;
  const Eigen::VectorXf* weights_;
  bool weakPerspective_;
  bool numericJacobian_;
  int pointCount_;
};

// Pixel entry: imagePoints 2 x N in pixels of a width x height image, the
// vertical field of view in degrees (0: weak perspective, image x scaled by
// width / height). Wrong shapes, a size <= 0 or a field of view that is not
// a number are logged and leave the outputs untouched: false, else true.
bool EstimatePoseInImage(const Eigen::MatrixXf& imagePoints, Eigen::Vector3f& rvecOut,
                         Eigen::Vector3f& tvecOut, const Eigen::MatrixXf& objectPoints,
                         const Eigen::VectorXf& weights, bool useGuess, int width,
                         float fovyDegrees, int height);

// Solves on normalised image points; weights may be null. Returns the norm of
// the weighted residuals at the solution, or 0 (outputs untouched) for wrong
// shapes or an empty point set.
float EstimatePose(const Eigen::MatrixXf& objectPoints, const Eigen::MatrixXf& imagePoints,
                   const Eigen::VectorXf* weights, Eigen::Vector3f& rvecOut,
                   Eigen::Vector3f& tvecOut, bool useGuess, bool weakPerspective);

// f = (height / 2) / tan(fovy / 2), principal point at the integer centre.
Eigen::Matrix3f CameraMatrix(int width, int height, float fovyDegrees);
Eigen::Matrix3f IdentityCameraMatrix();

// Levenberg-Marquardt on x in place; the norm of the residuals at the end.
float MinimizeLoss(const LossFunc& loss, Eigen::VectorXf& x);

// M(r) and, for each non-null output, dM / dr_k (all column-major 3 x 3).
void RotationAndDerivatives(const Eigen::Vector3f& r, Eigen::Matrix3f& M, Eigen::Matrix3f* dM0,
                            Eigen::Matrix3f* dM1, Eigen::Matrix3f* dM2);
// The rotation vector of R for N = R diag(1, -1, -1).
void MirroredRotationToVector(const Eigen::Matrix3f& N, Eigen::Vector3f& rOut);
// form 0: the rotation vector with its angle wrapped into (-pi, pi];
// form 2: XYZ Euler angles of R(r) (R = Rx Ry Rz). out may alias r.
void ConvertRotationVector(const Eigen::Vector3f& r, Eigen::Vector3f& out, int form);
// Projects with K (weak perspective when |det K| <= 1e-5). Returns 1.
int ProjectPoints(const Eigen::MatrixXf& objectPoints, const Eigen::Vector3f& r,
                  const Eigen::Vector3f& t, const Eigen::Matrix3f& K,
                  Eigen::MatrixXf& imagePointsOut);

}  // namespace solve_pose
