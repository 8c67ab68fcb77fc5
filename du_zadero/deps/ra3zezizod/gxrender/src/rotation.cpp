/*
 * Builds and applies rotations: matrix to quaternion, quaternion on a vector, the turn between two
 * directions, and Euler angles to a matrix.
 */
#include "gxrender/rotation.h"

#include <cmath>

namespace gxrender {

namespace {
constexpr double kPi = 3.141592653589793;
}

// Uses only the upper-left 3x3 part, so translation is ignored; scale is not removed and would
// distort the result.
Quat QuatFromMatrix(const Mat4& m) {
  Mat3 r;
  for (int c = 0; c < 3; ++c) {
    for (int row = 0; row < 3; ++row) r(row, c) = m(row, c);
  }
  return Quat::FromRotationMatrix(r);
}

Vec3 RotateVectorByQuat(const Quat& q, const Vec3& v) {
  // The input's length is discarded: the identity quaternion turns (0, 0, 2) into (0, 0, 1).
  const Vec3 n = v.Normalized();
  // p = q·(0, n): Hamilton product.
  const float pw = -q.x * n.x - q.y * n.y - q.z * n.z;
  const float px = q.w * n.x + q.y * n.z - q.z * n.y;
  const float py = q.w * n.y + q.z * n.x - q.x * n.z;
  const float pz = q.w * n.z + q.x * n.y - q.y * n.x;
  // p·q*, vector part only.
  return {-pw * q.x + px * q.w - py * q.z + pz * q.y,  //
          -pw * q.y + py * q.w - pz * q.x + px * q.z,  //
          -pw * q.z + pz * q.w - px * q.y + py * q.x};
}

// Both vectors must have unit length, since their dot product is used as the cosine.
Mat3 RotationBetween(const Vec3& from, const Vec3& to) {
  Mat3 out;
  const float e = Vec3::Dot(from, to);
  const float f[3] = {from.x, from.y, from.z};
  const float t[3] = {to.x, to.y, to.z};
  // For opposite vectors 1 + e reaches zero and the general formula breaks down, so nearly
  // parallel or opposite pairs use two reflections.
  if (std::fabs(e) > 0.99999f) {
    const float ax = std::fabs(from.x), ay = std::fabs(from.y), az = std::fabs(from.z);
    float p[3] = {0, 0, 0};
    // Picks the axis least aligned with from, which keeps u and v away from zero length for the
    // divisions below.
    if (ax < ay && ax < az) {
      p[0] = 1.0f;
    } else if (ax >= ay && ay < az) {
      p[1] = 1.0f;
    } else {
      p[2] = 1.0f;
    }
    float u[3], v[3];
    for (int i = 0; i < 3; ++i) {
      u[i] = p[i] - f[i];
      v[i] = p[i] - t[i];
    }
    const float uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
    const float vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    const float uv = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
    const float c1 = 2.0f / uu;
    const float c2 = 2.0f / vv;
    const float c3 = c1 * c2 * uv;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        // The first reflection takes from to p, the second p to to; together they form a proper
        // rotation. From (1, 0, 0) to (-1, 0, 0), p is z and the result is diag(-1, 1, -1).
        out(i, j) = (i == j ? 1.0f : 0.0f) - c1 * u[i] * u[j] - c2 * v[i] * v[j] + c3 * v[i] * u[j];
      }
    }
    return out;
  }
  const Vec3 v = Vec3::Cross(from, to);
  // Equals (1 - cos) / sin², with no trigonometric calls. Turning x to y gives e = 0, h = 1, v =
  // (0, 0, 1): a quarter turn about z.
  const float h = 1.0f / (1.0f + e);
  out(0, 0) = e + h * v.x * v.x;
  out(0, 1) = h * v.x * v.y - v.z;
  out(0, 2) = h * v.x * v.z + v.y;
  out(1, 0) = h * v.x * v.y + v.z;
  out(1, 1) = e + h * v.y * v.y;
  out(1, 2) = h * v.y * v.z - v.x;
  out(2, 0) = h * v.x * v.z - v.y;
  out(2, 1) = h * v.y * v.z + v.x;
  out(2, 2) = e + h * v.z * v.z;
  return out;
}

Mat3 EulerDegreesToMat3(float a, float b, float c) {
  const float ra = float(double(a) * kPi / 180.0);
  const float rb = float(double(b) * kPi / 180.0);
  const float rc = float(double(c) * kPi / 180.0);
  const float sa = std::sin(ra), ca = std::cos(ra);
  const float sb = std::sin(rb), cb = std::cos(rb);
  const float sc = std::sin(rc), cc = std::cos(rc);
  Mat3 out;
  float* m = out.m;
  // Read in threes, the entries are the rows of Rz(c)·Ry(b)·Rx(a), so a is applied first to a
  // column vector. With only c = 90, m[1] is -1 and m[3] is 1.
  m[0] = cb * cc;
  m[1] = sa * sb * cc - ca * sc;
  m[2] = ca * sb * cc + sa * sc;
  m[3] = cb * sc;
  m[4] = sa * sb * sc + ca * cc;
  m[5] = ca * sb * sc - sa * cc;
  m[6] = -sb;
  m[7] = sa * cb;
  m[8] = ca * cb;
  return out;
}

}  // namespace gxrender
