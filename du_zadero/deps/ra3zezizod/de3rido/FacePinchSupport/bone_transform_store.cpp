// The per-instance bone transform table of a face-pinch support.
#include <cmath>
#include <cstring>

#include "FacePinchSupport/face_pinch_support.h"

using gxrender::Mat4;

namespace {

struct PinchQuat {
  float x, y, z, w;
};

// Hamilton product a · b.
PinchQuat PinchQuatMultiply(const PinchQuat& a, const PinchQuat& b) {
  // The order of the operands matters: in a · b the rotation b acts first, then a.
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Half of the angle in radians; the radian value is rounded to float before
// halving so stored tables match those the avatar tools write.
float PinchHalfAngle(float degrees) {
  const float radians = static_cast<float>(static_cast<double>(degrees) * M_PI / 180.0);
  return radians * 0.5f;
}

}  // namespace

// Composes translation · rotation · scale into one matrix. Each column of the rotation is
// multiplied by one scale component, so scaling happens along the bone's own axes before it is
// turned. For rotation (0, 0, 90) and scale (2, 1, 1), z and w are both about 0.707, so m(0, 0) is
// 0 and m(1, 0) is 2: the x axis becomes y, twice as long.
void StoreBoneTransform(FacePinchSupport* support, const std::string& name, const float position[3],
                        const float rotation_degrees[3], const float scale[3], uint32_t instance) {
  if (support == nullptr) return;
  const float hx = PinchHalfAngle(rotation_degrees[0]);
  const float hy = PinchHalfAngle(rotation_degrees[1]);
  const float hz = PinchHalfAngle(rotation_degrees[2]);
  const PinchQuat qx{std::sin(hx), 0, 0, std::cos(hx)};
  const PinchQuat qy{0, std::sin(hy), 0, std::cos(hy)};
  const PinchQuat qz{0, 0, std::sin(hz), std::cos(hz)};
  // With qx · qy · qz a point is turned about z first, then y, then x. Another order gives a
  // different pose as soon as two angles are non-zero.
  const PinchQuat q = PinchQuatMultiply(PinchQuatMultiply(qx, qy), qz);
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  Mat4 m;
  m(0, 0) = scale[0] * (1 - 2 * y * y - 2 * z * z);
  m(1, 0) = scale[0] * (2 * x * y + 2 * w * z);
  m(2, 0) = scale[0] * (2 * x * z - 2 * w * y);
  m(0, 1) = scale[1] * (2 * x * y - 2 * w * z);
  m(1, 1) = scale[1] * (1 - 2 * x * x - 2 * z * z);
  m(2, 1) = scale[1] * (2 * y * z + 2 * w * x);
  m(0, 2) = scale[2] * (2 * x * z + 2 * w * y);
  m(1, 2) = scale[2] * (2 * y * z - 2 * w * x);
  m(2, 2) = scale[2] * (1 - 2 * x * x - 2 * y * y);
  for (int r = 0; r < 3; ++r) m(r, 3) = position[r];
  // Creates the instance's table on first use and replaces the matrix of a bone already in it.
  support->bone_transforms[instance][name] = m;
}

void ClearInstanceBoneTransforms(FacePinchSupport* support, uint32_t instance) {
  if (support == nullptr) return;
  auto it = support->bone_transforms.find(instance);
  if (it != support->bone_transforms.end()) it->second.clear();
}

// The records replace the instance's table as a whole: a bone missing from them loses its earlier
// transform. A count of zero therefore just empties the table and succeeds, even with a null
// array. The argument checks come before the clearing, so a refused call leaves the old table
// intact.
int SetInstanceBoneTransforms(FacePinchSupport* support, const gx_bone_transform_t* records, int32_t count,
                              uint32_t instance) {
  if (support == nullptr) return -2;
  // A null array with records promised would be read from address zero.
  if (records == nullptr && count > 0) return -1;
  ClearInstanceBoneTransforms(support, instance);
  for (int32_t i = 0; i < count; ++i) {
    const gx_bone_transform_t& r = records[i];
    const std::string name(r.name, strnlen(r.name, sizeof(r.name)));
    StoreBoneTransform(support, name, r.position, r.rotation, r.scale, instance);
  }
  return 0;
}
