// The one include for NEON code. On Arm64 the intrinsics are native; elsewhere
// SIMDe maps them onto SSE/AVX. Kernels include this header, never SIMDe itself.
//
// Rounding notes that every kernel must respect:
//  - vmlaq_f32/vmlsq_f32 become fused multiply-adds under SIMDe when FMA is on,
//    while Arm rounds the product first. Where rounding is separate write
//    vaddq_f32(acc, vmulq_f32(a, b)); where a fused chain is wanted use vfmaq_f32.
//  - vrecpeq_f32/vrsqrteq_f32 give other bits on x86; use dz::frecpe_f32 where a
//    result depends on the estimate.
#pragma once

#if defined(__aarch64__) || defined(_M_ARM64)
#include <arm_neon.h>
#define DZ_NATIVE_NEON 1
#else
#ifndef SIMDE_ENABLE_NATIVE_ALIASES
#define SIMDE_ENABLE_NATIVE_ALIASES
#endif
#include <simde/arm/neon.h>
#define DZ_NATIVE_NEON 0
#endif

#include <cmath>
#include <cstdint>
#include <cstring>

#include "dz/saturate.h"

#if !DZ_NATIVE_NEON
// AArch64 intrinsics that Debian's SIMDe 0.7.4 lacks. Each lane follows the Arm
// instruction exactly (IEEE division and square root, saturating conversions
// with NaN -> 0).
namespace dz::shim {
inline float32x4_t lanewise(float32x4_t a, float32x4_t b, float (*op)(float, float)) {
  float x[4], y[4];
  vst1q_f32(x, a);
  vst1q_f32(y, b);
  for (int i = 0; i < 4; ++i) x[i] = op(x[i], y[i]);
  return vld1q_f32(x);
}
inline float div1(float a, float b) { return a / b; }
inline float sqrt1(float a, float) { return std::sqrt(a); }
inline float rounda1(float a, float) { return std::round(a); }
inline int32_t cvtn1(float v) {
  if (std::isnan(v)) return 0;
  return dz::saturate_f32_to_i32(std::nearbyint(v));  // default mode: ties to even
}
inline int32_t cvta1(float v) {
  if (std::isnan(v)) return 0;
  return dz::saturate_f32_to_i32(std::round(v));  // ties away from zero
}
}  // namespace dz::shim

static inline float32x4_t vdivq_f32(float32x4_t a, float32x4_t b) {
  return dz::shim::lanewise(a, b, dz::shim::div1);
}
static inline float32x4_t vsqrtq_f32(float32x4_t a) {
  return dz::shim::lanewise(a, a, dz::shim::sqrt1);
}
static inline float32x4_t vrndaq_f32(float32x4_t a) {
  return dz::shim::lanewise(a, a, dz::shim::rounda1);
}
static inline int32x4_t vcvtnq_s32_f32(float32x4_t a) {
  float x[4];
  int32_t r[4];
  vst1q_f32(x, a);
  for (int i = 0; i < 4; ++i) r[i] = dz::shim::cvtn1(x[i]);
  return vld1q_s32(r);
}
static inline int32x4_t vcvtaq_s32_f32(float32x4_t a) {
  float x[4];
  int32_t r[4];
  vst1q_f32(x, a);
  for (int i = 0; i < 4; ++i) r[i] = dz::shim::cvta1(x[i]);
  return vld1q_s32(r);
}
#endif

namespace dz {

// Arm's FRECPE reciprocal estimate (8-bit table), so results that depend on the
// estimate agree across hosts. FRECPE(1.0) = 0.998046875.
inline float frecpe_f32(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, 4);
  const uint32_t sign = bits & 0x80000000u;
  const int32_t exp = static_cast<int32_t>((bits >> 23) & 0xFF);
  const uint32_t frac = bits & 0x7FFFFFu;
  float out;
  if (std::isnan(x)) return x;
  if (exp == 0 && frac == 0) {  // +-0 -> +-inf
    bits = sign | 0x7F800000u;
    std::memcpy(&out, &bits, 4);
    return out;
  }
  if (std::isinf(x)) {
    bits = sign;
    std::memcpy(&out, &bits, 4);
    return out;
  }
  // Denormal inputs small enough overflow to infinity; larger denormals are
  // normalised as the architecture does.
  int32_t e = exp;
  uint64_t f = static_cast<uint64_t>(frac) << 29;  // 52-bit fraction as in FPRecipEstimate
  if (e == 0) {
    if ((f >> 51) == 0) {  // |x| < 2^-128: result overflows
      bits = sign | 0x7F800000u;
      std::memcpy(&out, &bits, 4);
      return out;
    }
    f = (f << 1) & 0xFFFFFFFFFFFFFull;
    e = -1;  // one normalisation step
    // Keep the leading bit within the 52-bit field semantics below.
  }
  if (e >= 253) {  // result would be denormal: flush to zero (FZ off gives tiny values; the
                   // kernels that use this never reach that range)
    bits = sign;
    std::memcpy(&out, &bits, 4);
    return out;
  }
  // RecipEstimate on a 9-bit input in [256, 511].
  const uint32_t a = 256u + static_cast<uint32_t>(f >> 44);  // top 8 fraction bits
  const uint32_t ai = a * 2 + 1;
  const uint32_t b = (1u << 19) / ai;
  const uint32_t est = (b + 1) >> 1;  // in [256, 511]
  const int32_t result_exp = 253 - e;
  uint32_t result_frac = (est & 0xFF) << 15;
  uint32_t rexp = static_cast<uint32_t>(result_exp);
  if (result_exp == 0) {
    result_frac = (0x400000u | (result_frac >> 1));
  } else if (result_exp == -1) {
    result_frac = (0x200000u | (result_frac >> 2));
    rexp = 0;
  }
  bits = sign | (rexp << 23) | result_frac;
  std::memcpy(&out, &bits, 4);
  return out;
}

inline float32x4_t frecpeq_f32(float32x4_t v) {
  float x[4];
  vst1q_f32(x, v);
  for (int i = 0; i < 4; ++i) x[i] = frecpe_f32(x[i]);
  return vld1q_f32(x);
}

}  // namespace dz
