/*
 * Finds the rotation and translation that project 3-D points onto given 2-D points, by weighted
 * least squares. EstimatePoseInImage checks its input and takes pixels to camera coordinates,
 * EstimatePose picks the start, and MinimizeLoss runs Levenberg-Marquardt over a PnPLoss on six
 * numbers: rotation vector, then translation. The loss, the starts and ProjectPoints all use the
 * mirrored matrix M = R diag(1, -1, -1) from RotationAndDerivatives, and MirroredRotationToVector
 * is its inverse, so a change of that convention must reach them all.
 */
#include "head_pose/pnp_solver.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <memory>
#include <unsupported/Eigen/NonLinearOptimization>
#include <unsupported/Eigen/NumericalDiff>

#include "dz/eigen_svd.h"
#include "utils/log.h"

namespace solve_pose {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// The matrix form of the cross product: Skew(v) * w equals v x w.
Eigen::Matrix3f Skew(const Eigen::Vector3f& v) {
  Eigen::Matrix3f s;
  s << 0.0f, -v.z(), v.y(), v.z(), 0.0f, -v.x(), -v.y(), v.x(), 0.0f;
  return s;
}

// Coefficients of R = I + a K + b K^2 (K = [r]x) and of their derivatives
// da/dr_i = c r_i, db/dr_i = d r_i. Taylor series near 0, where the closed
// forms cancel catastrophically; evaluated in double, so the Jacobian stays
// exact for the small rotations of frontal faces.
struct RodriguesCoefficients {
  // At r = 0 they are 1, 1/2, -1/3 and -1/12.
  float a, b, c, d;
};

RodriguesCoefficients Coefficients(const Eigen::Vector3f& r) {
  const double t2 = static_cast<double>(r.x()) * r.x() + static_cast<double>(r.y()) * r.y() +
                    static_cast<double>(r.z()) * r.z();
  double a, b, c, d;
  // An angle below 0.01 radians. The first term left out of a is t^6 / 5040, at most about 2e-16
  // here, so the two branches meet without a visible step.
  if (t2 < 1e-4) {
    a = 1.0 - t2 / 6.0 + t2 * t2 / 120.0;
    b = 0.5 - t2 / 24.0 + t2 * t2 / 720.0;
    c = -1.0 / 3.0 + t2 / 30.0 - t2 * t2 / 840.0;
    d = -1.0 / 12.0 + t2 / 180.0 - t2 * t2 / 6720.0;
  } else {
    const double t = std::sqrt(t2), s = std::sin(t), co = std::cos(t);
    a = s / t;
    b = (1.0 - co) / t2;
    // a and b depend on r only through its length t, and dt/dr_i = r_i / t. That is where the
    // extra division by t in c and d comes from.
    c = (t * co - s) / (t2 * t);
    d = (t * s - 2.0 * (1.0 - co)) / (t2 * t2);
  }
  return {static_cast<float>(a), static_cast<float>(b), static_cast<float>(c),
          static_cast<float>(d)};
}

// R diag(1, -1, -1): the model's y and z are flipped before the rotation applies. Two flips keep
// the determinant at +1, so the result is still a rotation, and r = 0 gives diag(1, -1, -1).
Eigen::Matrix3f Mirror(const Eigen::Matrix3f& R) {
  Eigen::Matrix3f M = R;
  M.col(1) = -M.col(1);
  M.col(2) = -M.col(2);
  return M;
}

// The rotation without the mirror, as the Euler angles need it.
Eigen::Matrix3f RotationMatrix(const Eigen::Vector3f& r) {
  const RodriguesCoefficients k = Coefficients(r);
  const Eigen::Matrix3f K = Skew(r);
  return Eigen::Matrix3f::Identity() + k.a * K + k.b * (K * K);
}

float Clamp1(float v) { return std::min(1.0f, std::max(-1.0f, v)); }

// Affine camera starts: rotation from the scaled first two rows, depth from
// their mean scale; onAxis puts the object on the optical axis, through the
// reference point's image point instead. Ignores the weights.
void InitialEstimates(const Eigen::MatrixXf& obj, const Eigen::MatrixXf& img, bool weakPerspective,
                      Eigen::VectorXf& onAxis, Eigen::VectorXf& throughReference) {
  const Eigen::Index n = obj.cols();
  // The reference is the point whose depth is nearest to the mean, where an affine camera with one
  // common depth errs least.
  const float meanZ = obj.row(2).mean();
  Eigen::Index ref = 0;
  float best = std::fabs(obj(2, 0) - meanZ);
  for (Eigen::Index i = 1; i < n; ++i) {
    const float dist = std::fabs(obj(2, i) - meanZ);
    if (dist < best) {
      best = dist;
      ref = i;
    }
  }
  // Differences to the reference remove the translation and leave the linear system D3 * A = D2,
  // one row for each other point.
  Eigen::MatrixXf D3(n - 1, 3), D2(n - 1, 2);
  for (Eigen::Index i = 0, row = 0; i < n; ++i) {
    if (i == ref) continue;
    D3.row(row) = (obj.col(i) - obj.col(ref)).transpose();
    D2.row(row) = (img.col(i) - img.col(ref)).transpose();
    ++row;
  }
  Eigen::Matrix<float, 3, 2> A = Eigen::Matrix<float, 3, 2>::Zero();
  if (n > 1) {
    Eigen::JacobiSVD<Eigen::MatrixXf> svd(D3, Eigen::ComputeThinU | Eigen::ComputeThinV);
    Eigen::VectorXf inv = svd.singularValues();
    // Singular values below 1e-5 are left as they are instead of inverted. Flat or collinear
    // points then add almost nothing in the missing direction, where 1 / 1e-6 would blow it up a
    // million times.
    for (Eigen::Index i = 0; i < inv.size(); ++i)
      if (std::fabs(inv[i]) >= 1e-5f) inv[i] = static_cast<float>(1.0 / static_cast<double>(inv[i]));
    // The pseudo-inverse of D3 times D2, the least-squares answer. The columns of A are the first
    // two rows of the mirrored rotation, each times the image scale.
    A = svd.matrixV() * inv.asDiagonal() * svd.matrixU().transpose() * D2;
  }
  Eigen::Vector3f c0 = A.col(0);
  // The floor avoids a division by zero when the image points coincide or there is a single point,
  // for which A stays zero.
  const float l0 = std::max(c0.norm(), 1e-5f);
  c0 /= l0;
  Eigen::Vector3f c1 = A.col(1);
  // Takes out the part along c0, so the second row is perpendicular to the first; the cross
  // product then completes a right-handed set.
  c1 -= c0.dot(c1) * c0;
  float l1 = c1.norm();
  if (l1 <= 1e-5f) l1 = 1e-5f;
  c1 /= l1;
  const Eigen::Vector3f c2 = c0.cross(c1);
  Eigen::Matrix3f M;
  M.row(0) = c0.transpose();
  M.row(1) = c1.transpose();
  M.row(2) = c2.transpose();
  Eigen::Vector3f r;
  MirroredRotationToVector(M, r);
  // The scale is 1 / depth, so this inverts the mean of both: 0.5 and 0.3 give 2 / 0.8 = 2.5.
  const float depth = 2.0f / (l0 + l1);
  onAxis << r.x(), r.y(), r.z(), 0.0f, 0.0f, depth;
  // The affine camera sees the reference point at that depth: this start
  // puts it there, on its image point (under weak perspective every point
  // has the translation's depth), in the rotation the loss will use (M is no
  // rotation when the points leave the affine fit short of rank).
  Eigen::Matrix3f start;
  RotationAndDerivatives(r, start, nullptr, nullptr, nullptr);
  const Eigen::Vector3f reference = start * obj.col(ref);
  throughReference << r.x(), r.y(), r.z(), img(0, ref) * depth - reference.x(),
      img(1, ref) * depth - reference.y(), weakPerspective ? depth : depth - reference.z();
}

}  // namespace

// Only pointers are kept, so the matrices must outlive the loss. weights may be null, which means
// a weight of 1 for each point. The count is the smallest of the sizes, so no index runs past a
// shorter input.
PnPLoss::PnPLoss(const Eigen::MatrixXf* objectPoints, const Eigen::MatrixXf* imagePoints,
                 const Eigen::VectorXf* weights, bool weakPerspective, bool numericJacobian)
    : objectPoints_(objectPoints),
      imagePoints_(imagePoints),
      weights_(weights),
      weakPerspective_(weakPerspective),
      numericJacobian_(numericJacobian) {
  Eigen::Index n = std::min(objectPoints->cols(), imagePoints->cols());
  if (weights) n = std::min(n, weights->size());
  pointCount_ = static_cast<int>(n);
}

// Writes two residuals for each point, projection minus observation, times the weight. x is
// rotation (0-2) then translation (3-5). df must keep the same row order, depth rule and
// weighting, or the minimiser is given slopes of another function.
int PnPLoss::operator()(const Eigen::VectorXf& x, Eigen::VectorXf& fvec) const {
  if (x.size() != inputs()) return 1;
  if (fvec.size() != values()) fvec.resize(values());
  Eigen::Matrix3f M;
  RotationAndDerivatives(x.head<3>(), M, nullptr, nullptr, nullptr);
  const Eigen::Vector3f t = x.tail<3>();
  const Eigen::MatrixXf& X = *objectPoints_;
  const Eigen::MatrixXf& uv = *imagePoints_;
  for (int j = 0; j < pointCount_; ++j) {
    const Eigen::Vector3f P = M * X.col(j).head<3>();
    // Weak perspective gives every point the depth of the translation; full perspective adds the
    // point's own.
    const float depth = weakPerspective_ ? t.z() : P.z() + t.z();
    float ex = (P.x() + t.x()) / depth - uv(0, j);
    float ey = (P.y() + t.y()) / depth - uv(1, j);
    if (weights_) {
      ex *= (*weights_)[j];
      ey *= (*weights_)[j];
    }
    fvec[2 * j] = ex;
    fvec[2 * j + 1] = ey;
  }
  return 0;
}

int PnPLoss::df(const Eigen::VectorXf& x, Eigen::MatrixXf& fjac) const {
  if (x.size() != inputs()) return 1;
  if (fjac.rows() != values() || fjac.cols() != inputs()) fjac.resize(values(), inputs());
  if (numericJacobian_) {
    // The twin has the numeric flag off; NumericalDiff estimates the Jacobian from its residuals
    // by finite differences.
    PnPLoss analytic(objectPoints_, imagePoints_, weights_, weakPerspective_, false);
    Eigen::NumericalDiff<PnPLoss> numeric(analytic);
    numeric.df(x, fjac);
    return 0;
  }
  Eigen::Matrix3f M, dM[3];
  RotationAndDerivatives(x.head<3>(), M, &dM[0], &dM[1], &dM[2]);
  const Eigen::Vector3f t = x.tail<3>();
  const Eigen::MatrixXf& X = *objectPoints_;
  for (int j = 0; j < pointCount_; ++j) {
    const Eigen::Vector3f Xj = X.col(j).head<3>();
    const Eigen::Vector3f P = M * Xj;
    const float w = weights_ ? (*weights_)[j] : 1.0f;
    const float Xp = t.x() + P.x(), Yp = t.y() + P.y();
    for (int k = 0; k < 3; ++k) {
      // Change of the rotated point with r_k. The full-perspective case is the quotient rule on Xp
      // / Z, as the rotation moves the depth too; in the weak case the depth is t.z alone and that
      // term drops out.
      const Eigen::Vector3f D = dM[k] * Xj;
      if (weakPerspective_) {
        fjac(2 * j, k) = D.x() / t.z();
        fjac(2 * j + 1, k) = D.y() / t.z();
      } else {
        const float Z = t.z() + P.z();
        fjac(2 * j, k) = (D.x() - Xp * D.z() / Z) / Z;
        fjac(2 * j + 1, k) = (D.y() - Yp * D.z() / Z) / Z;
      }
    }
    const float Z = weakPerspective_ ? t.z() : t.z() + P.z();
    fjac(2 * j, 3) = 1.0f / Z;
    fjac(2 * j + 1, 3) = 0.0f;
    fjac(2 * j, 4) = 0.0f;
    fjac(2 * j + 1, 4) = 1.0f / Z;
    // The columns for t.z: a larger depth pulls the projection toward the centre. Xp = 0.2 at Z =
    // 2 gives -0.2 / 4 = -0.05.
    fjac(2 * j, 5) = -Xp / (Z * Z);
    fjac(2 * j + 1, 5) = -Yp / (Z * Z);
    if (weights_) {
      fjac.row(2 * j) *= w;
      fjac.row(2 * j + 1) *= w;
    }
  }
  return 0;
}

// The field of view is vertical, in degrees, and gives one focal length in pixels for both axes. A
// 1280 x 720 frame at 90 degrees has f = 360 / tan(45) = 360 and the centre (640, 360). The halves
// are integer divisions, so a height of 721 also gives 360.
Eigen::Matrix3f CameraMatrix(int width, int height, float fovyDegrees) {
  const double angle = static_cast<double>(fovyDegrees) * 3.14159265358979323846 / 180.0 * 0.5;
  const float f = (static_cast<float>(height) * 0.5f) / std::tan(static_cast<float>(angle));
  Eigen::Matrix3f K = Eigen::Matrix3f::Identity();
  K(0, 0) = f;
  K(1, 1) = f;
  K(0, 2) = static_cast<float>(width / 2);
  K(1, 2) = static_cast<float>(height / 2);
  return K;
}

Eigen::Matrix3f IdentityCameraMatrix() { return Eigen::Matrix3f::Identity(); }

// Improves x in place and returns the length of the weighted residual vector at the final x, which
// lets EstimatePose compare two runs.
float MinimizeLoss(const LossFunc& loss, Eigen::VectorXf& x) {
  Eigen::LevenbergMarquardt<const LossFunc, float> lm(loss);
  lm.parameters.factor = 100.0f;
  // Limits the evaluations of the loss, so the loop below ends even when no tolerance is met.
  lm.parameters.maxfev = 100;
  lm.parameters.ftol = 0.00034526698f;
  lm.parameters.xtol = 1e-5f;
  lm.parameters.gtol = 0.0f;
  lm.parameters.epsfcn = 0.0f;
  auto status = lm.minimizeInit(x);
  // Eigen refuses a problem with fewer residuals than unknowns. Each point gives two, so with one
  // or two points x stays at its start.
  if (status != Eigen::LevenbergMarquardtSpace::ImproperInputParameters) {
    do {
      status = lm.minimizeOneStep(x);
    } while (status == Eigen::LevenbergMarquardtSpace::Running);
  }
  Eigen::VectorXf fvec(loss.values());
  loss(x, fvec);
  return fvec.norm();
}

// Takes points already in camera coordinates, not pixels. On success both vectors are overwritten,
// and useGuess decides whether their old values serve as the start. The return is the residual of
// the fit; refused input also returns 0, with the vectors left alone.
float EstimatePose(const Eigen::MatrixXf& objectPoints, const Eigen::MatrixXf& imagePoints,
                   const Eigen::VectorXf* weights, Eigen::Vector3f& rvecOut,
                   Eigen::Vector3f& tvecOut, bool useGuess, bool weakPerspective) {
  if (objectPoints.rows() != 3 || imagePoints.rows() != 2 ||
      objectPoints.cols() != imagePoints.cols() || objectPoints.cols() == 0)
    return 0.0f;
  // The start's SVD and the minimiser give arbitrary numbers for points that
  // are not finite: no pose, and the caller's vectors stay as they were.
  if (!objectPoints.allFinite() || !imagePoints.allFinite() || (weights && !weights->allFinite()))
    return 0.0f;
  const auto loss =
      std::make_unique<PnPLoss>(&objectPoints, &imagePoints, weights, weakPerspective, false);
  Eigen::VectorXf x(6);
  float norm;
  if (useGuess) {
    // The floor keeps the starting depth above zero, since the loss divides by it.
    x << rvecOut.x(), rvecOut.y(), rvecOut.z(), tvecOut.x(), tvecOut.y(),
        std::max(tvecOut.z(), 1e-5f);
    norm = MinimizeLoss(*loss, x);
  } else {
    // Neither start suits every face: from the optical axis the minimiser
    // settles on a face turned away or behind the camera when the face is
    // close enough to fill the frame; through the reference point it can
    // miss a face seen far off the axis. The better fit of the two wins.
    Eigen::VectorXf other(6);
    InitialEstimates(objectPoints, imagePoints, weakPerspective, x, other);
    norm = MinimizeLoss(*loss, x);
    const float otherNorm = MinimizeLoss(*loss, other);
    // A comparison with NaN is false, so the second test is what lets a finite fit replace a first
    // run that broke down.
    if (otherNorm < norm || (!std::isfinite(norm) && std::isfinite(otherNorm))) {
      x = other;
      norm = otherNorm;
    }
  }
  Eigen::Vector3f r = x.head<3>();
  // Brings the angle into the range from -pi to pi without changing the rotation, as the minimiser
  // may add full turns.
  ConvertRotationVector(r, r, 0);
  rvecOut = r;
  tvecOut = x.tail<3>();
  return norm;
}

bool EstimatePoseInImage(const Eigen::MatrixXf& imagePoints, Eigen::Vector3f& rvecOut,
                         Eigen::Vector3f& tvecOut, const Eigen::MatrixXf& objectPoints,
                         const Eigen::VectorXf& weights, bool useGuess, int width,
                         float fovyDegrees, int height) {
  if (imagePoints.rows() != 2 || objectPoints.rows() != 3 ||
      imagePoints.cols() != objectPoints.cols() || weights.size() != imagePoints.cols()) {
    DZ_LOGE("invalid parameters, image point dim: [%ld, %ld], obj point dim: [%ld, %ld], "
            "weight dim: %ld",
            static_cast<long>(imagePoints.rows()), static_cast<long>(imagePoints.cols()),
            static_cast<long>(objectPoints.rows()), static_cast<long>(objectPoints.cols()),
            static_cast<long>(weights.size()));
    return false;
  }
  // A size of 0 or less has no camera and no aspect, nor has a field of view that is not a
  // number (its camera solves every point to 0): nothing to solve in.
  if (width <= 0 || height <= 0 || imagePoints.cols() == 0 || !std::isfinite(fovyDegrees)) {
    DZ_LOGE("invalid image size, field of view or point count for pose, width: %d, height: %d, "
            "fovy: %f, points: %ld",
            width, height, static_cast<double>(fovyDegrees), static_cast<long>(imagePoints.cols()));
    return false;
  }
  Eigen::MatrixXf prepared = imagePoints;
  // A field of view of 0 means no camera: this test and the weak-perspective argument passed below
  // must agree.
  if (fovyDegrees != 0.0f) {
    const Eigen::Matrix3f K = CameraMatrix(width, height, fovyDegrees);
    Eigen::MatrixXf homogeneous(3, imagePoints.cols());
    homogeneous.topRows<2>() = imagePoints;
    homogeneous.row(2).setOnes();
    // Multiplies by the inverse of K. With 1280 x 720 at 90 degrees, pixel (1000, 180) becomes
    // ((1000 - 640) / 360, (180 - 360) / 360) = (1, -0.5). The last row of K is (0, 0, 1), so the
    // third row of p stays 1 and needs no division.
    const Eigen::MatrixXf p = K.fullPivLu().solve(homogeneous);
    prepared = p.topRows<2>();
  } else {
    // Only x is scaled, by 1280 / 720 = 1.78 for such a frame; the origin stays where it was.
    prepared.row(0) *= static_cast<float>(width) / static_cast<float>(height);
  }
  EstimatePose(objectPoints, prepared, &weights, rvecOut, tvecOut, useGuess, fovyDegrees == 0.0f);
  return true;
}

// Fills M, and the derivative by each component of r whose pointer is not null; callers that need
// only the rotation pass three nulls.
void RotationAndDerivatives(const Eigen::Vector3f& r, Eigen::Matrix3f& M, Eigen::Matrix3f* dM0,
                            Eigen::Matrix3f* dM1, Eigen::Matrix3f* dM2) {
  const RodriguesCoefficients k = Coefficients(r);
  const Eigen::Matrix3f K = Skew(r), K2 = K * K;
  M = Mirror(Eigen::Matrix3f::Identity() + k.a * K + k.b * K2);
  Eigen::Matrix3f* outs[3] = {dM0, dM1, dM2};
  for (int i = 0; i < 3; ++i) {
    if (!outs[i]) continue;
    const Eigen::Matrix3f E = Skew(Eigen::Vector3f::Unit(i));
    // The product rule on I + a K + b K^2. E and K do not commute, so the derivative of K^2 is E K
    // + K E and not 2 K E. The mirror is a fixed linear step, so it applies to the derivative
    // unchanged.
    const Eigen::Matrix3f dR =
        (k.c * r[i]) * K + k.a * E + (k.d * r[i]) * K2 + k.b * (E * K + K * E);
    *outs[i] = Mirror(dR);
  }
}

// Undoes the mirror while reading the entries: the trace of R is N(0,0) - N(1,1) - N(2,2), and the
// cosine is (trace - 1) / 2. v is the axis times the sine of the angle, so it is rescaled to the
// length theta.
void MirroredRotationToVector(const Eigen::Matrix3f& N, Eigen::Vector3f& rOut) {
  // Rounding can push the cosine just outside [-1, 1], where acos is NaN.
  const float theta = std::acos(Clamp1((N(0, 0) - N(1, 1) - N(2, 2) - 1.0f) * 0.5f));
  const Eigen::Vector3f v((N(1, 2) - N(2, 1)) / 2.0f, (-N(0, 2) - N(2, 0)) / 2.0f,
                          (N(1, 0) + N(0, 1)) / 2.0f);
  const float len = v.norm();
  if (len != 0.0f) {
    rOut = v * theta / len;
    return;
  }
  // v vanishes at no turn and at a half turn, so the diagonal decides. A half turn about x gives
  // (1, 1, 1), about y (-1, -1, 1), about z (-1, 1, -1). No turn gives (1, -1, -1), for which the
  // zero vector stands.
  rOut.setZero();
  const Eigen::Vector3f diag(N(0, 0), N(1, 1), N(2, 2));
  auto dist = [&](float x, float y, float z) {
    return std::fabs(diag.x() - x) + std::fabs(diag.y() - y) + std::fabs(diag.z() - z);
  };
  const float a = dist(1, 1, 1), b = dist(1, -1, -1), c = dist(-1, -1, 1), d = dist(-1, 1, -1);
  constexpr float kPi = 3.1415927f;
  if (a <= b && a <= c && a <= d)
    rOut.x() = kPi;
  else if (c <= a && c <= b && c <= d)
    rOut.y() = kPi;
  else if (d <= a && d <= b && d <= c)
    rOut.z() = kPi;
}

// Form 2 gives the angles x, y, z of R = Rx Ry Rz, taken without the mirror. Any other form
// returns the same rotation with its angle wrapped to at most half a turn. In that case out may be
// the same vector as r.
void ConvertRotationVector(const Eigen::Vector3f& r, Eigen::Vector3f& out, int form) {
  if (form == 2) {
    const Eigen::Matrix3f R = RotationMatrix(r);
    // At a y of plus or minus 90 degrees, x and z turn about the same line and only their sum or
    // difference is defined. z is set to 0 and x takes the whole turn.
    constexpr float kHalfPi = 1.5707964f;
    if (R(0, 2) == 1.0f)
      out = Eigen::Vector3f(std::atan2(R(1, 0), R(1, 1)), kHalfPi, 0.0f);
    else if (R(0, 2) == -1.0f)
      out = Eigen::Vector3f(std::atan2(-R(1, 0), R(1, 1)), -kHalfPi, 0.0f);
    else
      out = Eigen::Vector3f(std::atan2(-R(1, 2), R(2, 2)), std::asin(R(0, 2)),
                            std::atan2(-R(0, 1), R(0, 0)));
    return;
  }
  const float theta = r.norm();
  if (theta == 0.0f) {
    out.setZero();
    return;
  }
  // A length of 7 becomes 0.717. A length of 4 is above pi and becomes 4 - 6.283 = -2.283, which
  // reverses the vector: the same turn taken the shorter way round.
  double wrapped = theta - kTwoPi * std::floor(theta / kTwoPi);
  if (wrapped > kTwoPi / 2.0) wrapped -= kTwoPi;
  out = r * static_cast<float>(wrapped) / theta;
}

// The forward direction of the solver, with the same mirrored rotation and depth rules as the
// loss, so a solved pose lands on its image points.
int ProjectPoints(const Eigen::MatrixXf& objectPoints, const Eigen::Vector3f& r,
                  const Eigen::Vector3f& t, const Eigen::Matrix3f& K,
                  Eigen::MatrixXf& imagePointsOut) {
  Eigen::Matrix3f M;
  RotationAndDerivatives(r, M, nullptr, nullptr, nullptr);
  const Eigen::Index n = objectPoints.cols();
  imagePointsOut.resize(2, n);
  // A K without an inverse, such as a zero matrix, selects weak perspective. K is then not
  // applied, and the results are plain x / depth and y / depth.
  const bool weak = std::fabs(K.determinant()) <= 1e-5f;
  for (Eigen::Index j = 0; j < n; ++j) {
    const Eigen::Vector3f P = M * objectPoints.col(j).head<3>();
    if (weak) {
      imagePointsOut(0, j) = (P.x() + t.x()) / t.z();
      imagePointsOut(1, j) = (P.y() + t.y()) / t.z();
    } else {
      const Eigen::Vector3f p((P.x() + t.x()) / (P.z() + t.z()), (P.y() + t.y()) / (P.z() + t.z()),
                              1.0f);
      // With f = 360 and the centre (640, 360), a point at (0.2, -0.1, 2) has p = (0.1, -0.05, 1)
      // and lands on pixel (676, 342).
      const Eigen::Vector3f q = K * p;
      imagePointsOut(0, j) = q.x() / q.z();
      imagePointsOut(1, j) = q.y() / q.z();
    }
  }
  return 1;
}

}  // namespace solve_pose
