// Planar <-> blocked-by-4 layout of 8-bit tensors, and quantisation straight
// into the blocked layout.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "dz/simd.h"
#include "mvr_convert.h"
#include "mvr_quant_internal.h"

#if defined(__AVX2__) && !DZ_NATIVE_NEON
#include <immintrin.h>
#define MVR_LAYOUT_NATIVE 1
#else
#define MVR_LAYOUT_NATIVE 0
#endif

namespace {

#if MVR_LAYOUT_NATIVE
// mvr_quant::quantize16_trunc on 32 elements in AVX2, the same bytes for
// every input: the same product, sum and truncation, with the saturating
// conversion folded into one clamp. minps(256, w) keeps a NaN w, which
// converts to INT_MIN like every value below -2^31; the unsigned saturating
// packs turn those and all negatives into 0 (as Arm's NaN -> 0, the maximum
// with 0 and the narrowing do), and everything from 256 up into 255. The
// bytes come in the packs' order: elements 0..3, 8..11, 16..19, 24..27 |
// 4..7, 12..15, 20..23, 28..31.
__m256i quantize32_trunc_packed(const float* p, __m256 vmin, __m256 vinv) {
  const __m256 half = _mm256_set1_ps(0.5f), top = _mm256_set1_ps(256.0f);
  __m256i q[4];
  for (int j = 0; j < 4; ++j) {
    const __m256 v = _mm256_mul_ps(vinv, _mm256_sub_ps(_mm256_loadu_ps(p + 8 * j), vmin));
    q[j] = _mm256_cvttps_epi32(_mm256_min_ps(top, _mm256_add_ps(v, half)));
  }
  return _mm256_packus_epi16(_mm256_packus_epi32(q[0], q[1]), _mm256_packus_epi32(q[2], q[3]));
}

// Stores 32 4-byte pixels from four channel vectors in the packs' order
// above: interleaving such vectors gives pixels 0..7, 8..15, 16..23 and
// 24..31 in order, one vector each.
inline void store4x32_packed(uint8_t* dst, __m256i c0, __m256i c1, __m256i c2, __m256i c3) {
  const __m256i lo01 = _mm256_unpacklo_epi8(c0, c1), hi01 = _mm256_unpackhi_epi8(c0, c1);
  const __m256i lo23 = _mm256_unpacklo_epi8(c2, c3), hi23 = _mm256_unpackhi_epi8(c2, c3);
  __m256i* d = reinterpret_cast<__m256i*>(dst);
  _mm256_storeu_si256(d, _mm256_unpacklo_epi16(lo01, lo23));
  _mm256_storeu_si256(d + 1, _mm256_unpackhi_epi16(lo01, lo23));
  _mm256_storeu_si256(d + 2, _mm256_unpacklo_epi16(hi01, hi23));
  _mm256_storeu_si256(d + 3, _mm256_unpackhi_epi16(hi01, hi23));
}
#endif

struct Shape {
  int64_t groups, plane, planar_batch, blocked_batch;
};

// Empty tensors and missing buffers leave dst untouched.
bool has_work(const void* src, int N, int C, int H, int W, const void* dst) {
  return N >= 1 && C >= 1 && H >= 1 && W >= 1 && src != nullptr && dst != nullptr;
}

Shape shape_of(int C, int H, int W) {
  const int64_t groups = (C + 3) / 4;
  const int64_t plane = static_cast<int64_t>(H) * W;
  return {groups, plane, static_cast<int64_t>(C) * plane, groups * 4 * plane};
}

// vst4q_u8: SIMDe stores it byte by byte, so elsewhere the same interleave
// is built from zips (unpacks on x86): a0 b0 c0 d0 a1 b1 c1 d1 ...
inline void store_interleaved4(uint8_t* p, const uint8x16x4_t& v) {
#if DZ_NATIVE_NEON
  vst4q_u8(p, v);
#else
  const uint16x8_t ab_lo = vreinterpretq_u16_u8(vzip1q_u8(v.val[0], v.val[1]));
  const uint16x8_t ab_hi = vreinterpretq_u16_u8(vzip2q_u8(v.val[0], v.val[1]));
  const uint16x8_t cd_lo = vreinterpretq_u16_u8(vzip1q_u8(v.val[2], v.val[3]));
  const uint16x8_t cd_hi = vreinterpretq_u16_u8(vzip2q_u8(v.val[2], v.val[3]));
  vst1q_u8(p, vreinterpretq_u8_u16(vzip1q_u16(ab_lo, cd_lo)));
  vst1q_u8(p + 16, vreinterpretq_u8_u16(vzip2q_u16(ab_lo, cd_lo)));
  vst1q_u8(p + 32, vreinterpretq_u8_u16(vzip1q_u16(ab_hi, cd_hi)));
  vst1q_u8(p + 48, vreinterpretq_u8_u16(vzip2q_u16(ab_hi, cd_hi)));
#endif
}

// Writes the blocked order 16 pixels of a channel group at a time, then pixel
// by pixel; block16(n, c, k) gives channel c of pixels k..k+15 of batch n,
// one(n, c, k) a single value. Padding channels get the fill value.
// block32(n, c, k), where given (not null), first takes 32 pixels at a time
// as one AVX2 vector in the packs' order (quantize32_trunc_packed); its
// pixels follow the 16-pixel rule.
template <class Block32, class Block16, class One>
void to_block4(int N, int C, int H, int W, uint8_t fill, uint8_t* dst, Block32 block32,
               Block16 block16, One one) {
  const Shape s = shape_of(C, H, W);
  const uint8x16_t vfill = vdupq_n_u8(fill);
  for (int64_t n = 0; n < N; ++n) {
    uint8_t* out = dst + n * s.blocked_batch;
    for (int64_t g = 0; g < s.groups; ++g) {
      const int64_t real = C - g * 4 < 4 ? C - g * 4 : 4;
      int64_t k = 0;
#if MVR_LAYOUT_NATIVE
      if constexpr (!std::is_same_v<Block32, std::nullptr_t>) {
        const __m256i fill32 = _mm256_set1_epi8(static_cast<char>(fill));
        for (; k + 32 <= s.plane; k += 32) {
          __m256i v[4];
          for (int64_t j = 0; j < 4; ++j) v[j] = j < real ? block32(n, g * 4 + j, k) : fill32;
          store4x32_packed(out + (g * s.plane + k) * 4, v[0], v[1], v[2], v[3]);
        }
      }
#endif
      for (; k + 16 <= s.plane; k += 16) {
        uint8x16x4_t v;
        for (int64_t j = 0; j < 4; ++j) v.val[j] = j < real ? block16(n, g * 4 + j, k) : vfill;
        store_interleaved4(out + (g * s.plane + k) * 4, v);
      }
      for (; k < s.plane; ++k) {
        for (int64_t j = 0; j < 4; ++j) out[(g * s.plane + k) * 4 + j] = j < real ? one(n, g * 4 + j, k) : fill;
      }
    }
  }
}

}  // namespace

extern "C" void mvr_layout_planar_to_block4_u8(const uint8_t* src, int N, int C, int H, int W,
                                               uint8_t fill, uint8_t* dst) {
  if (!has_work(src, N, C, H, W, dst)) return;
  const Shape s = shape_of(C, H, W);
  for (int n = 0; n < N; ++n) {
    const uint8_t* in = src + n * s.planar_batch;
    uint8_t* out = dst + n * s.blocked_batch;
    for (int64_t g = 0; g < s.groups; ++g) {
      for (int64_t k = 0; k < s.plane; ++k) {
        for (int j = 0; j < 4; ++j) {
          const int64_t c = g * 4 + j;
          out[(g * s.plane + k) * 4 + j] = c < C ? in[c * s.plane + k] : fill;
        }
      }
    }
  }
}

extern "C" void mvr_layout_planar_to_block4_u8_neon(const uint8_t* src, int N, int C, int H, int W,
                                                    uint8_t fill, uint8_t* dst) {
  if (!has_work(src, N, C, H, W, dst)) return;
  const int64_t plane = static_cast<int64_t>(H) * W;
  to_block4(N, C, H, W, fill, dst, nullptr, [&](int64_t n, int64_t c, int64_t k) {
    return vld1q_u8(src + (n * C + c) * plane + k);
  }, [&](int64_t n, int64_t c, int64_t k) { return src[(n * C + c) * plane + k]; });
}

extern "C" void mvr_layout_block4_to_planar_u8(const uint8_t* src, int N, int C, int H, int W,
                                               uint8_t* dst) {
  if (!has_work(src, N, C, H, W, dst)) return;
  const Shape s = shape_of(C, H, W);
  for (int n = 0; n < N; ++n) {
    const uint8_t* in = src + n * s.blocked_batch;
    uint8_t* out = dst + n * s.planar_batch;
    for (int64_t c = 0; c < C; ++c) {
      for (int64_t k = 0; k < s.plane; ++k) out[c * s.plane + k] = in[((c / 4) * s.plane + k) * 4 + c % 4];
    }
  }
}

extern "C" void mvr_layout_block4_to_planar_u8_neon(const uint8_t* src, int N, int C, int H, int W,
                                                    uint8_t* dst) {
  if (!has_work(src, N, C, H, W, dst)) return;
  const Shape s = shape_of(C, H, W);
  for (int n = 0; n < N; ++n) {
    const uint8_t* in = src + n * s.blocked_batch;
    uint8_t* out = dst + n * s.planar_batch;
    for (int64_t g = 0; g < s.groups; ++g) {
      const int real = C - static_cast<int>(g * 4) < 4 ? C - static_cast<int>(g * 4) : 4;
      int64_t k = 0;
      for (; k + 16 <= s.plane; k += 16) {
        const uint8x16x4_t v = vld4q_u8(in + (g * s.plane + k) * 4);
        for (int j = 0; j < real; ++j) vst1q_u8(out + (g * 4 + j) * s.plane + k, v.val[j]);
      }
      for (; k < s.plane; ++k) {
        for (int j = 0; j < real; ++j) out[(g * 4 + j) * s.plane + k] = in[(g * s.plane + k) * 4 + j];
      }
    }
  }
}

extern "C" void mvr_quantize_planar_to_block4_u8(const float* src, int N, int C, int H, int W,
                                                 const mvr_quant_params* params, uint8_t fill,
                                                 uint8_t* dst) {
  if (!has_work(src, N, C, H, W, dst)) return;
  const int64_t plane = static_cast<int64_t>(H) * W;
  const float min = params->min;
  const float inv = 1.0f / params->scale;
  const float32x4_t vmin = vdupq_n_f32(min);
  const float32x4_t vinv = vdupq_n_f32(inv);
  const auto block16 = [&](int64_t n, int64_t c, int64_t k) {
    return mvr_quant::quantize16_trunc(src + (n * C + c) * plane + k, vmin, vinv);
  };
#if MVR_LAYOUT_NATIVE
  const __m256 vmin8 = _mm256_set1_ps(min), vinv8 = _mm256_set1_ps(inv);
  const auto block32 = [&](int64_t n, int64_t c, int64_t k) {
    return quantize32_trunc_packed(src + (n * C + c) * plane + k, vmin8, vinv8);
  };
#else
  const std::nullptr_t block32 = nullptr;
#endif
  to_block4(N, C, H, W, fill, dst, block32, block16, [&](int64_t n, int64_t c, int64_t k) {
    return mvr_quant::quantize_half_away(src[(n * C + c) * plane + k], min, inv);
  });
}
