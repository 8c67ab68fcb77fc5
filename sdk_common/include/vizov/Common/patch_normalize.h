// Float patches for the aligner networks: widening bytes to floats and the
// per-plane zscore normalisation.
#pragma once

#include <cstdint>

namespace vizov {

// In place: subtracts the mean of the count values, then divides by
// s = sqrt(sum of squared centred values / (count - 1)) + 1e-6, and returns s.
// A constant patch becomes all zeros (s = 1e-6); so do fewer than two values.
float zscore_normalize_patch(float* values, int count);

// width * height bytes widened to floats, in order.
void copy_u8_to_float(const uint8_t* src, float* dst, int width, int height);

}  // namespace vizov
