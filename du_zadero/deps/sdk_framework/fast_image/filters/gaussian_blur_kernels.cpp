// Separable Gaussian blur: a row pass into a scratch image, then a column pass
// into the destination. Interior runs need no index tests; only the
// a = ksize / 2 edge columns and rows mirror (reflect-101). Vector blocks and
// scalar tails compute the same sums: every product is rounded before it is
// added, taps accumulate from zero in tap order.
//
// Byte images are rounded to bytes after each pass. The scratch image holds
// those byte values as floats, and each source row is widened to floats once,
// so the taps never convert.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "dz/saturate.h"
#include "dz/simd.h"
#include "scratch_buffer.h"
#include "velrix_filters_kernels.h"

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

// out[e] = sum over t of w[t] * in[e + t * stride], for e in [0, n). The
// seven-tap form of grey bytes adds the rounding half right after the first
// product (w0 p0 + 0.5 + w1 p1 + ...) and then only truncates.
template <Out O, class OutT>
void conv_run(const float* in, ptrdiff_t stride, const float* w, int32_t k, int64_t n, OutT* out,
              bool seven) {
  const float32x4_t half = vdupq_n_f32(0.5f);
  int64_t e = 0;
  for (; e + 8 <= n; e += 8) {
    float32x4_t a0 = vdupq_n_f32(0.0f), a1 = a0;
    const float* p = in + e;
    for (int32_t t = 0; t < k; ++t, p += stride) {
      const float32x4_t wt = vdupq_n_f32(w[t]);
      a0 = vaddq_f32(a0, vmulq_f32(wt, vld1q_f32(p)));
      a1 = vaddq_f32(a1, vmulq_f32(wt, vld1q_f32(p + 4)));
      if (seven && t == 0) {
        a0 = vaddq_f32(a0, half);
        a1 = vaddq_f32(a1, half);
      }
    }
    if constexpr (O == Out::kFloat) {
      vst1q_f32(out + e, a0);
      vst1q_f32(out + e + 4, a1);
    } else if constexpr (O == Out::kByteValue) {
      vst1q_f32(out + e, vcvtq_f32_s32(round4(a0, seven)));
      vst1q_f32(out + e + 4, vcvtq_f32_s32(round4(a1, seven)));
    } else {
      const uint16x8_t h =
          vcombine_u16(vqmovun_s32(round4(a0, seven)), vqmovun_s32(round4(a1, seven)));
      vst1_u8(out + e, vqmovn_u16(h));
    }
  }
  for (; e < n; ++e) {
    float acc = 0.0f;
    const float* p = in + e;
    for (int32_t t = 0; t < k; ++t, p += stride) {
      acc = acc + w[t] * *p;
      if (seven && t == 0) acc = acc + 0.5f;
    }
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
template <Out O, class OutT>
void row_pass(const float* in, int32_t cols, int32_t ch, OutT* out, const float* w, int32_t k,
              bool seven) {
  const int32_t a = k / 2;
  conv_run<O>(in, ch, w, k, static_cast<int64_t>(cols - k + 1) * ch,
              out + static_cast<int64_t>(a) * ch, seven);
  for (int32_t x = 0; x < cols; ++x) {
    if (x == a) x = cols - (k - a) + 1;  // skip the interior
    if (x >= cols) break;
    for (int32_t c = 0; c < ch; ++c)
      store_one<O>(mirrored_sum(in + c, ch, x, a, cols, w, k), false, &out[x * ch + c]);
  }
}

// Column pass over the scratch image: interior rows, then the edge rows.
template <Out O, class OutT>
void column_pass(int32_t rows, int64_t width, const float* in, int32_t out_step, OutT* out,
                 const float* w, int32_t k, bool seven) {
  const int32_t a = k / 2;
  for (int32_t y = a; y <= a + rows - k; ++y)
    conv_run<O>(in + (y - a) * width, width, w, k, width, out + static_cast<int64_t>(y) * out_step,
                seven);
  for (int32_t y = 0; y < rows; ++y) {
    if (y == a) y = rows - (k - a) + 1;
    if (y >= rows) break;
    OutT* orow = out + static_cast<int64_t>(y) * out_step;
    for (int64_t e = 0; e < width; ++e)
      store_one<O>(mirrored_sum(in + e, width, y, a, rows, w, k), false, &orow[e]);
  }
}

void widen_row(const uint8_t* s, int64_t n, float* d) {
  int64_t e = 0;
  for (; e + 8 <= n; e += 8) {
    const int16x8_t v = vreinterpretq_s16_u16(vmovl_u8(vld1_u8(s + e)));
    vst1q_f32(d + e, vcvtq_f32_s32(vmovl_s16(vget_low_s16(v))));
    vst1q_f32(d + e + 4, vcvtq_f32_s32(vmovl_s16(vget_high_s16(v))));
  }
  for (; e < n; ++e) d[e] = s[e];
}

// Needs 1 <= ksize <= min(rows, cols) (the entry points refuse anything else).
template <class T, int CH>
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
  velrix::ScratchBuffer<float> tmp(static_cast<uint64_t>(rows) * static_cast<uint64_t>(width));
  velrix::ScratchBuffer<float> wide(static_cast<uint64_t>(width));
  if (!tmp || !wide) return false;
  constexpr bool kBytes = sizeof(T) == 1;
  // The dedicated seven-tap path exists for grey bytes only.
  const bool seven = kBytes && CH == 1 && ksize == 7;
  for (int32_t y = 0; y < rows; ++y) {
    const T* s = src + static_cast<int64_t>(y) * src_step;
    float* t = tmp.get() + y * width;
    if constexpr (kBytes) {
      widen_row(s, width, wide.get());
      row_pass<Out::kByteValue>(wide.get(), cols, CH, t, w.data(), ksize, seven);
    } else {
      row_pass<Out::kFloat>(s, cols, CH, t, w.data(), ksize, seven);
    }
  }
  if constexpr (kBytes)
    column_pass<Out::kByte>(rows, width, tmp.get(), dst_step, dst, w.data(), ksize, seven);
  else
    column_pass<Out::kFloat>(rows, width, tmp.get(), dst_step, dst, w.data(), ksize, seven);
  return true;
}

}  // namespace

#define VELRIX_GAUSSIAN_KERNEL(type, T, CH)                                                        \
  bool velrix_gaussian_blur_##type##_kernel(int32_t rows, int32_t cols, int32_t src_step,          \
                                            const T* src, int32_t ksize, int32_t dst_step, T* dst, \
                                            float sigma) {                                         \
    return gaussian_blur<T, CH>(rows, cols, src_step, src, ksize, dst_step, dst, sigma);           \
  }
VELRIX_GAUSSIAN_KERNEL(u8_c1, uint8_t, 1)
VELRIX_GAUSSIAN_KERNEL(u8_c3, uint8_t, 3)
VELRIX_GAUSSIAN_KERNEL(u8_c4, uint8_t, 4)
VELRIX_GAUSSIAN_KERNEL(f32_c1, float, 1)
VELRIX_GAUSSIAN_KERNEL(f32_c3, float, 3)
VELRIX_GAUSSIAN_KERNEL(f32_c4, float, 4)
#undef VELRIX_GAUSSIAN_KERNEL
