// Quantisation parameters and the small fixed-point helpers.
#include <cmath>
#include <cstdint>

#include "dz/saturate.h"
#include "mvr_convert.h"

namespace {

uint8_t round_to_u8(float v) { return dz::saturate_i32_to_u8(dz::saturate_f32_to_i32(std::round(v))); }

}  // namespace

// Widens the range to include 0, then moves one end so that 0 falls on a whole code.
extern "C" void mvr_quant_params_from_range(mvr_quant_params* p) {
  if (p == nullptr) return;
  float lo = p->min < 0.0f ? p->min : 0.0f;
  float hi = p->max > 0.0f ? p->max : 0.0f;
  float range = hi - lo;
  // An all-zero tensor has range 0, which would divide by zero below.
  if (!(range >= 1e-4f)) range = 1e-4f;
  float inv = 255.0f / range;
  if (lo < 0.0f) {
    const float z = -(lo * inv);
    const float fl = std::floor(z);
    const float fr = z - fl;
    // Move the range so that 0 lands exactly on a code.
    if (fr > 0.00006103515625f && fr < 0.99993896f) {
      // Either max grows and 0 stays at code fl, or min drops and 0 moves to fl + 1. For -1..1, z
      // is 127.5, so max becomes 255/127 - 1, about 1.0079, and the zero point is 127. For -1..3,
      // z is 63.75, so min becomes about -1.0052 and the zero point is 64. The tests on fl keep
      // both divisors nonzero.
      if (fl > 0.0f && (fl > 253.0f || lo * (fr - 1.0f) >= hi * fr)) {
        range = lo * -255.0f / fl;
        hi = lo + range;
      } else {
        lo = hi * (fl + 1.0f) / (fl - 254.0f);
        range = hi - lo;
      }
      inv = 255.0f / range;
    }
  }
  p->scale = range / 255.0f;
  p->min = lo;
  p->max = hi;
  p->zero_point = round_to_u8(-(inv * lo));
}

// Keeps the given range as it is, so 0 may fall between codes and only the zero point is rounded.
// max must differ from min.
extern "C" void mvr_quant_params_from_min_max(mvr_quant_params* p, float min, float max) {
  if (p == nullptr) return;
  p->scale = (max - min) / 255.0f;
  p->min = min;
  p->max = max;
  p->zero_point = round_to_u8(-min / p->scale);
}

extern "C" void mvr_quant_params_from_scale(mvr_quant_params* p, float scale, float min) {
  if (p == nullptr) return;
  p->scale = scale;
  p->min = min;
  p->max = scale * 255.0f + min;
  p->zero_point = dz::saturate_i32_to_u8(dz::saturate_f32_to_i32((0.0f - min) / scale));
}

extern "C" void mvr_quant_params_from_zero_point(unsigned zero_point, mvr_quant_params* p,
                                                 float scale) {
  if (p == nullptr) return;
  p->scale = scale;
  p->min = -(static_cast<float>(zero_point) * scale);
  p->max = (255.0f - static_cast<float>(zero_point)) * scale;
  p->zero_point = static_cast<uint8_t>(zero_point);
}

extern "C" uint8_t mvr_saturate_u8(float x) {
  if (x > 255.0f) return 255;
  if (!(x >= 0.0f)) return 0;  // negative or NaN
  return static_cast<uint8_t>(std::round(x));
}

namespace {

// Largest value of an unsigned field, 15 for 4 bits; widths outside 0..31 fall back to 255.
int64_t bits_limit(int bits) { return (bits >= 0 && bits < 32) ? (int64_t{1} << bits) - 1 : 255; }

}  // namespace

extern "C" uint8_t mvr_saturate_bits(int value, int bits) {
  const int64_t limit = bits_limit(bits);
  if (value > limit) return static_cast<uint8_t>(limit & 0xFF);
  if (value < 0) return 0;
  return static_cast<uint8_t>(value & 0xFF);
}

extern "C" uint8_t mvr_saturate_bits_f32(int bits, float x) {
  const int64_t limit = bits_limit(bits);
  if (x > static_cast<float>(limit)) return static_cast<uint8_t>(limit & 0xFF);
  if (x < 0.0f) return 0;
  return static_cast<uint8_t>(dz::saturate_f64_to_i32(static_cast<double>(x) + 0.5) & 0xFF);
}

// Keeps one bit below the result and rounds on it, halves going up: 5 by 1 gives 3, and -5 by 1
// gives -2.
extern "C" int64_t mvr_rounding_shift(int64_t value, int shift) {
  if (shift < 1 || shift > 63) return value;
  const int64_t v = value >> (shift - 1);
  return (v + 2 * (v & 1)) >> 1;
}

namespace {

// Normalises x into [0.5, 1) and returns the exponent e with x_in = x * 2^-e.
// 7 for inputs the helpers do not describe (they would loop forever or give
// a meaningless mantissa).
mvr_status normalise(float* x, int* e, bool* zero) {
  *zero = false;
  *e = 0;
  if (std::isnan(*x)) return MVR_INVALID_ARGUMENTS;
  // Tested before the sign, so a tiny negative such as -1e-12 counts as zero instead of being
  // rejected.
  if (std::fabs(static_cast<double>(*x)) < 1e-10) {
    *zero = true;
    return MVR_SUCCESS;
  }
  // Halving never brings an infinity below 1, so it must not reach the loop.
  if (*x < 0.0f || std::isinf(*x)) return MVR_INVALID_ARGUMENTS;
  while (*x >= 1.0f) {
    *x = *x * 0.5f;
    --*e;
  }
  while (*x < 0.5f) {
    *x = *x + *x;
    ++*e;
  }
  return MVR_SUCCESS;
}

}  // namespace

// The value is mantissa * 2^-shift: x = 6 with 16 bits normalises to 0.75 and e = -3, giving
// mantissa 24576 and shift 12. Zero and rejected values leave both outputs 0.
extern "C" mvr_status mvr_float_to_qn(int32_t* mantissa, int8_t* shift, unsigned bits, float x) {
  if (mantissa == nullptr || shift == nullptr) return MVR_INVALID_ARGUMENTS;
  *mantissa = 0;
  *shift = 0;
  if (bits < 2 || bits > 32) return MVR_INVALID_ARGUMENTS;
  int e;
  bool zero;
  const mvr_status status = normalise(&x, &e, &zero);
  if (status != MVR_SUCCESS || zero) return status;
  *shift = static_cast<int8_t>(e + static_cast<int>(bits) - 1);
  // x * 2^(bits-1) < 2^31 for bits <= 32, so the unsigned value is exact.
  *mantissa = static_cast<int32_t>(static_cast<uint32_t>(std::ldexp(static_cast<double>(x), bits - 1)));
  return MVR_SUCCESS;
}

extern "C" mvr_status mvr_float_to_q31(int32_t* mantissa, int8_t* shift, float x) {
  return mvr_float_to_qn(mantissa, shift, 32, x);
}

extern "C" mvr_status mvr_float_to_q15(int16_t* mantissa, int8_t* shift, float x) {
  if (mantissa == nullptr || shift == nullptr) return MVR_INVALID_ARGUMENTS;
  int32_t m = 0;
  // With 16 bits the mantissa stays below 2^15, so it fits int16_t.
  const mvr_status status = mvr_float_to_qn(&m, shift, 16, x);
  *mantissa = static_cast<int16_t>(m);
  return status;
}
