/*
 * Converts a rotation matrix to a quaternion, choosing which component to solve for first so that
 * the divisor stays well away from zero.
 */
#include <cmath>

#include "gxrender/math.h"

namespace gxrender {

Quat Quat::FromRotationMatrix(const Mat3& r) {
  const float d0 = r(0, 0), d1 = r(1, 1), d2 = r(2, 2);
  const float trace = (d0 + d1) + d2;
  Quat q;
  // Here w is at least one half. Identity: trace 3, root 2, s 0.25, hence w = 1.
  if (double(trace) >= double(kEpsilon)) {
    const float root = float(std::sqrt(double(trace) + 1.0));
    const float s = 0.5f / root;
    q.w = 0.25f / s;
    q.x = (r(2, 1) - r(1, 2)) * s;
    q.y = (r(0, 2) - r(2, 0)) * s;
    q.z = (r(1, 0) - r(0, 1)) * s;
    return q;
  }
  // Ties pick the later index.
  const int i = (d0 > d1) ? (d0 > d2 ? 0 : 2) : (d1 > d2 ? 1 : 2);
  const float d[3] = {d0, d1, d2};
  const int j = (i + 1) % 3, k = (i + 2) % 3;
  // s is four times the largest of x, y, z. The half turn diag(1, -1, -1) gives i = 0, s = 4, x =
  // 1, w = 0.
  const float s = 2.0f * float(std::sqrt(((double(d[i]) + 1.0) - double(d[j])) - double(d[k])));
  switch (i) {
    case 0:
      q = Quat((r(2, 1) - r(1, 2)) / s, 0.25f * s, (r(0, 1) + r(1, 0)) / s, (r(0, 2) + r(2, 0)) / s);
      break;
    case 1:
      q = Quat((r(0, 2) - r(2, 0)) / s, (r(0, 1) + r(1, 0)) / s, 0.25f * s, (r(1, 2) + r(2, 1)) / s);
      break;
    default:
      q = Quat((r(1, 0) - r(0, 1)) / s, (r(0, 2) + r(2, 0)) / s, (r(1, 2) + r(2, 1)) / s, 0.25f * s);
      break;
  }
  return q;
}

}  // namespace gxrender
