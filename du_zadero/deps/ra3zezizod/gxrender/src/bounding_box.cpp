#include "gxrender/math.h"

namespace gxrender {

void BoundingBox::Extend(BoundingBox& box, const Vec3& p) {
  // Strict comparisons are false for NaN, so a NaN coordinate is ignored.
  if (p.x < box.min.x) box.min.x = p.x;
  if (p.x > box.max.x) box.max.x = p.x;
  if (p.y < box.min.y) box.min.y = p.y;
  if (p.y > box.max.y) box.max.y = p.y;
  if (p.z < box.min.z) box.min.z = p.z;
  if (p.z > box.max.z) box.max.z = p.z;
}

void BoundingBox::Transform(BoundingBox& box, const Mat4& m) {
  // The corners of an empty box (min +3.4e38, max -3.4e38) map to huge but
  // ordered points: it would come out valid and infinite.
  if (!box.IsValid()) return;
  const Vec3 mx = box.max, mn = box.min;
  const Vec3 size = mx - mn;
  const Vec3 corners[8] = {
      mx,
      mx - Vec3(size.x, 0, 0),
      mx - Vec3(0, size.y, 0),
      mx - Vec3(0, 0, size.z),
      mn,
      mn + Vec3(size.x, 0, 0),
      mn + Vec3(0, size.y, 0),
      mn + Vec3(0, 0, size.z),
  };
  box.Reset();
  for (const Vec3& p : corners) {
    const Vec3 q(m[12] + ((p.x * m[0] + p.y * m[4]) + p.z * m[8]),
                 m[13] + ((p.x * m[1] + p.y * m[5]) + p.z * m[9]),
                 m[14] + ((p.x * m[2] + p.y * m[6]) + p.z * m[10]));
    Extend(box, q);
  }
}

}  // namespace gxrender
