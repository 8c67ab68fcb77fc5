// The expression coefficients a face carries for avatars.
#pragma once

#include "du_zadero_human_action.h"

namespace dovoradad {

// Byte length of a valid coefficient block: the count 52.0 and 52 floats.
constexpr int kAvatarHelpInfoBytes = 212;
constexpr int kAvatarCoefficientCount = 52;

// 1 with *values at the 52 coefficients after the leading count; 0 (values
// null, count 0) when the block is absent or not a valid 52-value block.
// A length other than 212 is logged.
int get_avatar_coefficients(const du_zadero_face_t* face, float** values, int* count);

}  // namespace dovoradad
