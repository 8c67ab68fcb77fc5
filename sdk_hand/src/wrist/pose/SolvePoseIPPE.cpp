/*
 * Recovers the pose of a flat pattern from the first-order behaviour of a homography at the
 * pattern's centroid. Solve centres the model points, fits the homography to them, and reads from
 * it the image of the centroid and the 2 x 2 Jacobian there. Those fix the rotation up to a
 * two-fold ambiguity, so two rotations are built and a linear least-squares step finds a
 * translation for each. The centring is folded back into both results, which therefore apply to
 * the caller's own model coordinates. No state is kept between calls.
 */
#include "wrist/pose/SolvePoseIPPE.h"

#include <Eigen/Eigenvalues>
#include <algorithm>
#include <cmath>
#include <limits>

namespace vizov {
namespace ippe {

// Single-precision epsilon used on doubles: 1 + az and gamma are compared with it before they
// divide.
constexpr double kFloatEpsilon = std::numeric_limits<float>::epsilon();  // 2^-23

// Adjugate over determinant; false for a zero or non-finite determinant.
static bool Inverse2(const Eigen::Matrix2d& m, Eigen::Matrix2d* inv) {
  const double det = m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0);
  if (!(std::isfinite(det) && det != 0.0)) return false;
  *inv << m(1, 1) / det, -m(0, 1) / det, -m(1, 0) / det, m(0, 0) / det;
  return true;
}

// Rodrigues' formula written out without sine or cosine, since for a unit vector the cosine of the
// angle is az. For a = (0.6, 0, 0.8), d is 1 / 1.8 and the first row becomes (0.8, 0, -0.6), which
// takes a to x = 0.48 - 0.48 = 0.
Eigen::Matrix3d RotationTakingVectorToZ(const Eigen::Vector3d& a) {
  const Eigen::Vector3d v = a.normalized();
  const double ax = v.x(), ay = v.y(), az = v.z();
  Eigen::Matrix3d R;
  // The divisor 1 + az vanishes when a points along -z. Solve passes a vector with z = 1, so for
  // that caller the divisor lies between 1 and 2.
  if (std::fabs(1.0 + az) < kFloatEpsilon) {
    R = Eigen::Vector3d(1.0, 1.0, -1.0).asDiagonal();
    return R;
  }
  const double d = 1.0 / (1.0 + az);
  R << 1.0 - ax * ax * d, -ax * ay * d, -ax,  //
      -ax * ay * d, 1.0 - ay * ay * d, -ay,   //
      ax, ay, 1.0 - (ax * ax + ay * ay) * d;
  return R;
}

bool NormalizeIsotropic(const Eigen::MatrixXd& points, Eigen::MatrixXd* normalised,
                        Eigen::Matrix3d* normalising, Eigen::Matrix3d* denormalising) {
  const Eigen::Index n = points.rows();
  if (n < 4 || points.cols() != 2) return false;  // numPoints >= 4
  const double xm = points.col(0).mean(), ym = points.col(1).mean();
  Eigen::MatrixXd centred(2, n);
  centred.row(0) = points.col(0).transpose().array() - xm;
  centred.row(1) = points.col(1).transpose().array() - ym;
  const double kappa = centred.squaredNorm();
  // kappa is 0 when all points coincide; the negated comparison refuses NaN as well.
  if (!(kappa > 0.0) || !std::isfinite(kappa)) return false;
  // Scales the mean squared distance from the centroid to 2. Four corners at (+-3, +-3) give kappa
  // = 72 and beta = sqrt(8 / 72) = 1/3, so they land on (+-1, +-1).
  const double beta = std::sqrt(2.0 * static_cast<double>(n) / kappa);
  *normalised = beta * centred;
  *denormalising << 1.0 / beta, 0.0, xm, 0.0, 1.0 / beta, ym, 0.0, 0.0, 1.0;
  *normalising << beta, 0.0, -beta * xm, 0.0, beta, -beta * ym, 0.0, 0.0, 1.0;
  return true;
}

bool HomographyFromPlanarPoints(const Eigen::MatrixXd& model, const Eigen::MatrixXd& image,
                                Eigen::Matrix3d* H) {
  Eigen::MatrixXd A, B;
  Eigen::Matrix3d TnA, TdA, TnB, TdB;
  if (!NormalizeIsotropic(model, &A, &TnA, &TdA)) return false;
  if (!NormalizeIsotropic(image, &B, &TnB, &TdB)) return false;
  const Eigen::Index n = A.cols();
  // The loop below reads B at A's column index, so the counts must agree first.
  if (n != B.cols()) return false;  // n == DataB.cols()
  // Holds the products from the two equations of each point, such as h1 ax + h2 ay + h3 - bx (h7
  // ax + h8 ay + h9) = 0 for the x coordinate.
  Eigen::MatrixXd C(n, 4);
  for (Eigen::Index i = 0; i < n; ++i) {
    const double ax = A(0, i), ay = A(1, i), bx = B(0, i), by = B(1, i);
    C.row(i) << -bx * ax, -bx * ay, -by * ax, -by * ay;
  }
  // Both normalised sets have zero mean, so averaging the equations leaves h3 = -(mC(0) h7 + mC(1)
  // h8), and likewise for h6. Subtracting the means takes these two unknowns out of the system;
  // they are recovered after the eigenvector is known.
  const Eigen::RowVector4d mC = C.colwise().mean();
  Eigen::MatrixXd Mx(n, 3), My(n, 3);
  for (Eigen::Index i = 0; i < n; ++i) {
    Mx.row(i) << C(i, 0) - mC(0), C(i, 1) - mC(1), -B(0, i);
    My.row(i) << C(i, 2) - mC(2), C(i, 3) - mC(3), -B(1, i);
  }
  // For a given third row, the upper-left four entries follow by least squares through P.
  // Collinear model points make A A' singular, and a zero determinant ends the fit.
  Eigen::Matrix2d AAt_inv;
  if (!Inverse2(A * A.transpose(), &AAt_inv)) return false;
  const Eigen::MatrixXd P = AAt_inv * A;
  const Eigen::MatrixXd Bx = P * Mx, By = P * My;
  // D is what remains after that elimination, so the problem shrinks to the unit vector h789 that
  // minimises |D h789|.
  Eigen::MatrixXd D(2 * n, 3);
  D.topRows(n) = Mx - A.transpose() * Bx;
  D.bottomRows(n) = My - A.transpose() * By;
  const Eigen::Matrix3d DtD = D.transpose() * D;
  if (!DtD.allFinite()) return false;
  // D'D is symmetric: its eigenvalues and eigenvectors are real, and the
  // symmetric solver (far less code than the general one) returns them in
  // increasing order, so the first column belongs to the smallest. Its sign
  // is free; the division by H(2,2) below removes it.
  const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(DtD);
  if (solver.info() != Eigen::Success) return false;
  const Eigen::Vector3d h789 = solver.eigenvectors().col(0);
  const Eigen::Vector2d h12 = -Bx * h789, h45 = -By * h789;
  const double h3 = -(mC(0) * h789(0) + mC(1) * h789(1));
  const double h6 = -(mC(2) * h789(0) + mC(3) * h789(1));
  // Hn maps normalised model points to normalised image points; TnA applied first and TdB last
  // turn it into the same map between the caller's coordinates.
  Eigen::Matrix3d Hn;
  Hn << h12(0), h12(1), h3, h45(0), h45(1), h6, h789(0), h789(1), h789(2);
  *H = TdB * Hn * TnA;
  *H /= (*H)(2, 2);
  // Division by a zero H(2,2) leaves entries that are not finite, so this test reports that case
  // as a failure too.
  return H->allFinite();
}

}  // namespace ippe

namespace {

// Least-squares translation that projects the rotated canonical points onto
// the image points (normal equations of the linear system).
bool TranslationForRotation(const Eigen::Matrix3d& R, const Eigen::MatrixXd& canonical,
                            const Eigen::MatrixXd& image, Eigen::Vector3d* t) {
  const Eigen::Index count = canonical.rows();
  if (image.rows() != count) return false;  // n == objectPoints.rows()
  // With a2 = -u and b2 = -v, each point gives tx + a2 tz = bx and ty + b2 tz = by. The normal
  // matrix is [n 0 S02; 0 n S12; S02 S12 S22], inverted in closed form below. The canonical points
  // have z = 0, so the third column of R plays no part.
  double S02 = 0, S12 = 0, S22 = 0, g0 = 0, g1 = 0, g2 = 0;
  for (Eigen::Index i = 0; i < count; ++i) {
    const double x = canonical(i, 0), y = canonical(i, 1);
    const double rx = R(0, 0) * x + R(0, 1) * y, ry = R(1, 0) * x + R(1, 1) * y;
    const double rz = R(2, 0) * x + R(2, 1) * y;
    const double a2 = -image(i, 0), b2 = -image(i, 1);
    const double bx = -a2 * rz - rx, by = -b2 * rz - ry;
    S02 += a2;
    S12 += b2;
    S22 += a2 * a2 + b2 * b2;
    g0 += bx;
    g1 += by;
    g2 += a2 * bx + b2 * by;
  }
  const double n = static_cast<double>(count);
  // Equals n squared times the summed squared spread of the image points about their mean, hence 0
  // when they coincide. Two points at u = 1 and u = -1 with v = 0 give S22 = 2 and a determinant
  // of 8.
  const double denominator = n * n * S22 - n * S12 * S12 - n * S02 * S02;
  if (!(denominator != 0.0)) return false;
  const double k = 1.0 / denominator;
  t->x() = k * ((n * S22 - S12 * S12) * g0 + S02 * S12 * g1 - n * S02 * g2);
  t->y() = k * (S02 * S12 * g0 + (n * S22 - S02 * S02) * g1 - n * S12 * g2);
  t->z() = k * (-n * S02 * g0 - n * S12 * g1 + n * n * g2);
  return t->allFinite();
}

Eigen::Matrix4d Rigid(const Eigen::Matrix3d& R, const Eigen::Vector3d& t) {
  Eigen::Matrix4d M = Eigen::Matrix4d::Identity();
  M.topLeftCorner<3, 3>() = R;
  M.topRightCorner<3, 1>() = t;
  return M;
}

}  // namespace

PoseCandidates SolvePoseIPPE::Solve(const Eigen::MatrixXd& objectPoints,
                                    const Eigen::MatrixXd& imagePoints) {
  const Eigen::Index n = objectPoints.rows();
  if (objectPoints.cols() != 3 || imagePoints.cols() != 2) return {};
  // Centre the model; every point must lie on z = 0.
  for (Eigen::Index i = 0; i < n; ++i)
    if (!(std::fabs(objectPoints(i, 2)) <= 1e-3)) return {};  // abs(z) <= 1e-3
  // Tested ahead of the mean, which is undefined for zero rows.
  if (n < 4 || imagePoints.rows() != n) return {};
  const Eigen::RowVector3d mean = objectPoints.colwise().mean();
  Eigen::MatrixXd canonical(n, 2);
  canonical.col(0) = objectPoints.col(0).array() - mean(0);
  canonical.col(1) = objectPoints.col(1).array() - mean(1);
  Eigen::Matrix4d T = Eigen::Matrix4d::Identity();
  T.topRightCorner<3, 1>() = -mean.transpose();

  Eigen::Matrix3d H;
  if (!ippe::HomographyFromPlanarPoints(canonical, imagePoints, &H)) return {};
  // Jacobian of the homography at the model origin and the origin's image.
  Eigen::Matrix2d J;
  // Derivative of (H(0,0) x + H(0,1) y + H(0,2)) / (H(2,0) x + H(2,1) y + 1), and of its
  // second-row counterpart, at x = y = 0. The short form relies on H(2,2) being 1.
  J << H(0, 0) - H(2, 0) * H(0, 2), H(0, 1) - H(2, 1) * H(0, 2),  //
      H(1, 0) - H(2, 0) * H(1, 2), H(1, 1) - H(2, 1) * H(1, 2);
  const double p = H(0, 2), q = H(1, 2);

  // The two rotations.
  const Eigen::Matrix3d Rv = ippe::RotationTakingVectorToZ(Eigen::Vector3d(p, q, 1.0)).transpose();
  // Rv turns the optical axis onto the ray through the centroid's image. b projects Rv's first two
  // columns along that ray, so b_inv * J is the upper-left block of the remaining rotation times
  // the scale gamma.
  Eigen::Matrix2d b, b_inv;
  b << Rv(0, 0) - p * Rv(2, 0), Rv(0, 1) - p * Rv(2, 1),  //
      Rv(1, 0) - q * Rv(2, 0), Rv(1, 1) - q * Rv(2, 1);
  if (!ippe::Inverse2(b, &b_inv)) return {};
  const Eigen::Matrix2d G = b_inv * J;
  const double ata00 = G(0, 0) * G(0, 0) + G(0, 1) * G(0, 1);
  const double ata01 = G(0, 0) * G(1, 0) + G(0, 1) * G(1, 1);
  const double ata11 = G(1, 0) * G(1, 0) + G(1, 1) * G(1, 1);
  // The larger eigenvalue of G G', which makes gamma the largest singular value of G. For G =
  // diag(0.5, 0.25), gamma is 0.5 and the block r becomes diag(1, 0.5).
  const double gamma2 =
      0.5 * (ata00 + ata11 + std::sqrt((ata00 - ata11) * (ata00 - ata11) + 4.0 * ata01 * ata01));
  if (!(gamma2 >= 0.0)) return {};  // gamma2 >= 0
  const double gamma = std::sqrt(gamma2);
  if (!(std::fabs(gamma) >= ippe::kFloatEpsilon) || !std::isfinite(gamma)) return {};
  const double r00 = G(0, 0) / gamma, r01 = G(0, 1) / gamma;
  const double r10 = G(1, 0) / gamma, r11 = G(1, 1) / gamma;
  // Rounding can take the radicands a hair below 0 where they are 0.
  const double b0 = std::sqrt(std::max(0.0, 1.0 - r00 * r00 - r10 * r10));
  double b1 = std::sqrt(std::max(0.0, 1.0 - r01 * r01 - r11 * r11));
  // The first two columns must be orthogonal, so b0 * b1 has to equal -(r00 r01 + r10 r11); b0 is
  // taken non-negative and b1 carries the sign.
  if (-r00 * r01 - r10 * r11 < 0) b1 = -b1;
  // The third column is the cross product of the first two. Flipping b0 and b1 together keeps the
  // columns orthonormal, which gives the second solution: for the block diag(1, 0.5), b1 is 0.866
  // and the two are tilts of +60 and -60 degrees about x.
  Eigen::Matrix3d K1, K2;
  K1.col(0) << r00, r10, b0;
  K1.col(1) << r01, r11, b1;
  K1.col(2) << b1 * r10 - b0 * r11, b0 * r01 - b1 * r00, r00 * r11 - r01 * r10;
  K2.col(0) << r00, r10, -b0;
  K2.col(1) << r01, r11, -b1;
  K2.col(2) << b0 * r11 - b1 * r10, b1 * r00 - b0 * r01, r00 * r11 - r01 * r10;
  const Eigen::Matrix3d R1 = Rv * K1, R2 = Rv * K2;

  // Both candidates are returned or neither: one failed translation discards the pair.
  Eigen::Vector3d t1, t2;
  if (!TranslationForRotation(R1, canonical, imagePoints, &t1) ||
      !TranslationForRotation(R2, canonical, imagePoints, &t2))
    return {};
  PoseCandidates out{Rigid(R1, t1) * T, Rigid(R2, t2) * T};
  for (const Eigen::Matrix4d& M : out)
    if (!M.allFinite()) return {};
  return out;
}

}  // namespace vizov
