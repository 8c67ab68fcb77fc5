/*
 * Converts assimp matrices to the engine's Mat4 element by element and blends two rotation keys
 * along the shorter arc.
 */
#include "gxrender/ai_math.h"

#include <assimp/matrix4x4.inl>
#include <assimp/quaternion.inl>

#include <cmath>

namespace gxrender {

Mat4 FromAiMatrix(const aiMatrix4x4& a) {
  Mat4 m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m(r, c) = a[r][c];
  return m;
}

aiQuaternion SlerpKeys(const aiQuaternion& a, aiQuaternion b, float factor) {
  float d = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
  if (d < 0.0f) {
    d = -d;
    b = aiQuaternion(-b.w, -b.x, -b.y, -b.z);
  }
  float sa, sb;
  // Keys closer than this (d above 0.9999) blend linearly, because sin(omega) nears zero there and
  // the divisions would lose their precision.
  if (1.0f - d > 1e-4f) {
    const float omega = std::acos(d);
    const float so = std::sin(omega);
    sa = std::sin((1.0f - factor) * omega) / so;
    sb = std::sin(factor * omega) / so;
  } else {
    sa = 1.0f - factor;
    sb = factor;
  }
  return aiQuaternion(a.w * sa + b.w * sb, a.x * sa + b.x * sb, a.y * sa + b.y * sb, a.z * sa + b.z * sb);
}

}  // namespace gxrender
