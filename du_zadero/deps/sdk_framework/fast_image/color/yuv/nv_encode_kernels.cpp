// Packed colour -> NV12/NV21, full range with 7-bit weights:
//   Y = (38R + 74G + 16B + 64) >> 7
//   U = 128 + clamp((-22R - 43G + 65B + 64) >> 7, -128, 127)
//   V = 128 + clamp((67R - 55G - 12B + 64) >> 7, -128, 127)
// Chroma comes from the top-left pixel of each 2x2 block (no averaging): the
// even columns of the even rows. All sums fit 16-bit lanes.
#include <cstddef>

#include "velrix_yuv_kernels.h"
#include "yuv_avx2.h"
#include "yuv_pixels.h"

namespace {

inline uint8_t luma_of(int32_t r, int32_t g, int32_t b) {
  const int32_t y = (38 * r + 74 * g + 16 * b + 64) >> 7;
  return static_cast<uint8_t>(y > 255 ? 255 : y);
}

inline uint8_t chroma_of(int32_t sum) {
  int32_t c = sum >> 7;
  c = c < -128 ? -128 : (c > 127 ? 127 : c);
  return static_cast<uint8_t>(128 + c);
}

inline uint8_t u_of(int32_t r, int32_t g, int32_t b) {
  return chroma_of(-22 * r - 43 * g + 65 * b + 64);
}

inline uint8_t v_of(int32_t r, int32_t g, int32_t b) {
  return chroma_of(67 * r - 55 * g - 12 * b + 64);
}

#if VELRIX_YUV_AVX2
// The same 16-bit arithmetic on 32 pixels per step; returns the first column
// it left to the reference loop.
template <bool kVuOrder, int kBytes, int kBlue, bool kChroma>
int32_t encode_row_avx2(int32_t cols, const uint8_t* src, uint8_t* luma, uint8_t* uv) {
  const velrix_yuv::NvWeights& w = velrix_yuv::kNvWeights;
  const __m256i w_yr = _mm256_set1_epi16(w.enc_luma_r), w_yg = _mm256_set1_epi16(w.enc_luma_g);
  const __m256i w_yb = _mm256_set1_epi16(w.enc_luma_b), round = _mm256_set1_epi16(128);
  const __m256i w_ur = _mm256_set1_epi16(w.enc_u_r), w_ug = _mm256_set1_epi16(w.enc_u_g);
  const __m256i w_ub = _mm256_set1_epi16(w.enc_u_b), w_vr = _mm256_set1_epi16(w.enc_v_r);
  const __m256i w_vg = _mm256_set1_epi16(w.enc_v_g), w_vb = _mm256_set1_epi16(w.enc_v_b);
  const __m256i offset = _mm256_set1_epi16(64 + (128 << 7)), zero = _mm256_setzero_si256();
  int32_t x = 0;
  for (; x + 32 <= cols; x += 32) {
    __m256i r[2], g[2], b[2];
    for (int h = 0; h < 2; ++h) {
      __m256i c0, c1, c2;
      velrix_yuv_avx2::load16_wide<kBytes>(src + (x + 16 * h) * kBytes, c0, c1, c2);
      r[h] = kBlue == 0 ? c2 : c0;
      g[h] = c1;
      b[h] = kBlue == 0 ? c0 : c2;
    }
    __m256i y[2];
    for (int h = 0; h < 2; ++h) {
      const __m256i sum =
          _mm256_add_epi16(_mm256_mullo_epi16(r[h], w_yr), _mm256_mullo_epi16(g[h], w_yg));
      y[h] = _mm256_add_epi16(_mm256_add_epi16(sum, _mm256_mullo_epi16(b[h], w_yb)), round);
      y[h] = _mm256_srli_epi16(y[h], 8);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(luma + x), velrix_yuv_avx2::pack_u8(y[0], y[1]));
    if constexpr (kChroma) {
      const __m256i re = velrix_yuv_avx2::even_lanes(r[0], r[1]);
      const __m256i ge = velrix_yuv_avx2::even_lanes(g[0], g[1]);
      const __m256i be = velrix_yuv_avx2::even_lanes(b[0], b[1]);
      __m256i su = _mm256_sub_epi16(_mm256_mullo_epi16(be, w_ub), _mm256_mullo_epi16(re, w_ur));
      su = _mm256_sub_epi16(su, _mm256_mullo_epi16(ge, w_ug));
      __m256i sv = _mm256_sub_epi16(_mm256_mullo_epi16(re, w_vr), _mm256_mullo_epi16(ge, w_vg));
      sv = _mm256_sub_epi16(sv, _mm256_mullo_epi16(be, w_vb));
      const __m256i u = _mm256_max_epi16(_mm256_srai_epi16(_mm256_adds_epi16(su, offset), 7), zero);
      const __m256i v = _mm256_max_epi16(_mm256_srai_epi16(_mm256_adds_epi16(sv, offset), 7), zero);
      const __m256i pairs = kVuOrder ? _mm256_or_si256(v, _mm256_slli_epi16(u, 8))
                                     : _mm256_or_si256(u, _mm256_slli_epi16(v, 8));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(uv + x), pairs);
    }
  }
  return x;
}

// 4-byte pixels: the weighted sums come straight from the packed bytes with
// byte-pair multiply-adds. The luma weights are the halved ones (38, 74, 16):
// (s + 64) >> 7 of the halved sum s is the high byte of the doubled sum plus
// 128, and no sum comes near the 16-bit limits, so every value is the
// reference's.
template <bool kVuOrder, int kBlue, bool kChroma>
int32_t encode_row_avx2_c4(int32_t cols, const uint8_t* src, uint8_t* luma, uint8_t* uv) {
  const velrix_yuv::NvWeights& w = velrix_yuv::kNvWeights;
  auto weights = [](int r, int g, int b) {
    const int8_t c[4] = {static_cast<int8_t>(kBlue == 0 ? b : r), static_cast<int8_t>(g),
                         static_cast<int8_t>(kBlue == 0 ? r : b), 0};
    int32_t v;
    __builtin_memcpy(&v, c, 4);
    return _mm256_set1_epi32(v);
  };
  const __m256i w_y = weights(w.enc_luma_r / 2, w.enc_luma_g / 2, w.enc_luma_b / 2);
  const __m256i w_u = weights(-w.enc_u_r, -w.enc_u_g, w.enc_u_b);
  const __m256i w_v = weights(w.enc_v_r, -w.enc_v_g, -w.enc_v_b);
  const __m256i round = _mm256_set1_epi16(64);
  const __m256i offset = _mm256_set1_epi16(64 + (128 << 7)), zero = _mm256_setzero_si256();
  // hadd of two vectors of 8 pixels each leaves 4-pixel groups in the order
  // 0, 2, 4, 6 | 1, 3, 5, 7 (as 32-bit words after packing); this restores it.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  auto sums = [](__m256i a, __m256i b, __m256i wts) {
    return _mm256_hadd_epi16(_mm256_maddubs_epi16(a, wts), _mm256_maddubs_epi16(b, wts));
  };
  int32_t x = 0;
  for (; x + 32 <= cols; x += 32) {
    const __m256i* s = reinterpret_cast<const __m256i*>(src + 4 * x);
    const __m256i p0 = _mm256_loadu_si256(s), p1 = _mm256_loadu_si256(s + 1);
    const __m256i p2 = _mm256_loadu_si256(s + 2), p3 = _mm256_loadu_si256(s + 3);
    const __m256i y01 = _mm256_srli_epi16(_mm256_add_epi16(sums(p0, p1, w_y), round), 7);
    const __m256i y23 = _mm256_srli_epi16(_mm256_add_epi16(sums(p2, p3, w_y), round), 7);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(luma + x),
                        _mm256_permutevar8x32_epi32(_mm256_packus_epi16(y01, y23), order));
    if constexpr (kChroma) {
      // The even pixels: words 0 and 2 of every 128-bit half.
      auto evens = [](__m256i a, __m256i b) {
        return _mm256_castps_si256(
            _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), 0x88));
      };
      const __m256i e01 = evens(p0, p1), e23 = evens(p2, p3);
      const __m256i u = _mm256_max_epi16(
          _mm256_srai_epi16(_mm256_adds_epi16(sums(e01, e23, w_u), offset), 7), zero);
      const __m256i v = _mm256_max_epi16(
          _mm256_srai_epi16(_mm256_adds_epi16(sums(e01, e23, w_v), offset), 7), zero);
      const __m256i pairs = kVuOrder ? _mm256_or_si256(v, _mm256_slli_epi16(u, 8))
                                     : _mm256_or_si256(u, _mm256_slli_epi16(v, 8));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(uv + x),
                          _mm256_permutevar8x32_epi32(pairs, order));
    }
  }
  return x;
}
#endif

// One source row: luma always, chroma pairs too for the top row of a pair
// (kChroma; uv then points at the chroma row). The native flavour (kNative)
// first runs its own blocks where it has them.
template <bool kVuOrder, int kBytes, int kBlue, bool kChroma, bool kNative>
void encode_row(int32_t cols, const uint8_t* src, uint8_t* luma, uint8_t* uv) {
  int32_t x = 0;
#if VELRIX_YUV_AVX2
  if constexpr (kNative && kBytes == 4) {
    x = encode_row_avx2_c4<kVuOrder, kBlue, kChroma>(cols, src, luma, uv);
  } else if constexpr (kNative) {
    x = encode_row_avx2<kVuOrder, kBytes, kBlue, kChroma>(cols, src, luma, uv);
  }
#endif
  const velrix_yuv::NvWeights& w = velrix_yuv::kNvWeights;
  const uint16x8_t w_yr = vdupq_n_u16(w.enc_luma_r), w_yg = vdupq_n_u16(w.enc_luma_g);
  const uint16x8_t w_yb = vdupq_n_u16(w.enc_luma_b);
  const int16x8_t w_ur = vdupq_n_s16(w.enc_u_r), w_ug = vdupq_n_s16(w.enc_u_g);
  const int16x8_t w_ub = vdupq_n_s16(w.enc_u_b), w_vr = vdupq_n_s16(w.enc_v_r);
  const int16x8_t w_vg = vdupq_n_s16(w.enc_v_g), w_vb = vdupq_n_s16(w.enc_v_b);
  for (; x + 16 <= cols; x += 16) {
    uint16x8_t c0[2], c1[2], c2[2];
    velrix_yuv::load16_wide<kBytes>(src + x * kBytes, c0, c1, c2);
    const uint16x8_t* r = kBlue == 0 ? c2 : c0;
    const uint16x8_t* g = c1;
    const uint16x8_t* b = kBlue == 0 ? c0 : c2;
    uint16x8_t y[2];
    for (int h = 0; h < 2; ++h) {
      const uint16x8_t sum = vaddq_u16(vmulq_u16(r[h], w_yr), vmulq_u16(g[h], w_yg));
      y[h] = vaddq_u16(vaddq_u16(sum, vmulq_u16(b[h], w_yb)), vdupq_n_u16(128));
    }
    // With doubled weights the luma is the high byte of each lane (the sum
    // stays below 2^16).
    vst1q_u8(luma + x, vuzp2q_u8(vreinterpretq_u8_u16(y[0]), vreinterpretq_u8_u16(y[1])));
    if constexpr (kChroma) {
      // Even columns carry the chroma of their block.
      const int16x8_t re = vreinterpretq_s16_u16(vuzp1q_u16(r[0], r[1]));
      const int16x8_t ge = vreinterpretq_s16_u16(vuzp1q_u16(g[0], g[1]));
      const int16x8_t be = vreinterpretq_s16_u16(vuzp1q_u16(b[0], b[1]));
      int16x8_t su = vsubq_s16(vmulq_s16(be, w_ub), vmulq_s16(re, w_ur));
      su = vsubq_s16(su, vmulq_s16(ge, w_ug));
      int16x8_t sv = vsubq_s16(vmulq_s16(re, w_vr), vmulq_s16(ge, w_vg));
      sv = vsubq_s16(sv, vmulq_s16(be, w_vb));
      // 128 + clamp((s + 64) >> 7, -128, 127) for |s| <= 16575: adding the
      // rounding term and 128 << 7 with saturation at 32767 caps the result
      // at 255 after the shift; only -1 (from negative sums) remains to lift.
      const int16x8_t offset = vdupq_n_s16(64 + (128 << 7)), zero = vdupq_n_s16(0);
      const uint16x8_t u =
          vreinterpretq_u16_s16(vmaxq_s16(vshrq_n_s16(vqaddq_s16(su, offset), 7), zero));
      const uint16x8_t v =
          vreinterpretq_u16_s16(vmaxq_s16(vshrq_n_s16(vqaddq_s16(sv, offset), 7), zero));
      const uint16x8_t pairs = kVuOrder ? vorrq_u16(v, vshlq_n_u16(u, 8))
                                        : vorrq_u16(u, vshlq_n_u16(v, 8));
      vst1q_u8(uv + x, vreinterpretq_u8_u16(pairs));
    }
  }
  for (; x < cols; ++x) {
    const uint8_t* p = src + x * kBytes;
    const int32_t r = p[2 - kBlue], g = p[1], b = p[kBlue];
    luma[x] = luma_of(r, g, b);
    if (kChroma && (x & 1) == 0) {
      uv[x + (kVuOrder ? 1 : 0)] = u_of(r, g, b);
      uv[x + (kVuOrder ? 0 : 1)] = v_of(r, g, b);
    }
  }
}

template <bool kVuOrder, int kBytes, int kBlue, bool kNative>
void encode_frame(int32_t rows, int32_t cols, int32_t src_step, const uint8_t* src,
                  int32_t step, uint8_t* luma, uint8_t* chroma) {
  if (rows < 1 || cols < 1) return;
  const ptrdiff_t ss = src_step, s = step;
  for (ptrdiff_t r = 0; r < rows; ++r) {
    if ((r & 1) == 0) {
      encode_row<kVuOrder, kBytes, kBlue, true, kNative>(cols, src + r * ss, luma + r * s,
                                                chroma + (r / 2) * s);
    } else {
      encode_row<kVuOrder, kBytes, kBlue, false, kNative>(cols, src + r * ss, luma + r * s, nullptr);
    }
  }
}

}  // namespace

#define VELRIX_DEFINE_NV_ENCODE_FLAVOUR(name, suffix, native, vu, bytes, blue)              \
  void velrix_##name##suffix(int32_t rows, int32_t cols, int32_t src_step, const uint8_t* src, \
                             int32_t dst_step, uint8_t* dst) {                               \
    encode_frame<vu, bytes, blue, native>(rows, cols, src_step, src, dst_step, dst,           \
                                          dst + static_cast<ptrdiff_t>(rows) * dst_step);     \
  }                                                                                           \
  void velrix_##name##_planes##suffix(int32_t rows, int32_t cols, int32_t src_step,           \
                                      const uint8_t* src, int32_t luma_step, uint8_t* luma,   \
                                      uint8_t* chroma) {                                      \
    encode_frame<vu, bytes, blue, native>(rows, cols, src_step, src, luma_step, luma,         \
                                          chroma);                                            \
  }
#define VELRIX_DEFINE_NV_ENCODE(name, vu, bytes, blue)                  \
  VELRIX_DEFINE_NV_ENCODE_FLAVOUR(name, _kernel, true, vu, bytes, blue) \
  VELRIX_DEFINE_NV_ENCODE_FLAVOUR(name, _reference_kernel, false, vu, bytes, blue)

VELRIX_DEFINE_NV_ENCODE(rgb24_to_nv12, false, 3, 2)
VELRIX_DEFINE_NV_ENCODE(bgr24_to_nv12, false, 3, 0)
VELRIX_DEFINE_NV_ENCODE(rgba_to_nv12, false, 4, 2)
VELRIX_DEFINE_NV_ENCODE(bgra_to_nv12, false, 4, 0)
VELRIX_DEFINE_NV_ENCODE(rgb24_to_nv21, true, 3, 2)
VELRIX_DEFINE_NV_ENCODE(bgr24_to_nv21, true, 3, 0)
VELRIX_DEFINE_NV_ENCODE(rgba_to_nv21, true, 4, 2)
VELRIX_DEFINE_NV_ENCODE(bgra_to_nv21, true, 4, 0)
