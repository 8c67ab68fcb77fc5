#include "gxrender/look_at.h"

namespace gxrender {
namespace {

// Divides by the length (not by multiplying with its reciprocal); a zero
// vector stays zero.
Vec3 DivideByLength(const Vec3& v) {
  const float length = v.Length();
  return length != 0.0f ? v / length : v;
}

}  // namespace

Mat4 LookAtMatrix(const Vec3& eye, const Vec3& target, const Vec3& up) {
  const Vec3 f = DivideByLength(target - eye);
  const Vec3 s = DivideByLength(Vec3::Cross(f, up));
  const Vec3 u = Vec3::Cross(s, f);
  Mat4 rotation;
  rotation[0] = s.x;
  rotation[4] = s.y;
  rotation[8] = s.z;
  rotation[1] = u.x;
  rotation[5] = u.y;
  rotation[9] = u.z;
  rotation[2] = -f.x;
  rotation[6] = -f.y;
  rotation[10] = -f.z;
  rotation[3] = rotation[7] = rotation[11] = 0.0f;
  rotation[12] = rotation[13] = rotation[14] = 0.0f;
  rotation[15] = 1.0f;
  Mat4 translation;
  translation[12] = -eye.x;
  translation[13] = -eye.y;
  translation[14] = -eye.z;
  return Mat4::Multiply(rotation, translation);
}

}  // namespace gxrender
