/*
 * Computes the length of a Vec3, scales it to unit length in place and compares two vectors within
 * a tolerance.
 */
#include <cmath>

#include "gxrender/math.h"

namespace gxrender {

float Vec3::Length() const { return std::sqrt(x * x + y * y + z * z); }

void Vec3::Normalize() {
  float l = Length();
  // A zero vector stays zero; dividing by its length would give infinities and NaNs.
  if (l != 0.0f) {
    float inv = 1.0f / l;
    x *= inv;
    y *= inv;
    z *= inv;
  }
}

bool Vec3::Equals(const Vec3& o) const {
  // The tolerance applies per component and is strict; a NaN component makes the result false.
  const double eps = kEpsilon;
  return std::fabs(double(x) - double(o.x)) < eps && std::fabs(double(y) - double(o.y)) < eps &&
         std::fabs(double(z) - double(o.z)) < eps;
}

}  // namespace gxrender
