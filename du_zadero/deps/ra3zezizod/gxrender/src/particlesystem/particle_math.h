// Small helpers the particle code shares: points and directions through a
// column-major matrix, and the position of a time within an emission cycle.
#pragma once

#include <cmath>

#include "gxrender/math.h"

namespace gxrender {
namespace particles {

// m·(p, 1): ((x·m0 + y·m4) + z·m8) + m12 per row.
inline Vec3 TransformPoint(const Mat4& m, const Vec3& p) {
  return {((p.x * m[0] + p.y * m[4]) + p.z * m[8]) + m[12], ((p.x * m[1] + p.y * m[5]) + p.z * m[9]) + m[13],
          ((p.x * m[2] + p.y * m[6]) + p.z * m[10]) + m[14]};
}
// The upper 3 x 3 of m applied to v.
inline Vec3 TransformVector(const Mat4& m, const Vec3& v) {
  return {(v.x * m[0] + v.y * m[4]) + v.z * m[8], (v.x * m[1] + v.y * m[5]) + v.z * m[9],
          (v.x * m[2] + v.y * m[6]) + v.z * m[10]};
}
inline Vec3 Translation(const Mat4& m) { return {m[12], m[13], m[14]}; }

inline bool UsableDuration(float d) { return d > 0.0f && std::isfinite(d); }
// x mod d as (x/d - trunc(x/d))·d; 0 for a duration that is not positive and finite.
inline float CycleTime(float x, float d) {
  if (!UsableDuration(d)) return 0.0f;
  const float q = x / d;
  return (q - std::trunc(q)) * d;
}
// double -> float with out-of-range values going to the infinities (a plain
// conversion of those is undefined).
inline float Narrow(double v) {
  if (v > 3.4028234663852886e38) return INFINITY;
  if (v < -3.4028234663852886e38) return -INFINITY;
  return static_cast<float>(v);
}
// max(v, 0) with NaN giving 0.
inline float NonNegative(float v) { return v > 0.0f ? v : 0.0f; }

}  // namespace particles
}  // namespace gxrender
