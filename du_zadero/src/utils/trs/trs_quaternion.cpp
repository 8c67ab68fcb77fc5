// Quaternion placements.
#include <cmath>

#include "trs_math.h"

namespace dovoradad {

// q must have unit length, or the result is no rotation. For (0, 0, 0.7071, 0.7071), out[0] is 0
// and out[1] is 1: the x axis turns onto y.
void quaternion_to_rotation3x3(const float q[4], float out[9]) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  // Column-major: out[3c + r] = R(r, c).
  out[0] = 1.f - 2.f * y * y - 2.f * z * z;
  out[1] = 2.f * x * y + 2.f * w * z;
  out[2] = 2.f * x * z - 2.f * w * y;
  out[3] = 2.f * x * y - 2.f * w * z;
  out[4] = 1.f - 2.f * x * x - 2.f * z * z;
  out[5] = 2.f * y * z + 2.f * w * x;
  out[6] = 2.f * x * z + 2.f * w * y;
  out[7] = 2.f * y * z - 2.f * w * x;
  out[8] = 1.f - 2.f * x * x - 2.f * y * y;
}

void rotation_to_quaternion(const float r[9], float q[4]) {
  auto R = [&](int row, int col) { return r[3 * col + row]; };
  const float trace = R(0, 0) + R(1, 1) + R(2, 2);
  float x, y, z, w;
  // The trace is 4w² - 1, so a positive one means w is above 0.5. Otherwise the largest diagonal
  // entry picks the largest of x, y and z, at least 0.5 in size. Either way the divisor f stays at
  // 2 or more. A half-turn about z, diag(-1, -1, 1), reaches the last branch with z = 1 and w = 0.
  if (trace > 0.f) {
    w = std::sqrt(trace + 1.f) / 2.f;
    const float f = 4.f * w;
    x = (R(2, 1) - R(1, 2)) / f;
    y = (R(0, 2) - R(2, 0)) / f;
    z = (R(1, 0) - R(0, 1)) / f;
  } else if (R(0, 0) >= R(1, 1) && R(0, 0) >= R(2, 2)) {
    x = std::sqrt(1.f + R(0, 0) - R(1, 1) - R(2, 2)) / 2.f;
    const float f = 4.f * x;
    w = (R(2, 1) - R(1, 2)) / f;
    y = (R(0, 1) + R(1, 0)) / f;
    z = (R(0, 2) + R(2, 0)) / f;
  } else if (R(1, 1) >= R(2, 2)) {
    y = std::sqrt(1.f + R(1, 1) - R(0, 0) - R(2, 2)) / 2.f;
    const float f = 4.f * y;
    w = (R(0, 2) - R(2, 0)) / f;
    x = (R(0, 1) + R(1, 0)) / f;
    z = (R(1, 2) + R(2, 1)) / f;
  } else {
    z = std::sqrt(1.f + R(2, 2) - R(0, 0) - R(1, 1)) / 2.f;
    const float f = 4.f * z;
    w = (R(1, 0) - R(0, 1)) / f;
    x = (R(0, 2) + R(2, 0)) / f;
    y = (R(1, 2) + R(2, 1)) / f;
  }
  // The component taken from the root is positive, so w may be negative; q and -q are the same
  // rotation.
  q[0] = x;
  q[1] = y;
  q[2] = z;
  q[3] = w;
}

void compose_trs_quaternion(const float scale[3], const float q[4], const float translation[3],
                            float out[16]) {
  float r[9];
  quaternion_to_rotation3x3(q, r);
  for (int c = 0; c < 3; ++c) {
    for (int row = 0; row < 3; ++row) out[4 * c + row] = r[3 * c + row] * scale[c];
    out[4 * c + 3] = 0.f;
  }
  // Read after out's columns are written, so translation must not lie in out.
  out[12] = translation[0];
  out[13] = translation[1];
  out[14] = translation[2];
  out[15] = 1.f;
}

// Needs columns of nonzero length and no mirroring: the lengths carry no sign, and
// rotation_to_quaternion expects a proper rotation.
void decompose_trs_quaternion(const float m[16], float translation[3], float scale[3],
                              float q[4]) {
  translation[0] = m[12];
  translation[1] = m[13];
  translation[2] = m[14];
  float r[9];
  for (int c = 0; c < 3; ++c) {
    scale[c] = column_length(m[4 * c], m[4 * c + 1], m[4 * c + 2]);
    for (int row = 0; row < 3; ++row) r[3 * c + row] = m[4 * c + row] / scale[c];
  }
  rotation_to_quaternion(r, q);
}

}  // namespace dovoradad
