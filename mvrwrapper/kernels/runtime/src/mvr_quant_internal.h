// Rounding rules shared by the quantising routines.
#pragma once

#include <cstdint>

#include "dz/simd.h"

namespace mvr_quant {

// v = inv * (x - min); 255 above 255, 0 below 0 and for NaN, else rounded
// to the nearest integer with halves away from zero.
uint8_t quantize_half_away(float x, float min, float inv);

// Sixteen elements with q = (v + 0.5) truncated, negatives to 0, narrowed with
// saturation.
uint8x16_t quantize16_trunc(const float* p, float32x4_t vmin, float32x4_t vinv);

}  // namespace mvr_quant
