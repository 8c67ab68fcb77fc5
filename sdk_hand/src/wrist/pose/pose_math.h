// Rotation helpers of the wrist pose code. Rotations travel as rotation
// vectors (axis times angle, radians) beside 3x3 float matrices; angles and
// the response curve are evaluated in double precision.
#pragma once

#include <Eigen/Dense>

namespace vizov {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

// Rodrigues: the rotation by |r| about r / |r|; the identity for r = 0.
Eigen::Matrix3f RotationOf(const Eigen::Vector3f& r);

// The inverse map: angle acos(clamp((trace R - 1) / 2)), axis from the skew
// part; zero when the skew part is shorter than 1e-6.
Eigen::Vector3f VectorOf(const Eigen::Matrix3f& R);

// R(r) and its three partial derivatives dR/dr_x, dR/dr_y, dR/dr_z (the
// cross-product matrices of the unit axes at r = 0).
void RodriguesWithDerivatives(const Eigen::Vector3f& r, Eigen::Matrix3f* R, Eigen::Matrix3f dR[3]);

// fmod by 2 pi (the sign of the dividend).
double WrapAngle(double x);
// x moved by whole turns into [y - pi, y + pi].
double UnwrapAngle(double x, double y);

// The response curve of a change d: f(d) = (a1 d + a2 d^3) / sqrt(1 + a3 d^4),
// step(d) = min(d, f(d)) when f(d) >= 0, else max(d, f(d)).
double ResponseStep(double d, double a1, double a2, double a3);

// v / |v|, a zero vector unchanged.
template <typename V>
V Normalised(const V& v) {
  const auto n = v.norm();
  return n > 0 ? V(v / n) : v;
}

}  // namespace vizov
