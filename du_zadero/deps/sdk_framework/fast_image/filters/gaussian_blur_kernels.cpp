// Separable Gaussian blur: a row pass into a scratch image of the source's
// element type, then a column pass into the destination. Interior runs need no
// index tests; only the a = ksize / 2 edge columns and rows mirror (reflect-101).
// Vector blocks and scalar tails compute the same sums: every product is
// rounded before it is added, taps accumulate from zero in tap order.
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

inline float to_float(uint8_t v) { return static_cast<float>(v); }
inline float to_float(float v) { return v; }

// Byte results add 0.5 (unless the sum already carries it), truncate toward
// zero and saturate to 0 ... 255.
inline uint8_t round_byte(float s) {
  const uint32_t u = dz::saturate_f32_to_u32(s);
  return static_cast<uint8_t>(u > 255u ? 255u : u);
}
inline void store_sum(float s, float* d) { *d = s; }
inline void store_sum(float s, uint8_t* d) { *d = round_byte(s + 0.5f); }

// out[e] = sum over t of w[t] * in[e + t * stride], for e in [0, n).
void conv_run(const float* in, ptrdiff_t stride, const float* w, int32_t k, int64_t n, float* out,
              bool /*seven*/) {
  int64_t e = 0;
  for (; e + 8 <= n; e += 8) {
    float32x4_t a0 = vdupq_n_f32(0.0f), a1 = a0;
    const float* p = in + e;
    for (int32_t t = 0; t < k; ++t, p += stride) {
      const float32x4_t wt = vdupq_n_f32(w[t]);
      a0 = vaddq_f32(a0, vmulq_f32(wt, vld1q_f32(p)));
      a1 = vaddq_f32(a1, vmulq_f32(wt, vld1q_f32(p + 4)));
    }
    vst1q_f32(out + e, a0);
    vst1q_f32(out + e + 4, a1);
  }
  for (; e < n; ++e) {
    float acc = 0.0f;
    const float* p = in + e;
    for (int32_t t = 0; t < k; ++t, p += stride) acc = acc + w[t] * *p;
    out[e] = acc;
  }
}

inline void load8(const uint8_t* p, float32x4_t& lo, float32x4_t& hi) {
  const uint16x8_t v = vmovl_u8(vld1_u8(p));
  lo = vcvtq_f32_u32(vmovl_u16(vget_low_u16(v)));
  hi = vcvtq_f32_u32(vmovl_u16(vget_high_u16(v)));
}

inline uint8x8_t trunc8(float32x4_t lo, float32x4_t hi) {
  const uint16x8_t h = vcombine_u16(vqmovn_u32(vcvtq_u32_f32(lo)), vqmovn_u32(vcvtq_u32_f32(hi)));
  return vqmovn_u16(h);
}

// Byte form. The seven-tap form adds the rounding half right after the first
// product (w0 p0 + 0.5 + w1 p1 + ...) and then only truncates.
void conv_run(const uint8_t* in, ptrdiff_t stride, const float* w, int32_t k, int64_t n,
              uint8_t* out, bool seven) {
  const float32x4_t half = vdupq_n_f32(0.5f);
  int64_t e = 0;
  for (; e + 8 <= n; e += 8) {
    float32x4_t a0 = vdupq_n_f32(0.0f), a1 = a0;
    const uint8_t* p = in + e;
    for (int32_t t = 0; t < k; ++t, p += stride) {
      const float32x4_t wt = vdupq_n_f32(w[t]);
      float32x4_t lo, hi;
      load8(p, lo, hi);
      a0 = vaddq_f32(a0, vmulq_f32(wt, lo));
      a1 = vaddq_f32(a1, vmulq_f32(wt, hi));
      if (seven && t == 0) {
        a0 = vaddq_f32(a0, half);
        a1 = vaddq_f32(a1, half);
      }
    }
    if (!seven) {
      a0 = vaddq_f32(a0, half);
      a1 = vaddq_f32(a1, half);
    }
    vst1_u8(out + e, trunc8(a0, a1));
  }
  for (; e < n; ++e) {
    float acc = 0.0f;
    const uint8_t* p = in + e;
    for (int32_t t = 0; t < k; ++t, p += stride) {
      acc = acc + w[t] * static_cast<float>(*p);
      if (seven && t == 0) acc = acc + 0.5f;
    }
    out[e] = seven ? round_byte(acc) : round_byte(acc + 0.5f);
  }
}

// One edge output: the window around pos along a line of len values spaced
// stride apart, mirrored at both ends.
template <class T>
float mirrored_sum(const T* line, ptrdiff_t stride, int32_t pos, int32_t a, int32_t len,
                   const float* w, int32_t k) {
  float acc = 0.0f;
  for (int32_t t = 0; t < k; ++t)
    acc = acc + w[t] * to_float(line[reflect101(pos - a + t, len) * stride]);
  return acc;
}

// Edge completion: the left/right columns (horizontal size k) or the top/bottom
// rows (vertical size k) that the interior runs do not reach.
template <class T, int CH>
void edge_columns(int32_t rows, int32_t cols, int32_t in_step, const T* in, int32_t out_step,
                  T* out, const float* w, int32_t k) {
  const int32_t a = k / 2;
  for (int32_t y = 0; y < rows; ++y) {
    const T* ir = in + static_cast<int64_t>(y) * in_step;
    T* orow = out + static_cast<int64_t>(y) * out_step;
    for (int32_t x = 0; x < cols; ++x) {
      if (x == a) x = cols - (k - a) + 1;  // skip the interior
      if (x >= cols) break;
      for (int c = 0; c < CH; ++c)
        store_sum(mirrored_sum(ir + c, CH, x, a, cols, w, k), &orow[x * CH + c]);
    }
  }
}

template <class T, int CH>
void edge_rows(int32_t rows, int32_t cols, int32_t in_step, const T* in, int32_t out_step, T* out,
               const float* w, int32_t k) {
  const int32_t a = k / 2;
  const int64_t width = static_cast<int64_t>(cols) * CH;
  for (int32_t y = 0; y < rows; ++y) {
    if (y == a) y = rows - (k - a) + 1;
    if (y >= rows) break;
    T* orow = out + static_cast<int64_t>(y) * out_step;
    for (int64_t e = 0; e < width; ++e)
      store_sum(mirrored_sum(in + e, in_step, y, a, rows, w, k), &orow[e]);
  }
}

template <class T, int CH>
void row_pass(int32_t rows, int32_t cols, int32_t in_step, const T* in, int32_t out_step, T* out,
              const float* w, int32_t k, bool seven) {
  const int32_t a = k / 2;
  const int64_t n = static_cast<int64_t>(cols - k + 1) * CH;
  for (int32_t y = 0; y < rows; ++y)
    conv_run(in + static_cast<int64_t>(y) * in_step, CH, w, k, n,
             out + static_cast<int64_t>(y) * out_step + static_cast<int64_t>(a) * CH, seven);
  edge_columns<T, CH>(rows, cols, in_step, in, out_step, out, w, k);
}

template <class T, int CH>
void column_pass(int32_t rows, int32_t cols, int32_t in_step, const T* in, int32_t out_step, T* out,
                 const float* w, int32_t k, bool seven) {
  const int32_t a = k / 2;
  const int64_t width = static_cast<int64_t>(cols) * CH;
  for (int32_t y = a; y <= a + rows - k; ++y)
    conv_run(in + static_cast<int64_t>(y - a) * in_step, in_step, w, k, width,
             out + static_cast<int64_t>(y) * out_step, seven);
  edge_rows<T, CH>(rows, cols, in_step, in, out_step, out, w, k);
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
  const int32_t tmp_step = cols * CH;
  velrix::ScratchBuffer<T> tmp(static_cast<uint64_t>(rows) * static_cast<uint64_t>(tmp_step));
  if (!tmp) return false;
  // The dedicated seven-tap path exists for grey bytes only.
  const bool seven = sizeof(T) == 1 && CH == 1 && ksize == 7;
  row_pass<T, CH>(rows, cols, src_step, src, tmp_step, tmp.get(), w.data(), ksize, seven);
  column_pass<T, CH>(rows, cols, tmp_step, tmp.get(), dst_step, dst, w.data(), ksize, seven);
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
