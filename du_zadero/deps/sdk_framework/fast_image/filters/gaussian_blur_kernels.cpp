// Separable Gaussian blur: a row pass into a scratch image, then a column pass
// into the destination. Interior runs need no index tests; only the
// a = ksize / 2 edge columns and rows mirror (reflect-101). Vector blocks and
// scalar tails compute the same sums: every product is rounded before it is
// added, taps accumulate from zero in tap order.
//
// Byte images are rounded to bytes after each pass. The row-pass results are
// kept as floats holding those byte values, and each source row is widened to
// floats once, so the taps never convert.
//
// On x86-64 with AVX2 the long runs go through 8-lane blocks that do the same
// per-value arithmetic (same products, same order of additions, same rounding
// and limits); the 128-bit path stays the reference and is built everywhere.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "dz/saturate.h"
#include "dz/simd.h"
#include "scratch_buffer.h"
#include "velrix_filters_kernels.h"

#if defined(__AVX2__) && !defined(__aarch64__)
#define VELRIX_GAUSS_AVX2 1
#include <immintrin.h>
#else
#define VELRIX_GAUSS_AVX2 0
#endif

namespace {

using velrix::reflect101;

// What a pass stores: float sums, byte-rounded sums kept as floats (the byte
// row pass), or bytes.
enum class Out { kFloat, kByteValue, kByte };

// Byte rounding: add 0.5 (unless the sum already carries it), truncate toward
// zero, limit to 0 ... 255.
inline int32_t round_byte(float s) {
  const int32_t v = dz::saturate_f32_to_i32(s);
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}

template <Out O, class OutT>
inline void store_one(float s, bool seven, OutT* d) {
  if constexpr (O == Out::kFloat) {
    *d = s;
  } else {
    *d = static_cast<OutT>(round_byte(seven ? s : s + 0.5f));
  }
}

inline int32x4_t round4(float32x4_t v, bool seven) {
  if (!seven) v = vaddq_f32(v, vdupq_n_f32(0.5f));
  const int32x4_t i = vcvtq_s32_f32(v);
  return vminq_s32(vmaxq_s32(i, vdupq_n_s32(0)), vdupq_n_s32(255));
}

// Where a pass finds tap t of a run: rows of the scratch ring by pointer, or
// values of one row spaced `stride` apart.
struct StrideTaps {
  const float* base;
  ptrdiff_t stride;
  const float* operator()(int32_t t) const { return base + t * stride; }
};
struct RowTaps {
  const float* const* rows;
  const float* operator()(int32_t t) const { return rows[t]; }
};

// Stores four finished sums.
template <Out O, class OutT>
inline void store4(float32x4_t v, bool seven, OutT* out) {
  if constexpr (O == Out::kFloat) {
    vst1q_f32(out, v);
  } else if constexpr (O == Out::kByteValue) {
    vst1q_f32(out, vcvtq_f32_s32(round4(v, seven)));
  } else {
    const uint16x4_t h = vqmovun_s32(round4(v, seven));
    const uint8x8_t b = vqmovn_u16(vcombine_u16(h, h));
    const uint32_t word = vget_lane_u32(vreinterpret_u32_u8(b), 0);
    std::memcpy(out, &word, 4);
  }
}

// out[e] = sum over t of w[t] * tap_t[e], for e in [0, n). The seven-tap
// form of grey bytes adds the rounding half right after the first product
// (w0 p0 + 0.5 + w1 p1 + ...) and then only truncates.
#if VELRIX_GAUSS_AVX2
// Eight finished sums as round4 leaves them: limited to 0 ... 255 after
// truncation, NaN as 0 (max_ps returns its second operand for a NaN).
inline __m256i round8(__m256 v, bool seven) {
  if (!seven) v = _mm256_add_ps(v, _mm256_set1_ps(0.5f));
  v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
  return _mm256_cvttps_epi32(v);
}

// The blocks of conv in 8 lanes, 32 values at a time; returns how many
// values it did.
template <Out O, class Taps, class OutT>
int64_t conv_avx2(const Taps& taps, const float* w, int32_t k, int64_t n, OutT* out, bool seven) {
  constexpr int kBlocks = 4;
  const __m256 zero = _mm256_setzero_ps(), half = _mm256_set1_ps(0.5f);
  int64_t e = 0;
  for (; e + 8 * kBlocks <= n; e += 8 * kBlocks) {
    __m256 acc[kBlocks];
    const float* p = taps(0) + e;
    __m256 wt = _mm256_set1_ps(w[0]);
    for (int j = 0; j < kBlocks; ++j) {
      acc[j] = _mm256_add_ps(zero, _mm256_mul_ps(wt, _mm256_loadu_ps(p + 8 * j)));
      if (seven) acc[j] = _mm256_add_ps(acc[j], half);
    }
    for (int32_t t = 1; t < k; ++t) {
      p = taps(t) + e;
      wt = _mm256_set1_ps(w[t]);
      for (int j = 0; j < kBlocks; ++j)
        acc[j] = _mm256_add_ps(acc[j], _mm256_mul_ps(wt, _mm256_loadu_ps(p + 8 * j)));
    }
    OutT* o = out + e;
    if constexpr (O == Out::kFloat) {
      for (int j = 0; j < kBlocks; ++j) _mm256_storeu_ps(o + 8 * j, acc[j]);
    } else if constexpr (O == Out::kByteValue) {
      for (int j = 0; j < kBlocks; ++j)
        _mm256_storeu_ps(o + 8 * j, _mm256_cvtepi32_ps(round8(acc[j], seven)));
    } else {
      for (int j = 0; j < kBlocks; j += 2) {
        // 16 words in order, then 16 bytes (values are already 0 ... 255).
        const __m256i words = _mm256_permute4x64_epi64(
            _mm256_packus_epi32(round8(acc[j], seven), round8(acc[j + 1], seven)), 0xD8);
        const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(words),
                                               _mm256_extracti128_si256(words, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8 * j), bytes);
      }
    }
  }
  return e;
}
#endif

template <bool kNative, Out O, class Taps, class OutT>
void conv(const Taps& taps, const float* w, int32_t k, int64_t n, OutT* out, bool seven) {
  constexpr int kBlocks = 4;
  const float32x4_t zero = vdupq_n_f32(0.0f), half = vdupq_n_f32(0.5f);
  int64_t e = 0;
#if VELRIX_GAUSS_AVX2
  if constexpr (kNative) e = conv_avx2<O>(taps, w, k, n, out, seven);
#endif
  for (; e + 4 * kBlocks <= n; e += 4 * kBlocks) {
    float32x4_t acc[kBlocks];
    const float* p = taps(0) + e;
    float32x4_t wt = vdupq_n_f32(w[0]);
    for (int j = 0; j < kBlocks; ++j) {
      acc[j] = vaddq_f32(zero, vmulq_f32(wt, vld1q_f32(p + 4 * j)));
      if (seven) acc[j] = vaddq_f32(acc[j], half);
    }
    for (int32_t t = 1; t < k; ++t) {
      p = taps(t) + e;
      wt = vdupq_n_f32(w[t]);
      for (int j = 0; j < kBlocks; ++j)
        acc[j] = vaddq_f32(acc[j], vmulq_f32(wt, vld1q_f32(p + 4 * j)));
    }
    for (int j = 0; j < kBlocks; ++j) store4<O>(acc[j], seven, out + e + 4 * j);
  }
  for (; e + 4 <= n; e += 4) {
    float32x4_t acc = vaddq_f32(zero, vmulq_f32(vdupq_n_f32(w[0]), vld1q_f32(taps(0) + e)));
    if (seven) acc = vaddq_f32(acc, half);
    for (int32_t t = 1; t < k; ++t)
      acc = vaddq_f32(acc, vmulq_f32(vdupq_n_f32(w[t]), vld1q_f32(taps(t) + e)));
    store4<O>(acc, seven, out + e);
  }
  for (; e < n; ++e) {
    float acc = 0.0f + w[0] * taps(0)[e];
    if (seven) acc = acc + 0.5f;
    for (int32_t t = 1; t < k; ++t) acc = acc + w[t] * taps(t)[e];
    store_one<O>(acc, seven, out + e);
  }
}

// One edge output: the window around pos along a line of len values spaced
// stride apart, mirrored at both ends.
float mirrored_sum(const float* line, ptrdiff_t stride, int32_t pos, int32_t a, int32_t len,
                   const float* w, int32_t k) {
  float acc = 0.0f;
  for (int32_t t = 0; t < k; ++t) acc = acc + w[t] * line[reflect101(pos - a + t, len) * stride];
  return acc;
}

// Row pass of one row (already in floats): interior run, then the a left and
// ksize - a - 1 right edge columns.
template <bool kNative, Out O, class OutT>
void row_pass(const float* in, int32_t cols, int32_t ch, OutT* out, const float* w, int32_t k,
              bool seven) {
  const int32_t a = k / 2;
  conv<kNative, O>(StrideTaps{in, ch}, w, k, static_cast<int64_t>(cols - k + 1) * ch,
          out + static_cast<int64_t>(a) * ch, seven);
  for (int32_t x = 0; x < cols; ++x) {
    if (x == a) x = cols - (k - a) + 1;  // skip the interior
    if (x >= cols) break;
    for (int32_t c = 0; c < ch; ++c)
      store_one<O>(mirrored_sum(in + c, ch, x, a, cols, w, k), false, &out[x * ch + c]);
  }
}

template <bool kNative>
void widen_row(const uint8_t* s, int64_t n, float* d) {
  int64_t e = 0;
#if VELRIX_GAUSS_AVX2
  if constexpr (kNative) {
    for (; e + 8 <= n; e += 8) {
      const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + e));
      _mm256_storeu_ps(d + e, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(b)));
    }
  }
#endif
  for (; e + 8 <= n; e += 8) {
    const int16x8_t v = vreinterpretq_s16_u16(vmovl_u8(vld1_u8(s + e)));
    vst1q_f32(d + e, vcvtq_f32_s32(vmovl_s16(vget_low_s16(v))));
    vst1q_f32(d + e + 4, vcvtq_f32_s32(vmovl_s16(vget_high_s16(v))));
  }
  for (; e < n; ++e) d[e] = s[e];
}

// Needs 1 <= ksize <= min(rows, cols) (the entry points refuse anything else).
template <bool kNative, class T, int CH>
bool gaussian_blur(int32_t rows, int32_t cols, int32_t src_step, const T* src, int32_t ksize,
                   int32_t dst_step, T* dst, float sigma) {
  if (rows <= 0 || cols <= 0 || ksize < 1 || ksize > rows || ksize > cols) return true;
  std::vector<float> w;
  try {
    // Only whole sigmas take effect.
    w = velrix_gaussian_coefficients(ksize, dz::saturate_f32_to_i32(sigma));
  } catch (const std::bad_alloc&) {
    return false;
  }
  const int64_t width = static_cast<int64_t>(cols) * CH;
  // Row-pass results live in a ring of ksize rows, each computed once, just
  // before the first output row that needs it: the rows an output reads
  // (mirrored ones included) always lie among the last ksize computed. A
  // source row is read before any output row at or above it is written, so
  // the destination may be the source.
  velrix::ScratchBuffer<float> ring(static_cast<uint64_t>(ksize) * static_cast<uint64_t>(width));
  velrix::ScratchBuffer<float> wide(static_cast<uint64_t>(width));
  velrix::ScratchBuffer<const float*> taps(static_cast<uint64_t>(ksize));
  if (!ring || !wide || !taps) return false;
  constexpr bool kBytes = sizeof(T) == 1;
  // The dedicated seven-tap path exists for grey bytes only.
  const bool seven = kBytes && CH == 1 && ksize == 7;
  const int32_t a = ksize / 2;
  int32_t next = 0;  // first source row not row-passed yet
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t t = 0; t < ksize; ++t) {
      const int32_t r = reflect101(y - a + t, rows);
      for (; next <= r; ++next) {
        const T* s = src + static_cast<int64_t>(next) * src_step;
        float* out = ring.get() + (next % ksize) * width;
        if constexpr (kBytes) {
          widen_row<kNative>(s, width, wide.get());
          row_pass<kNative, Out::kByteValue>(wide.get(), cols, CH, out, w.data(), ksize, seven);
        } else {
          row_pass<kNative, Out::kFloat>(s, cols, CH, out, w.data(), ksize, seven);
        }
      }
      taps[t] = ring.get() + (r % ksize) * width;
    }
    const bool interior = y >= a && y <= a + rows - ksize;
    T* out = dst + static_cast<int64_t>(y) * dst_step;
    if constexpr (kBytes)
      conv<kNative, Out::kByte>(RowTaps{taps.get()}, w.data(), ksize, width, out, seven && interior);
    else
      conv<kNative, Out::kFloat>(RowTaps{taps.get()}, w.data(), ksize, width, out, false);
  }
  return true;
}

}  // namespace

#define VELRIX_GAUSSIAN_KERNEL(type, T, CH)                                                        \
  bool velrix_gaussian_blur_##type##_kernel(int32_t rows, int32_t cols, int32_t src_step,          \
                                            const T* src, int32_t ksize, int32_t dst_step, T* dst, \
                                            float sigma) {                                         \
    return gaussian_blur<VELRIX_GAUSS_AVX2 != 0, T, CH>(rows, cols, src_step, src, ksize,          \
                                                       dst_step, dst, sigma);                      \
  }                                                                                                \
  bool velrix_gaussian_blur_##type##_reference_kernel(                                             \
      int32_t rows, int32_t cols, int32_t src_step, const T* src, int32_t ksize, int32_t dst_step, \
      T* dst, float sigma) {                                                                       \
    return gaussian_blur<false, T, CH>(rows, cols, src_step, src, ksize, dst_step, dst, sigma);    \
  }
VELRIX_GAUSSIAN_KERNEL(u8_c1, uint8_t, 1)
VELRIX_GAUSSIAN_KERNEL(u8_c3, uint8_t, 3)
VELRIX_GAUSSIAN_KERNEL(u8_c4, uint8_t, 4)
VELRIX_GAUSSIAN_KERNEL(f32_c1, float, 1)
VELRIX_GAUSSIAN_KERNEL(f32_c3, float, 3)
VELRIX_GAUSSIAN_KERNEL(f32_c4, float, 4)
#undef VELRIX_GAUSSIAN_KERNEL
