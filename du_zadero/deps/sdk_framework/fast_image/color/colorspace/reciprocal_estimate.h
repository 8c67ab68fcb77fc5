// Arm's reciprocal estimate (FRECPE) for four lanes, bit for bit, without a
// per-lane call for the common inputs.
#pragma once

#include <cstdint>

#include "dz/simd.h"

namespace velrix_cs {

// The 8-bit mantissas of Arm's reciprocal estimate, by the top 8 fraction
// bits of the input.
struct EstimateTable {
  uint8_t mantissa[256];
  constexpr EstimateTable() : mantissa() {
    for (uint32_t i = 0; i < 256; ++i) {
      const uint32_t a = 256 + i;
      mantissa[i] = static_cast<uint8_t>((((1u << 19) / (2 * a + 1)) + 1) >> 1);
    }
  }
};
inline constexpr EstimateTable kEstimate;

// Arm's reciprocal estimate. For inputs whose exponent field is 1..252 (the
// estimate is then a normal number) it is put together from the exponent and
// the table; any other input goes through dz::frecpeq_f32, which also knows
// zeros, infinities, NaNs and the extreme exponents. Both give the same bits.
inline float32x4_t reciprocal_estimate(float32x4_t x) {
  const uint32x4_t bits = vreinterpretq_u32_f32(x);
  const uint32x4_t exponent = vandq_u32(vshrq_n_u32(bits, 23), vdupq_n_u32(0xFF));
  const uint32x4_t normal = vandq_u32(vcgeq_u32(exponent, vdupq_n_u32(1)),
                                      vcleq_u32(exponent, vdupq_n_u32(252)));
  if (vminvq_u32(normal) == 0) return dz::frecpeq_f32(x);
  uint32_t index[4];
  vst1q_u32(index, vandq_u32(vshrq_n_u32(bits, 15), vdupq_n_u32(0xFF)));
  for (uint32_t& i : index) i = kEstimate.mantissa[i];
  const uint32x4_t out = vorrq_u32(
      vorrq_u32(vandq_u32(bits, vdupq_n_u32(0x80000000u)),
                vshlq_n_u32(vsubq_u32(vdupq_n_u32(253), exponent), 23)),
      vshlq_n_u32(vld1q_u32(index), 15));
  return vreinterpretq_f32_u32(out);
}

}  // namespace velrix_cs
