#pragma once

// The shortest rotation taking one direction to another, for the pose and
// mesh code that turns a model axis onto a measured one.
//
// Eigen's Quaternion::FromTwoVectors computes the same quaternion, but it
// handles nearly opposite directions with a singular value decomposition of
// a 2x3 matrix, whose template code was a tenth of the compile time of each
// source that used it. Here the axis of such a half turn is the normalised
// cross product (it is exact while the directions are not quite opposite, so
// the rotation still lands on the target), and any unit vector square to the
// first direction once they are exactly opposite. Elsewhere the arithmetic is
// Eigen's, step for step, so the results are the same to the bit.
#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>

namespace dz {

template <typename Scalar>
Eigen::Quaternion<Scalar> RotationBetween(const Eigen::Matrix<Scalar, 3, 1>& a,
                                          const Eigen::Matrix<Scalar, 3, 1>& b) {
  using Vector3 = Eigen::Matrix<Scalar, 3, 1>;
  const Vector3 v0 = a.normalized();
  const Vector3 v1 = b.normalized();
  Scalar c = v1.dot(v0);
  Eigen::Quaternion<Scalar> q;
  if (c < Scalar(-1) + Eigen::NumTraits<Scalar>::dummy_precision()) {
    c = std::max(c, Scalar(-1));
    const Vector3 cross = v0.cross(v1);
    const Scalar length = cross.norm();
    const Vector3 axis = length > Scalar(0) ? Vector3(cross / length) : v0.unitOrthogonal();
    const Scalar w2 = (Scalar(1) + c) * Scalar(0.5);
    q.w() = std::sqrt(w2);
    q.vec() = axis * std::sqrt(Scalar(1) - w2);
    return q;
  }
  const Vector3 axis = v0.cross(v1);
  const Scalar s = std::sqrt((Scalar(1) + c) * Scalar(2));
  const Scalar invs = Scalar(1) / s;
  q.vec() = axis * invs;
  q.w() = s * Scalar(0.5);
  return q;
}

}  // namespace dz
