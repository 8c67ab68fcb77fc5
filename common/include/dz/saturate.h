// Saturating conversions with the Arm semantics every kernel relies on: NaN
// becomes 0 and out-of-range values clamp, where x86 and a plain C++ cast do not.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace dz {

// float -> int32, truncating toward zero (as FCVTZS).
inline int32_t saturate_f32_to_i32(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (v < -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

inline int32_t saturate_f64_to_i32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483649.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// double -> uint32, truncating toward zero; negative values and NaN give 0.
inline uint32_t saturate_f64_to_u32(double v) {
  if (std::isnan(v) || v <= 0.0) return 0;
  if (v >= 4294967296.0) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v);
}

// double -> float, clamping finite values beyond the float range to
// +-FLT_MAX (a plain cast of such a value is undefined); NaN stays NaN.
inline float saturate_f64_to_f32(double v) {
  if (std::isnan(v)) return static_cast<float>(v);
  if (v >= static_cast<double>(std::numeric_limits<float>::max())) return std::numeric_limits<float>::max();
  if (v <= -static_cast<double>(std::numeric_limits<float>::max())) return -std::numeric_limits<float>::max();
  return static_cast<float>(v);
}

// float -> uint32, truncating toward zero (as FCVTZU).
inline uint32_t saturate_f32_to_u32(float v) {
  if (std::isnan(v) || v <= 0.0f) return 0;
  if (v >= 4294967296.0f) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v);
}

inline uint8_t saturate_i32_to_u8(int32_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline int16_t saturate_i32_to_i16(int32_t v) {
  return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

inline uint16_t saturate_i32_to_u16(int32_t v) {
  return static_cast<uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v));
}

}  // namespace dz
