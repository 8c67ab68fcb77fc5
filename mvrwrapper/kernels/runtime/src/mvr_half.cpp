// Single <-> half precision conversion, bit-exact and independent of the
// host's half-precision support. Blocks of eight go through integer vector
// steps that give the bits of the scalar rules below; the scalar rules take
// the tails.
#include <cstdint>
#include <cstring>

#include "dz/simd.h"
#include "mvr_convert.h"

#if defined(__AVX2__) && defined(__F16C__)
#include <immintrin.h>
#define MVR_HALF_NATIVE 1
#else
#define MVR_HALF_NATIVE 0
#endif

namespace {

uint16_t narrow(float f) {
  uint32_t x;
  std::memcpy(&x, &f, 4);
  const uint16_t sign = static_cast<uint16_t>((x >> 16) & 0x8000u);
  const uint32_t a = x & 0x7FFFFFFFu;
  if (a >= 0x7F800000u) {  // infinity, or NaN kept quiet with its top payload bits
    return a == 0x7F800000u ? (sign | 0x7C00u)
                            : static_cast<uint16_t>(sign | 0x7E00u | ((a >> 13) & 0x3FFu));
  }
  if (a >= 0x47800000u) return sign | 0x7C00u;  // 2^16 and beyond: infinity
  if (a < 0x38800000u) {                        // below 2^-14: a half subnormal or zero
    if (a < 0x33000000u) return sign;           // below 2^-25 rounds to zero
    const uint32_t e = a >> 23;
    const uint32_t m = (a & 0x7FFFFFu) | 0x800000u;
    const uint32_t s = 126u - e;  // 14..24
    uint32_t h = m >> s;
    const uint32_t rem = m & ((1u << s) - 1u);
    const uint32_t half = 1u << (s - 1u);
    if (rem > half || (rem == half && (h & 1u))) ++h;
    return static_cast<uint16_t>(sign | h);
  }
  uint32_t h = (a - 0x38000000u) >> 13;
  const uint32_t rem = a & 0x1FFFu;
  if (rem > 0x1000u || (rem == 0x1000u && (h & 1u))) ++h;  // a carry may reach infinity
  return static_cast<uint16_t>(sign | h);
}

float widen(uint16_t h) {
  const uint32_t sign = static_cast<uint32_t>(h & 0x8000u) << 16;
  const uint32_t e = (h >> 10) & 0x1Fu;
  uint32_t m = h & 0x3FFu;
  uint32_t bits;
  if (e == 0x1Fu) {
    bits = sign | 0x7F800000u | (m << 13);
  } else if (e != 0) {
    bits = sign | ((e + 112u) << 23) | (m << 13);
  } else if (m == 0) {
    bits = sign;
  } else {  // subnormal: normalise
    uint32_t exp = 113u;
    while ((m & 0x400u) == 0) {
      m <<= 1;
      --exp;
    }
    bits = sign | (exp << 23) | ((m & 0x3FFu) << 13);
  }
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// narrow() on four lanes. Normal results: the exponent rebiased by a
// subtraction and the 13 dropped bits rounded by adding 0xFFF plus the kept
// lowest bit (ties to even; a carry may reach infinity, as in narrow()).
// Subnormal results: adding 0.5f rounds the value at the half subnormal step
// 2^-24 in the float adder (ties to even), leaving the half bits in the low
// mantissa bits.
uint16x4_t narrow4(float32x4_t f) {
  const uint32x4_t x = vreinterpretq_u32_f32(f);
  const uint32x4_t a = vandq_u32(x, vdupq_n_u32(0x7FFFFFFFu));
  const uint32x4_t sign = vandq_u32(vshrq_n_u32(x, 16), vdupq_n_u32(0x8000u));
  const uint32x4_t odd = vandq_u32(vshrq_n_u32(a, 13), vdupq_n_u32(1u));
  const uint32x4_t biased = vsubq_u32(a, vdupq_n_u32(0x38000000u - 0xFFFu));
  const uint32x4_t normal = vshrq_n_u32(vaddq_u32(biased, odd), 13);
  const float32x4_t tiny = vaddq_f32(vreinterpretq_f32_u32(a), vdupq_n_f32(0.5f));
  const uint32x4_t subnormal = vsubq_u32(vreinterpretq_u32_f32(tiny), vdupq_n_u32(0x3F000000u));
  const uint32x4_t payload = vandq_u32(vshrq_n_u32(a, 13), vdupq_n_u32(0x3FFu));
  const uint32x4_t nan = vorrq_u32(vdupq_n_u32(0x7E00u), payload);
  uint32x4_t h = vbslq_u32(vcltq_u32(a, vdupq_n_u32(0x38800000u)), subnormal, normal);
  h = vbslq_u32(vcgeq_u32(a, vdupq_n_u32(0x47800000u)), vdupq_n_u32(0x7C00u), h);
  h = vbslq_u32(vcgtq_u32(a, vdupq_n_u32(0x7F800000u)), nan, h);
  return vmovn_u32(vorrq_u32(h, sign));
}

// widen() on four lanes: exponent and mantissa moved up by 13 and rebiased
// (infinities and NaNs by the larger bias that keeps their all-ones
// exponent); subnormals as mantissa * 2^-24, exact in single precision.
float32x4_t widen4(uint16x4_t h16) {
  const uint32x4_t h = vmovl_u16(h16);
  const uint32x4_t sign = vshlq_n_u32(vandq_u32(h, vdupq_n_u32(0x8000u)), 16);
  const uint32x4_t em = vandq_u32(h, vdupq_n_u32(0x7FFFu));
  const uint32x4_t moved = vshlq_n_u32(em, 13);
  const uint32x4_t normal = vaddq_u32(moved, vdupq_n_u32(112u << 23));
  const uint32x4_t special = vaddq_u32(moved, vdupq_n_u32(224u << 23));
  const float32x4_t small = vmulq_f32(vcvtq_f32_u32(em), vdupq_n_f32(0x1p-24f));
  uint32x4_t bits = vbslq_u32(vcgeq_u32(em, vdupq_n_u32(0x7C00u)), special, normal);
  bits = vbslq_u32(vcltq_u32(em, vdupq_n_u32(0x0400u)), vreinterpretq_u32_f32(small), bits);
  return vreinterpretq_f32_u32(vorrq_u32(bits, sign));
}

#if MVR_HALF_NATIVE
// widen4() on eight lanes with AVX2 integer steps. The hardware widening is
// not used: it quiets signalling NaNs, which widen() keeps as they are.
__m256 widen8(__m128i h16) {
  const __m256i h = _mm256_cvtepu16_epi32(h16);
  const __m256i sign = _mm256_slli_epi32(_mm256_and_si256(h, _mm256_set1_epi32(0x8000)), 16);
  const __m256i em = _mm256_and_si256(h, _mm256_set1_epi32(0x7FFF));
  const __m256i moved = _mm256_slli_epi32(em, 13);
  const __m256i normal = _mm256_add_epi32(moved, _mm256_set1_epi32(112 << 23));
  const __m256i special = _mm256_add_epi32(moved, _mm256_set1_epi32(224 << 23));
  const __m256 small = _mm256_mul_ps(_mm256_cvtepi32_ps(em), _mm256_set1_ps(0x1p-24f));
  __m256i bits =
      _mm256_blendv_epi8(normal, special, _mm256_cmpgt_epi32(em, _mm256_set1_epi32(0x7BFF)));
  bits = _mm256_blendv_epi8(_mm256_castps_si256(small), bits,
                            _mm256_cmpgt_epi32(em, _mm256_set1_epi32(0x03FF)));
  return _mm256_castsi256_ps(_mm256_or_si256(bits, sign));
}
#endif

}  // namespace

// The native forms give the bits of the NEON forms for every input (the
// narrowing instruction rounds to nearest even and keeps NaN payloads as
// narrow() does); the tests compare the two.
extern "C" void mvr_convert_f32_to_f16(const float* src, uint16_t* dst, size_t n) {
#if MVR_HALF_NATIVE
  size_t i = 0;
  for (; i + 8 <= n; i += 8)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm256_cvtps_ph(_mm256_loadu_ps(src + i), _MM_FROUND_TO_NEAREST_INT));
  for (; i < n; ++i) dst[i] = narrow(src[i]);
#else
  mvr_convert_f32_to_f16_portable(src, dst, n);
#endif
}

extern "C" void mvr_convert_f16_to_f32(const uint16_t* src, float* dst, size_t n) {
#if MVR_HALF_NATIVE
  // The widening instruction is exact for every finite half, subnormals
  // included; only blocks holding an infinity or NaN take the integer steps.
  const __m128i exponent = _mm_set1_epi16(0x7C00);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i special = _mm_cmpeq_epi16(_mm_and_si128(h, exponent), exponent);
    _mm256_storeu_ps(dst + i, _mm_testz_si128(special, special) ? _mm256_cvtph_ps(h) : widen8(h));
  }
  for (; i < n; ++i) dst[i] = widen(src[i]);
#else
  mvr_convert_f16_to_f32_portable(src, dst, n);
#endif
}

extern "C" void mvr_convert_f32_to_f16_portable(const float* src, uint16_t* dst, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8)
    vst1q_u16(dst + i, vcombine_u16(narrow4(vld1q_f32(src + i)), narrow4(vld1q_f32(src + i + 4))));
  for (; i < n; ++i) dst[i] = narrow(src[i]);
}

extern "C" void mvr_convert_f16_to_f32_portable(const uint16_t* src, float* dst, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint16x8_t h = vld1q_u16(src + i);
    vst1q_f32(dst + i, widen4(vget_low_u16(h)));
    vst1q_f32(dst + i + 4, widen4(vget_high_u16(h)));
  }
  for (; i < n; ++i) dst[i] = widen(src[i]);
}
