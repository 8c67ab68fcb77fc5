/*
 * Turns rotation vectors into matrices and back, and limits angles and step sizes. The functions
 * keep no state, so calls may come in any order. The derivative routine takes its matrix from the
 * same forward conversion and reuses it inside the derivative formula.
 */
#include "wrist/pose/pose_math.h"

#include <algorithm>
#include <cmath>

namespace vizov {

namespace {

Eigen::Matrix3f Skew(const Eigen::Vector3f& v) {
  Eigen::Matrix3f m;
  m << 0, -v.z(), v.y(), v.z(), 0, -v.x(), -v.y(), v.x(), 0;
  return m;
}

}  // namespace

Eigen::Matrix3f RotationOf(const Eigen::Vector3f& r) {
  const double theta = r.cast<double>().norm();
  if (theta == 0.0) return Eigen::Matrix3f::Identity();
  const Eigen::Vector3d k = r.cast<double>() / theta;
  const double c = std::cos(theta), s = std::sin(theta);
  Eigen::Matrix3d K;
  K << 0, -k.z(), k.y(), k.z(), 0, -k.x(), -k.y(), k.x(), 0;
  const Eigen::Matrix3d R = c * Eigen::Matrix3d::Identity() + (1.0 - c) * (k * k.transpose()) + s * K;
  return R.cast<float>();
}

Eigen::Vector3f VectorOf(const Eigen::Matrix3f& R) {
  // Float rounding in the trace can push this just past 1 or -1, where acos would return NaN.
  const double cosine = std::clamp((static_cast<double>(R.trace()) - 1.0) / 2.0, -1.0, 1.0);
  const double angle = std::acos(cosine);
  const Eigen::Vector3f a((R(2, 1) - R(1, 2)) / 2, (R(0, 2) - R(2, 0)) / 2, (R(1, 0) - R(0, 1)) / 2);
  const float len = a.norm();
  // The negated comparison also sends a NaN length to the zero vector.
  if (!(len >= 1e-6f)) return Eigen::Vector3f::Zero();
  return (angle * (a.cast<double>() / len)).cast<float>();
}

void RodriguesWithDerivatives(const Eigen::Vector3f& r, Eigen::Matrix3f* R, Eigen::Matrix3f dR[3]) {
  *R = RotationOf(r);
  const float theta2 = r.squaredNorm();
  for (int i = 0; i < 3; ++i) {
    const Eigen::Vector3f e = Eigen::Vector3f::Unit(i);
    // The general formula divides by theta2, so tiny vectors use an expansion instead.
    if (theta2 < 1e-12f) {
      // First order about 0: [e]x + ([e]x [r]x + [r]x [e]x) / 2.
      dR[i] = Skew(e) + 0.5f * (Skew(e) * Skew(r) + Skew(r) * Skew(e));
    } else {
      // (r_i [r]x + [r x (I - R) e_i]x) R / |r|^2.
      const Eigen::Vector3f w = r.cross((Eigen::Matrix3f::Identity() - *R) * e);
      dR[i] = (r(i) * Skew(r) + Skew(w)) * *R / theta2;
    }
  }
}

double WrapAngle(double x) { return std::fmod(x, kTwoPi); }

double UnwrapAngle(double x, double y) {
  // A non-finite input returns x as it came. Otherwise x = 7, y = 0 rounds to one turn and gives
  // about 0.717.
  if (!std::isfinite(x) || !std::isfinite(y)) return x;
  // Whole turns at once, then the last correction by comparison.
  x -= kTwoPi * std::round((x - y) / kTwoPi);
  while (x < y - kPi) x += kTwoPi;
  while (x > y + kPi) x -= kTwoPi;
  return x;
}

double ResponseStep(double d, double a1, double a2, double a3) {
  const double d3 = d * d * d;
  const double f = (a1 * d + a2 * d3) / std::sqrt(1.0 + a3 * d3 * d);
  // Caps the response at d itself: a1 = 2, a2 = a3 = 0 and d = 3 give f = 6, but the step is 3.
  return f >= 0 ? std::min(d, f) : std::max(d, f);
}

}  // namespace vizov
