// Generic box filter: running sums along each reflect-101 extended row, then
// running sums down the columns. The cost per pixel does not depend on the
// window. u8 sums are exact 32-bit integers; float sums carry the rounding of
// each running update, so the update order below is part of the result.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "dz/saturate.h"
#include "dz/simd.h"
#include "scratch_buffer.h"
#include "velrix_filters_kernels.h"

namespace {

using velrix::ScratchBuffer;

template <class T>
struct BoxTraits;
template <>
struct BoxTraits<uint8_t> {
  using Acc = int32_t;
};
template <>
struct BoxTraits<float> {
  using Acc = float;
};

// Column running state: kh, the scale, the rows folded in so far and the
// running sums of the W elements of a row.
template <class Acc>
struct BoxColumnAccumulator {
  int32_t kh;
  float scale;
  int32_t accumulated;
  Acc* sums;
};

// One output row of the column stage, fused: t = sum + h_new is converted
// into the destination row and sum becomes t - h_old.
//
// Floats: t x scale, or t unchanged when the scale is exactly 1.
void column_step(float* sum, const float* h_new, const float* h_old, float* out, int64_t width,
                 float scale) {
  const float32x4_t vs = vdupq_n_f32(scale);
  const bool scaled = scale != 1.0f;
  int64_t e = 0;
  for (; e + 4 <= width; e += 4) {
    const float32x4_t t = vaddq_f32(vld1q_f32(sum + e), vld1q_f32(h_new + e));
    vst1q_f32(out + e, scaled ? vmulq_f32(t, vs) : t);
    vst1q_f32(sum + e, vsubq_f32(t, vld1q_f32(h_old + e)));
  }
  for (; e < width; ++e) {
    const float t = sum[e] + h_new[e];
    out[e] = scaled ? t * scale : t;
    sum[e] = t - h_old[e];
  }
}

// Bytes: without a scale the sums saturate. With one, full groups of eight
// round halves up (+0.5, truncate) and the row's last W mod 8 values round
// halves to even, as the vector and scalar halves of the conversion always did.
void column_step(int32_t* sum, const int32_t* h_new, const int32_t* h_old, uint8_t* out,
                 int64_t width, float scale) {
  const float32x4_t vs = vdupq_n_f32(scale);
  const float32x4_t half = vdupq_n_f32(0.5f);
  const bool scaled = scale != 1.0f;
  const int64_t groups = width / 8 * 8;
  for (int64_t e = 0; e < groups; e += 8) {
    const int32x4_t t0 = vaddq_s32(vld1q_s32(sum + e), vld1q_s32(h_new + e));
    const int32x4_t t1 = vaddq_s32(vld1q_s32(sum + e + 4), vld1q_s32(h_new + e + 4));
    vst1q_s32(sum + e, vsubq_s32(t0, vld1q_s32(h_old + e)));
    vst1q_s32(sum + e + 4, vsubq_s32(t1, vld1q_s32(h_old + e + 4)));
    int32x4_t q0 = t0, q1 = t1;
    if (scaled) {
      // Sums are never negative, so the signed conversion truncates as the
      // unsigned one would.
      q0 = vcvtq_s32_f32(vaddq_f32(vmulq_f32(vcvtq_f32_s32(t0), vs), half));
      q1 = vcvtq_s32_f32(vaddq_f32(vmulq_f32(vcvtq_f32_s32(t1), vs), half));
    }
    vst1_u8(out + e, vqmovn_u16(vcombine_u16(vqmovun_s32(q0), vqmovun_s32(q1))));
  }
  for (int64_t e = groups; e < width; ++e) {
    const int32_t t = sum[e] + h_new[e];
    sum[e] = t - h_old[e];
    if (!scaled) {
      out[e] = dz::saturate_i32_to_u8(t);
    } else {
      const float v = std::nearbyint(static_cast<float>(t) * scale);
      out[e] = static_cast<uint8_t>(v <= 0.0f ? 0.0f : (v >= 255.0f ? 255.0f : v));
    }
  }
}

// Column stage: output row y is the sum of horizontal-sum rows y ... y + kh - 1.
template <class T, class Acc>
void velrix_box_column_sum(BoxColumnAccumulator<Acc>& acc, Acc* const* rows_list, T* dst,
                           int32_t dst_step, int32_t out_rows, int64_t width) {
  std::memset(acc.sums, 0, static_cast<size_t>(width) * sizeof(Acc));
  for (; acc.accumulated < acc.kh - 1; ++acc.accumulated) {
    const Acc* h = rows_list[acc.accumulated];
    for (int64_t e = 0; e < width; ++e) acc.sums[e] = acc.sums[e] + h[e];
  }
  for (int32_t y = 0; y < out_rows; ++y)
    column_step(acc.sums, rows_list[y + acc.kh - 1], rows_list[y],
                dst + static_cast<int64_t>(y) * dst_step, width, acc.scale);
}

template <class T>
bool box_generic(int32_t rows, int32_t cols, int32_t src_step, const T* src, int32_t kw, int32_t kh,
                 int32_t normalize, int32_t dst_step, T* dst, int32_t ch) {
  using Acc = typename BoxTraits<T>::Acc;
  if (rows <= 0 || cols <= 0) return true;
  const int32_t rx = kw / 2, ry = kh / 2;
  const int64_t width = static_cast<int64_t>(cols) * ch;
  const int64_t padded_width = static_cast<int64_t>(cols + 2 * rx) * ch;
  const int64_t sum_width = static_cast<int64_t>((cols + 3) / 4 * 4) * ch;
  const int32_t sum_rows = rows + 2 * ry;

  // One extended row at a time is enough: horizontal-sum row ry - m of the
  // padded image equals row ry + m, so the vertical reflection is done on the
  // sums below.
  ScratchBuffer<T> padded(static_cast<uint64_t>(padded_width));
  ScratchBuffer<Acc> sums(static_cast<uint64_t>(sum_rows) * static_cast<uint64_t>(sum_width));
  ScratchBuffer<Acc*> rows_list(static_cast<uint64_t>(sum_rows));
  ScratchBuffer<Acc> column(static_cast<uint64_t>(width));
  if (!padded || !sums || !rows_list || !column) return false;

  for (int32_t r = 0; r < sum_rows; ++r) rows_list[r] = sums.get() + r * sum_width;

  for (int32_t y = 0; y < rows; ++y) {
    const T* s = src + static_cast<int64_t>(y) * src_step;
    T* p = padded.get();
    std::memcpy(p + static_cast<int64_t>(rx) * ch, s, static_cast<size_t>(width) * sizeof(T));
    // A one-column image has nothing to mirror: every outside column reads
    // its only column.
    for (int32_t i = 0; i < rx; ++i)
      for (int32_t c = 0; c < ch; ++c) {
        const int64_t left = cols == 1 ? 0 : rx - i;         // column i - rx
        const int64_t right = cols == 1 ? 0 : cols - 2 - i;  // column cols + i
        p[i * ch + c] = s[ch * left + c];
        p[(rx + cols + i) * ch + c] = s[ch * right + c];
      }
    Acc* h = rows_list[ry + y];
    for (int32_t c = 0; c < ch; ++c) {
      Acc sum = 0;
      for (int32_t x = 0; x < kw; ++x) sum = sum + static_cast<Acc>(p[x * ch + c]);
      h[c] = sum;
    }
    // Each value is the previous sum plus the difference entering the window.
    const int64_t step_in = static_cast<int64_t>(kw) * ch;
    for (int64_t e = ch; e < width; ++e) {
      const Acc diff = static_cast<Acc>(p[e - ch + step_in]) - static_cast<Acc>(p[e - ch]);
      h[e] = h[e - ch] + diff;
    }
  }
  // Likewise a one-row image repeats its only row above and below.
  for (int32_t m = 1; m <= ry; ++m) {
    const int32_t above = rows == 1 ? ry : ry + m, below = rows == 1 ? ry : ry + rows - 1 - m;
    std::memcpy(rows_list[ry - m], rows_list[above], static_cast<size_t>(width) * sizeof(Acc));
    std::memcpy(rows_list[ry + rows - 1 + m], rows_list[below],
                static_cast<size_t>(width) * sizeof(Acc));
  }

  const float scale = normalize ? static_cast<float>(1.0 / (static_cast<double>(kw) * kh)) : 1.0f;
  BoxColumnAccumulator<Acc> acc{kh, scale, 0, column.get()};
  velrix_box_column_sum<T, Acc>(acc, rows_list.get(), dst, dst_step, rows, width);
  return true;
}

}  // namespace

bool velrix_box_filter_u8_kernel(int32_t rows, int32_t cols, int32_t src_step, const uint8_t* src,
                                 int32_t kw, int32_t kh, int32_t normalize, int32_t dst_step,
                                 uint8_t* dst, int32_t channels) {
  return box_generic<uint8_t>(rows, cols, src_step, src, kw, kh, normalize, dst_step, dst,
                              channels);
}

bool velrix_box_filter_f32_kernel(int32_t rows, int32_t cols, int32_t src_step, const float* src,
                                  int32_t kw, int32_t kh, int32_t normalize, int32_t dst_step,
                                  float* dst, int32_t channels) {
  return box_generic<float>(rows, cols, src_step, src, kw, kh, normalize, dst_step, dst, channels);
}

#define VELRIX_BOX_U8_KERNEL(ch)                                                                  \
  bool velrix_box_filter_u8_c##ch##_kernel(int32_t rows, int32_t cols, int32_t src_step,          \
                                           const uint8_t* src, int32_t kw, int32_t kh,            \
                                           int32_t normalize, int32_t dst_step, uint8_t* dst) {   \
    return box_generic<uint8_t>(rows, cols, src_step, src, kw, kh, normalize, dst_step, dst, ch); \
  }
VELRIX_BOX_U8_KERNEL(1)
VELRIX_BOX_U8_KERNEL(3)
VELRIX_BOX_U8_KERNEL(4)
#undef VELRIX_BOX_U8_KERNEL

// Exactly 3 x 3 goes to the tiled kernels, which read row and column 1
// unconditionally; a one-row or one-column image stays on the generic path.
#define VELRIX_BOX_F32_KERNEL(ch)                                                               \
  bool velrix_box_filter_f32_c##ch##_kernel(int32_t rows, int32_t cols, int32_t src_step,       \
                                            const float* src, int32_t kw, int32_t kh,           \
                                            int32_t normalize, int32_t dst_step, float* dst) {  \
    if (kw == 3 && kh == 3 && rows >= 2 && cols >= 2) {                                         \
      velrix_box_filter3x3_f32_c##ch##_kernel(rows, cols, src_step, src, dst_step, dst,         \
                                              normalize);                                       \
      return true;                                                                              \
    }                                                                                           \
    return box_generic<float>(rows, cols, src_step, src, kw, kh, normalize, dst_step, dst, ch); \
  }
VELRIX_BOX_F32_KERNEL(1)
VELRIX_BOX_F32_KERNEL(3)
VELRIX_BOX_F32_KERNEL(4)
#undef VELRIX_BOX_F32_KERNEL
