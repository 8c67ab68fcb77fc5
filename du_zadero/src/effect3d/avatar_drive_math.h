// What the 3D renderer hands the engine to drive an avatar from a tracked
// face: the 52 expression coefficients read from the face's help buffer, the
// head angles, and the eyeball bones' rotations and transforms.
#pragma once

#include <array>
#include <cstdint>

#include "du_zadero_human_action.h"
#include "effect3d/render3d_math.h"

namespace dovoradad {
namespace ar {
namespace effect {

constexpr int kAvatarCoefficientCount = 52;

// The 52 coefficients and a trailing 0; false (logged) for a help buffer that
// is not 212 bytes or whose count is not 52.
bool ReadAvatarCoefficients(const du_zadero_face_t& face, std::array<float, 53>& out);
// A colour channel of 0-1 as a byte, (int)(c * 255) clamped to 0-255 (a
// value that is not a number gives 0).
uint8_t AvatarColourByte(float channel);
// Head angles in degrees from a rotation vector in radians (x negated).
Vec3f AvatarHeadAngles(const float r[3]);

// Rotations of the left and right eyeball bones (row-major 3 x 3, each times
// its record's correction; the records keep the rotation) from the
// coefficients, the eyes rotation order and the largest angle in degrees.
void EyeballRotations(const float* coefficients, int32_t order, float maxAngle,
                      RotationRecord& left, RotationRecord& right, std::array<float, 9>& leftOut,
                      std::array<float, 9>& rightOut);
// rest * the 4 x 4 form of a rotation: the bone turns in place.
Mat4f EyeballBoneTransform(const Mat4f& rest, const std::array<float, 9>& rotation);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
