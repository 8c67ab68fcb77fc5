/*
 * Checks a face's coefficient block and hands out a pointer into it without copying, so the values
 * last only as long as the face's own block. The outputs are cleared before the checks, so a
 * refusal never leaves stale ones.
 */
#include "human_action/avatar_coefficients.h"

#include <cstring>

#include "dz/saturate.h"
#include "utils/log.h"

namespace dovoradad {

int get_avatar_coefficients(const du_zadero_face_t* face, float** values, int* count) {
  if (values != nullptr) *values = nullptr;
  if (count != nullptr) *count = 0;
  if (face == nullptr || values == nullptr || count == nullptr) return 0;
  if (face->avatar_help_info_length != kAvatarHelpInfoBytes || face->p_avatar_help_info == nullptr) {
    DZ_LOGE("avatar helpinfo error %p %d", static_cast<const void*>(face->p_avatar_help_info),
            face->avatar_help_info_length);
    return 0;
  }
  float stored = 0.0f;
  // Copying the bytes avoids reading a float through the block's byte pointer.
  std::memcpy(&stored, face->p_avatar_help_info, sizeof(stored));
  if (dz::saturate_f32_to_i32(stored) != kAvatarCoefficientCount) return 0;
  *values = reinterpret_cast<float*>(face->p_avatar_help_info + sizeof(float));
  *count = kAvatarCoefficientCount;
  return 1;
}

}  // namespace dovoradad
