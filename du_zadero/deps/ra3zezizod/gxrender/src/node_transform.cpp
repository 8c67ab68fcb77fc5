/*
 * Keeps a node's scale, rotation and position beside a cached matrix that is recomposed only when
 * read while dirty, and blends two such transforms part by part.
 */
#include "gxrender/node_transform.h"

#include <cmath>

namespace gxrender {

Quat Quat::Slerp(const Quat& q1, const Quat& q2_in, float t) {
  Quat q2 = q2_in;
  float d = ((q1.x * q2.x + q1.y * q2.y) + q1.z * q2.z) + q1.w * q2.w;
  // q and -q are the same rotation, so a negative dot product is flipped to take the shorter arc.
  if (d < 0.0f) {
    d = -d;
    q2 = Quat(-q2.w, -q2.x, -q2.y, -q2.z);
  }
  // Close quaternions are blended linearly and renormalised, because sin(theta) nears zero and k
  // would grow without bound.
  if (d < 0.95f) {
    const float theta = float(std::acos(double(d)));
    const float k = float(1.0 / std::sin(double(theta)));
    const float wa = float(std::sin(double((1.0f - t) * theta)));
    const float wb = float(std::sin(double(t * theta)));
    return Quat(k * (wb * q2.w + wa * q1.w), k * (wb * q2.x + wa * q1.x), k * (wb * q2.y + wa * q1.y),
                k * (wb * q2.z + wa * q1.z));
  }
  // Also taken for a NaN cosine.
  Quat r(q1.w + (q2.w - q1.w) * t, q1.x + (q2.x - q1.x) * t, q1.y + (q2.y - q1.y) * t, q1.z + (q2.z - q1.z) * t);
  const float n = std::sqrt(r.w * r.w + ((r.x * r.x + r.y * r.y) + r.z * r.z));
  if (n == 0.0f) return Quat(0.0f, 0.0f, 0.0f, 0.0f);
  const float inv = 1.0f / n;
  return Quat(r.w * inv, r.x * inv, r.y * inv, r.z * inv);
}

void NodeTransform::SetMatrix(const Mat4& m) {
  matrix_ = m;
  Mat4::Decompose(matrix_, scale_, rotation_, position_);
  dirty_ = false;
}

const Mat4& NodeTransform::GetMatrix() {
  if (dirty_) {
    matrix_ = Mat4::Compose(scale_, rotation_, position_);
    dirty_ = false;
  }
  return matrix_;
}

NodeTransform NodeTransform::Interpolate(const NodeTransform& a, const NodeTransform& b, float t) {
  const float s = 1.0f - t;
  NodeTransform r;
  r.scale_ = a.scale_ * s + b.scale_ * t;
  r.rotation_ = Quat::Slerp(a.rotation_, b.rotation_, t);
  r.position_ = a.position_ * s + b.position_ * t;
  // The parts were set directly, so the matrix is stale until GetMatrix composes it.
  r.dirty_ = true;
  return r;
}

}  // namespace gxrender
