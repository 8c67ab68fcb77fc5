// Euler-angle placements: the rotation-scale block and its decomposition.
#include <cmath>

#include <Eigen/Geometry>

#include "trs_math.h"

namespace dovoradad {

namespace {

// A unit quaternion holds half the angle: 90 degrees about axis 0 gives x = w = 0.7071.
Eigen::Quaternionf AxisQuaternion(float degrees, int axis) {
  const float half = degrees * kDegToRad * 0.5f;
  Eigen::Quaternionf q(std::cos(half), 0.f, 0.f, 0.f);
  q.coeffs()[axis] = std::sin(half);  // coeffs() is (x, y, z, w)
  return q;
}

}  // namespace

void trs_rotation_scale_matrix(const float* scale, const float euler[3], float out[9]) {
  const Eigen::Quaternionf q =
      AxisQuaternion(euler[0], 0) * AxisQuaternion(euler[1], 1) * AxisQuaternion(euler[2], 2);
  const float xyzw[4] = {q.x(), q.y(), q.z(), q.w()};
  quaternion_to_rotation3x3(xyzw, out);
  if (scale == nullptr) return;
  // Scaling whole columns applies the scale before the rotation and makes each column's length its
  // scale, which decompose_trs reads back.
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) out[3 * c + r] *= scale[c];
}

void euler_to_rotation3x3(const float euler[3], float out[9]) {
  trs_rotation_scale_matrix(nullptr, euler, out);
}

// The columns must have nonzero length, since R divides by it. The outputs must not overlap m,
// which is read after they are first written.
void decompose_trs(const float m[16], float scale[3], float euler[3], float translation[3]) {
  translation[0] = m[12];
  translation[1] = m[13];
  translation[2] = m[14];
  for (int c = 0; c < 3; ++c) scale[c] = column_length(m[4 * c], m[4 * c + 1], m[4 * c + 2]);
  // R(r, c) of the columns divided by their scales.
  auto R = [&](int r, int c) { return m[4 * c + r] / scale[c]; };

  float alpha = std::atan2(R(1, 2), R(2, 2));
  const float q = std::sqrt(R(0, 0) * R(0, 0) + R(0, 1) * R(0, 1));
  // alpha, beta and gamma are the negated angles. A positive alpha means x below 0, so the
  // equivalent solution with a negative cos(y) is taken: (-30, 0, 0) comes back as x = 150 with
  // half-turns about y and z. This must precede the shift of alpha, whose sign it tests.
  const float beta = std::atan2(-R(0, 2), alpha <= 0.f ? q : -q);
  if (alpha > 0.f) alpha = alpha - kPi;
  const float sa = std::sin(alpha), ca = std::cos(alpha);
  // Undoing the x turn leaves sin(z) and cos(z) alone, so this holds even where cos(y) is 0.
  const float gamma = std::atan2(R(2, 0) * sa - R(1, 0) * ca, R(1, 1) * ca - R(2, 1) * sa);
  euler[0] = alpha * -kRadToDeg;
  euler[1] = beta * -kRadToDeg;
  euler[2] = gamma * -kRadToDeg;
}

Eigen::Matrix4f compose_trs_eigen(const gx_trs_t& trs) {
  float block[9];
  trs_rotation_scale_matrix(trs.scale, trs.rotation, block);
  Eigen::Matrix4f out = Eigen::Matrix4f::Identity();
  out.topLeftCorner<3, 3>() = Eigen::Map<const Eigen::Matrix3f>(block);
  out.topRightCorner<3, 1>() = Eigen::Map<const Eigen::Vector3f>(trs.translation);
  return out;
}

}  // namespace dovoradad
