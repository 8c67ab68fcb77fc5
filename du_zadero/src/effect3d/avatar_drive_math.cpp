/*
 * Turns a tracked face's raw data into values that drive an avatar. The coefficients are first
 * checked and copied out of the help buffer, and the eyeball functions then take differences of
 * them as angles, build rotations and fold these into bone transforms. Rotations travel as
 * row-major 3 x 3 arrays, whereas the 4 x 4 matrices are column-major, so the index order changes
 * at each crossing.
 */
#include "effect3d/avatar_drive_math.h"

#include <cstring>

#include "utils/log.h"
#include "utils/trs/trs_math.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// Row-major rotation of the Euler angles (degrees) composed as qX * qY * qZ.
std::array<float, 9> EulerXYZRotation(float x, float y, float z) {
  const Quat4f q = HamiltonProduct(HamiltonProduct(AxisQuaternion(0, x), AxisQuaternion(1, y)),
                                   AxisQuaternion(2, z));
  float columnMajor[9];
  quaternion_to_rotation3x3(q.data(), columnMajor);
  // Transposes the helper's result: row 0, column 1 is read from index 3 and written to index 1.
  std::array<float, 9> rowMajor{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) rowMajor[3 * r + c] = columnMajor[3 * c + r];
  return rowMajor;
}

std::array<float, 9> EyeballBoneRotation(float p, float y, int32_t order, RotationRecord& record) {
  float x = p, ay = y, z = 0.0f;
  // The order picks which axes receive the two angles, and the third axis stays at 0. With p = 10
  // and y = 5, order 3 gives x = 5 and z = 10. An unlisted order keeps p on x and y on y.
  switch (order) {
    case 1: x = p, ay = 0, z = y; break;
    case 2: x = y, ay = p, z = 0; break;
    case 3: x = y, ay = 0, z = p; break;
    case 4: x = 0, ay = p, z = y; break;
    case 5: x = 0, ay = y, z = p; break;
    default: break;
  }
  // The record keeps the rotation before correction; only the returned product includes the
  // correction.
  record.rotation = EulerXYZRotation(x, ay, z);
  std::array<float, 9> out{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) out[3 * r + c] += record.rotation[3 * r + k] * record.correction[3 * k + c];
  return out;
}

}  // namespace

bool ReadAvatarCoefficients(const du_zadero_face_t& face, std::array<float, 53>& out) {
  constexpr int kBytes = 4 * (kAvatarCoefficientCount + 1);
  float count = 0.0f;
  // The count is read only once the pointer and length are known to be good; otherwise it stays 0
  // and fails the test below.
  if (face.p_avatar_help_info && face.avatar_help_info_length == kBytes)
    std::memcpy(&count, face.p_avatar_help_info, sizeof(float));
  if (!face.p_avatar_help_info || face.avatar_help_info_length != kBytes ||
      count != static_cast<float>(kAvatarCoefficientCount)) {
    DZ_LOGE("avatar help info invalid");
    return false;
  }
  // A refused buffer leaves out untouched. The copy skips the leading count and fills 52 of the 53
  // slots, so this fill supplies the last zero.
  out.fill(0.0f);
  std::memcpy(out.data(), face.p_avatar_help_info + sizeof(float),
              kAvatarCoefficientCount * sizeof(float));
  return true;
}

Vec3f AvatarHeadAngles(const float r[3]) {
  return {-57.29578f * r[0], 57.29578f * r[1], 57.29578f * r[2]};
}

void EyeballRotations(const float* c, int32_t order, float maxAngle, RotationRecord& left,
                      RotationRecord& right, std::array<float, 9>& leftOut,
                      std::array<float, 9>& rightOut) {
  // Opposing coefficients are subtracted, so equal ones cancel out: with maxAngle 30, c[8] = 0.5
  // and c[11] = 0.1 give 12 degrees. The array needs at least 12 values.
  leftOut = EyeballBoneRotation(maxAngle * (c[8] - c[11]), maxAngle * (c[9] - c[10]), order, left);
  rightOut = EyeballBoneRotation(maxAngle * (c[1] - c[4]), maxAngle * (c[3] - c[2]), order, right);
}

Mat4f EyeballBoneTransform(const Mat4f& rest, const std::array<float, 9>& rotation) {
  Mat4f turn = IdentityMat4();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) turn[4 * c + r] = rotation[3 * r + c];
  return MultiplyMat4(rest, turn);
}

uint8_t AvatarColourByte(float channel) {
  const float scaled = channel * 255.0f;
  // Written as a negated comparison so that NaN ends here too. Both limits are tested before the
  // cast, because converting an out-of-range float to int is undefined. 0.5 scales to 127.5 and
  // gives 127.
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return static_cast<uint8_t>(static_cast<int>(scaled));
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
