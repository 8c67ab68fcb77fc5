// The local transform of one animated node, held both as parts (scale,
// rotation, position) and as a lazily recomposed matrix. Clip evaluation
// writes parts, cross-fades blend whole records, the skeleton reads matrices.
#pragma once

#include "gxrender/math.h"

namespace gxrender {

class NodeTransform {
 public:
  NodeTransform() = default;
  explicit NodeTransform(const Mat4& m) { SetMatrix(m); }
  NodeTransform(const Vec3& scale, const Quat& rotation, const Vec3& position)
      : scale_(scale), rotation_(rotation), position_(position), dirty_(true) {}

  const Vec3& GetScale() const { return scale_; }
  const Quat& GetRotation() const { return rotation_; }
  const Vec3& GetPosition() const { return position_; }
  void SetScale(const Vec3& v) {
    scale_ = v;
    dirty_ = true;
  }
  // Stored as given: not normalised.
  void SetRotation(const Quat& q) {
    rotation_ = q;
    dirty_ = true;
  }
  void SetPosition(const Vec3& v) {
    position_ = v;
    dirty_ = true;
  }
  // Keeps m exactly (shear included) until a part changes.
  void SetMatrix(const Mat4& m);
  // Recomposes translation·rotation·scale when a part changed since.
  const Mat4& GetMatrix();
  bool dirty() const { return dirty_; }
  const Mat4& cached_matrix() const { return matrix_; }

  // Parts blended with weight t (not clamped); rotation by Quat::Slerp.
  static NodeTransform Interpolate(const NodeTransform& a, const NodeTransform& b, float t);

 private:
  Vec3 scale_{1.0f, 1.0f, 1.0f};
  Quat rotation_;
  Vec3 position_;
  Mat4 matrix_;
  bool dirty_ = false;
};

// The skeleton's name for the same record.
using LocalTransform = NodeTransform;

}  // namespace gxrender
