// NV12/NV21 -> packed colour, full range with 6-bit chroma weights:
//   B = (64Y + 110u + 32) >> 6, G = (64Y - 24u - 44v + 32) >> 6, R = (64Y + 86v + 32) >> 6
// The chroma terms of a 2x2 block are formed once in 16-bit lanes; the vector
// path then works on bytes (see decode_rows).
#include <cstddef>

#include "velrix_yuv_kernels.h"
#include "yuv_avx2.h"
#include "yuv_pixels.h"

namespace {

using velrix_yuv::clamp_u8;

struct ChromaTerms {
  int32_t blue, green, red;
};

inline ChromaTerms chroma_terms(int32_t U, int32_t V) {
  const int32_t u = U - 128, v = V - 128;
  return {110 * u + 32, -24 * u - 44 * v + 32, 86 * v + 32};
}

template <int kBytes, int kBlue>
inline void put_pixel(uint8_t* d, int32_t y, const ChromaTerms& t) {
  const int32_t l = 64 * y;
  d[kBlue] = clamp_u8((l + t.blue) >> 6);
  d[1] = clamp_u8((l + t.green) >> 6);
  d[2 - kBlue] = clamp_u8((l + t.red) >> 6);
  if constexpr (kBytes == 4) d[3] = 255;
}

// Byte offsets of one channel for 8 chroma pairs, each doubled to the two
// columns it serves: up = max(d, 0) and down = max(-d, 0) for 16 pixels.
struct Offsets {
  uint8x16_t up, down;
};

inline Offsets offsets(int16x8_t d) {
  const uint8x16_t both = velrix_yuv::narrow_sat(d, vnegq_s16(d));
  return {vzip1q_u8(both, both), vzip2q_u8(both, both)};
}

inline uint8x16_t apply(uint8x16_t y, const Offsets& o) {
  return vqsubq_u8(vqaddq_u8(y, o.up), o.down);
}

template <int kBytes, int kBlue>
inline void convert16(const uint8_t* luma, const Offsets& ob, const Offsets& og,
                      const Offsets& orr, uint8_t* dst) {
  const uint8x16_t y = vld1q_u8(luma);
  const uint8x16_t b = apply(y, ob), g = apply(y, og), r = apply(y, orr);
  if constexpr (kBlue == 0) {
    velrix_yuv::store16<kBytes>(dst, b, g, r);
  } else {
    velrix_yuv::store16<kBytes>(dst, r, g, b);
  }
}

#if VELRIX_YUV_AVX2
// The same arithmetic on 32 pixels (16 chroma pairs) per step; returns the
// first column it left to the reference loop.
template <bool kVuOrder, int kBytes, int kBlue>
int32_t decode_rows_avx2(int32_t cols, const uint8_t* y0, const uint8_t* y1, const uint8_t* uv,
                         uint8_t* d0, uint8_t* d1) {
  const velrix_yuv::NvWeights& w = velrix_yuv::kNvWeights;
  const __m256i bias = _mm256_set1_epi16(32), mid = _mm256_set1_epi16(128);
  const __m256i w_bu = _mm256_set1_epi16(w.dec_blue_u), w_gu = _mm256_set1_epi16(w.dec_green_u);
  const __m256i w_gv = _mm256_set1_epi16(w.dec_green_v), w_rv = _mm256_set1_epi16(w.dec_red_v);
  const __m256i low = _mm256_set1_epi16(0xFF), zero = _mm256_setzero_si256();
  // Per channel: the offset bytes of 32 pixels, raising (up) and lowering
  // (down), from 16 chroma offsets d in 16-bit lanes. packus clamps to
  // 0..255 like the reference's narrowing; unpacking a vector with itself
  // doubles every byte, and the pack and unpack share their lane split, so
  // the pixels come out in order.
  struct Offsets {
    __m256i up, down;
  };
  auto offsets = [&](__m256i d) {
    const __m256i both = _mm256_packus_epi16(d, _mm256_sub_epi16(zero, d));
    return Offsets{_mm256_unpacklo_epi8(both, both), _mm256_unpackhi_epi8(both, both)};
  };
  auto apply = [](__m256i y, const Offsets& o) {
    return _mm256_subs_epu8(_mm256_adds_epu8(y, o.up), o.down);
  };
  auto convert32 = [&](const uint8_t* luma, const Offsets& ob, const Offsets& og,
                       const Offsets& orr, uint8_t* dst) {
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma));
    const __m256i b = apply(y, ob), g = apply(y, og), r = apply(y, orr);
    if constexpr (kBlue == 0) {
      velrix_yuv_avx2::store32<kBytes>(dst, b, g, r);
    } else {
      velrix_yuv_avx2::store32<kBytes>(dst, r, g, b);
    }
  };
  int32_t x = 0;
  for (; x + 32 <= cols; x += 32) {
    const __m256i pairs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(uv + x));
    const __m256i first = _mm256_and_si256(pairs, low), second = _mm256_srli_epi16(pairs, 8);
    const __m256i u = _mm256_sub_epi16(kVuOrder ? second : first, mid);
    const __m256i v = _mm256_sub_epi16(kVuOrder ? first : second, mid);
    const __m256i db = _mm256_srai_epi16(_mm256_add_epi16(_mm256_mullo_epi16(u, w_bu), bias), 6);
    const __m256i dg = _mm256_srai_epi16(
        _mm256_sub_epi16(_mm256_sub_epi16(bias, _mm256_mullo_epi16(u, w_gu)),
                         _mm256_mullo_epi16(v, w_gv)),
        6);
    const __m256i dr = _mm256_srai_epi16(_mm256_add_epi16(_mm256_mullo_epi16(v, w_rv), bias), 6);
    const Offsets ob = offsets(db), og = offsets(dg), orr = offsets(dr);
    convert32(y0 + x, ob, og, orr, d0 + x * kBytes);
    if (y1) convert32(y1 + x, ob, og, orr, d1 + x * kBytes);
  }
  return x;
}
#endif

// One luma row, or two (y1 and d1 not null) that share the chroma row; the
// native flavour (kNative) first runs its own blocks where it has them.
template <bool kVuOrder, int kBytes, int kBlue, bool kNative>
void decode_rows(int32_t cols, const uint8_t* y0, const uint8_t* y1, const uint8_t* uv,
                 uint8_t* d0, uint8_t* d1) {
  int32_t x = 0;
#if VELRIX_YUV_AVX2
  if constexpr (kNative) x = decode_rows_avx2<kVuOrder, kBytes, kBlue>(cols, y0, y1, uv, d0, d1);
#endif
  const int16x8_t bias = vdupq_n_s16(32);
  const velrix_yuv::NvWeights& w = velrix_yuv::kNvWeights;
  const int16x8_t w_bu = vdupq_n_s16(w.dec_blue_u), w_gu = vdupq_n_s16(w.dec_green_u);
  const int16x8_t w_gv = vdupq_n_s16(w.dec_green_v), w_rv = vdupq_n_s16(w.dec_red_v);
  for (; x + 16 <= cols; x += 16) {
    // Eight chroma pairs as 16-bit lanes: first byte low, second byte high.
    const uint16x8_t pairs = vreinterpretq_u16_u8(vld1q_u8(uv + x));
    const int16x8_t first = vreinterpretq_s16_u16(vandq_u16(pairs, vdupq_n_u16(0xFF)));
    const int16x8_t second = vreinterpretq_s16_u16(vshrq_n_u16(pairs, 8));
    const int16x8_t u = vsubq_s16(kVuOrder ? second : first, vdupq_n_s16(128));
    const int16x8_t v = vsubq_s16(kVuOrder ? first : second, vdupq_n_s16(128));
    // (64Y + t) >> 6 equals Y + (t >> 6), 64Y being a multiple of 64: each
    // channel is the luma byte plus an offset of its block (-220 .. 219),
    // added with byte saturation, which is the clamp to 0..255.
    const int16x8_t db = vshrq_n_s16(vaddq_s16(vmulq_s16(u, w_bu), bias), 6);
    const int16x8_t dg =
        vshrq_n_s16(vsubq_s16(vsubq_s16(bias, vmulq_s16(u, w_gu)), vmulq_s16(v, w_gv)), 6);
    const int16x8_t dr = vshrq_n_s16(vaddq_s16(vmulq_s16(v, w_rv), bias), 6);
    const Offsets ob = offsets(db), og = offsets(dg), orr = offsets(dr);
    convert16<kBytes, kBlue>(y0 + x, ob, og, orr, d0 + x * kBytes);
    if (y1) convert16<kBytes, kBlue>(y1 + x, ob, og, orr, d1 + x * kBytes);
  }
  // Pixel pairs, then the odd last column with the pair at bytes cols-1, cols.
  for (; x < cols; x += 2) {
    const ChromaTerms t =
        kVuOrder ? chroma_terms(uv[x + 1], uv[x]) : chroma_terms(uv[x], uv[x + 1]);
    const bool pair = x + 1 < cols;
    put_pixel<kBytes, kBlue>(d0 + x * kBytes, y0[x], t);
    if (pair) put_pixel<kBytes, kBlue>(d0 + (x + 1) * kBytes, y0[x + 1], t);
    if (y1) {
      put_pixel<kBytes, kBlue>(d1 + x * kBytes, y1[x], t);
      if (pair) put_pixel<kBytes, kBlue>(d1 + (x + 1) * kBytes, y1[x + 1], t);
    }
  }
}

template <bool kVuOrder, int kBytes, int kBlue, bool kNative>
void decode_frame(int32_t rows, int32_t cols, int32_t step, const uint8_t* luma,
                  const uint8_t* chroma, int32_t dst_step, uint8_t* dst) {
  if (rows < 1 || cols < 1) return;
  const ptrdiff_t s = step, ds = dst_step;
  for (int32_t k = 0; 2 * k + 1 < rows; ++k) {
    const ptrdiff_t r = 2 * static_cast<ptrdiff_t>(k);
    decode_rows<kVuOrder, kBytes, kBlue, kNative>(cols, luma + r * s, luma + (r + 1) * s, chroma + k * s,
                                         dst + r * ds, dst + (r + 1) * ds);
  }
  if (rows & 1) {
    const ptrdiff_t r = rows - 1;
    decode_rows<kVuOrder, kBytes, kBlue, kNative>(cols, luma + r * s, nullptr, chroma + (r / 2) * s,
                                         dst + r * ds, nullptr);
  }
}

}  // namespace

#define VELRIX_DEFINE_NV_DECODE_FLAVOUR(name, suffix, native, vu, bytes, blue)              \
  void velrix_##name##suffix(int32_t rows, int32_t cols, int32_t src_step, const uint8_t* src, \
                             int32_t dst_step, uint8_t* dst) {                               \
    decode_frame<vu, bytes, blue, native>(rows, cols, src_step, src,                          \
                                          src + static_cast<ptrdiff_t>(rows) * src_step,      \
                                          dst_step, dst);                                     \
  }                                                                                           \
  void velrix_##name##_planes##suffix(int32_t rows, int32_t cols, int32_t step,               \
                                      const uint8_t* luma, const uint8_t* chroma,             \
                                      int32_t dst_step, uint8_t* dst) {                       \
    decode_frame<vu, bytes, blue, native>(rows, cols, step, luma, chroma, dst_step, dst);     \
  }
#define VELRIX_DEFINE_NV_DECODE(name, vu, bytes, blue)                        \
  VELRIX_DEFINE_NV_DECODE_FLAVOUR(name, _kernel, true, vu, bytes, blue)       \
  VELRIX_DEFINE_NV_DECODE_FLAVOUR(name, _reference_kernel, false, vu, bytes, blue)

VELRIX_DEFINE_NV_DECODE(nv12_to_rgb24, false, 3, 2)
VELRIX_DEFINE_NV_DECODE(nv12_to_bgr24, false, 3, 0)
VELRIX_DEFINE_NV_DECODE(nv12_to_rgba, false, 4, 2)
VELRIX_DEFINE_NV_DECODE(nv12_to_bgra, false, 4, 0)
VELRIX_DEFINE_NV_DECODE(nv21_to_rgb24, true, 3, 2)
VELRIX_DEFINE_NV_DECODE(nv21_to_bgr24, true, 3, 0)
VELRIX_DEFINE_NV_DECODE(nv21_to_rgba, true, 4, 2)
VELRIX_DEFINE_NV_DECODE(nv21_to_bgra, true, 4, 0)
