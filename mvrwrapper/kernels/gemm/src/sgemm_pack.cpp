// Panel packers: copy one row step of op(A) or one column step of op(B) into
// the order the micro-kernels read sequentially, zero-padded to multiples of 4
// in depth and to whole 4-, 8- or 12-wide groups, so the kernels never test
// for edges. The zeros only ever meet zeros or padded accumulators, so they
// cannot disturb a stored result.
#include <cstring>

#include "dz/simd.h"
#include "mvr_gemm_kernels.h"

namespace {

inline int round4(int x) { return (x + 3) & ~3; }

// Group height for a remainder of rows (and tile width for a remainder of
// columns): 1..4 -> 4, 5..8 -> 8, 9..11 -> 12.
inline int padded_width(int remaining) { return round4(remaining); }

// Transposes a 4x4 block held as four row vectors.
inline void transpose4(float32x4_t& r0, float32x4_t& r1, float32x4_t& r2, float32x4_t& r3) {
  const float32x4x2_t t01 = vtrnq_f32(r0, r1);
  const float32x4x2_t t23 = vtrnq_f32(r2, r3);
  r0 = vcombine_f32(vget_low_f32(t01.val[0]), vget_low_f32(t23.val[0]));
  r1 = vcombine_f32(vget_low_f32(t01.val[1]), vget_low_f32(t23.val[1]));
  r2 = vcombine_f32(vget_high_f32(t01.val[0]), vget_high_f32(t23.val[0]));
  r3 = vcombine_f32(vget_high_f32(t01.val[1]), vget_high_f32(t23.val[1]));
}

// Reads a 4x4 block whose rows are `stride` apart and writes its transpose
// with rows `out_stride` apart: out[d * out_stride + i] = in[i * stride + d].
inline void copy_transposed4(const float* in, int stride, float* out, int out_stride) {
  float32x4_t r0 = vld1q_f32(in);
  float32x4_t r1 = vld1q_f32(in + stride);
  float32x4_t r2 = vld1q_f32(in + 2 * stride);
  float32x4_t r3 = vld1q_f32(in + 3 * stride);
  transpose4(r0, r1, r2, r3);
  vst1q_f32(out, r0);
  vst1q_f32(out + out_stride, r1);
  vst1q_f32(out + 2 * out_stride, r2);
  vst1q_f32(out + 3 * out_stride, r3);
}

// One group of h rows of A stored M x K (rows of them present) into
// dst[k * h + i], padded to round4(Kc) depths.
void pack_a_group(const float* src, int lda, int rows, int h, int Kc, float* dst) {
  const int Kc4 = Kc & ~3;
  int k = 0;
  if (rows == h) {
    for (; k < Kc4; k += 4) {
      for (int i = 0; i < h; i += 4) copy_transposed4(src + i * lda + k, lda, dst + k * h + i, h);
    }
  }
  for (; k < Kc; ++k) {
    for (int i = 0; i < h; ++i) dst[k * h + i] = i < rows ? src[i * lda + k] : 0.0f;
  }
  const int D = round4(Kc);
  if (D > Kc) std::memset(dst + Kc * h, 0, sizeof(float) * (D - Kc) * h);
}

// A group of A stored K x M and a tile of B stored K x N look alike: for each
// depth a run of `count` consecutive source values, padded with zeros to
// `width`, then zeroed padding depths.
void pack_runs(const float* src, int ld, int Kc, int count, int width, float* dst) {
  // Runs are at most 12 floats: copy them inline rather than call memcpy.
  for (int k = 0; k < Kc; ++k) {
    float* out = dst + k * width;
    const float* in = src + static_cast<int64_t>(k) * ld;
    int j = 0;
    for (; j + 4 <= count; j += 4) vst1q_f32(out + j, vld1q_f32(in + j));
    for (; j < count; ++j) out[j] = in[j];
    for (; j < width; ++j) out[j] = 0.0f;
  }
  const int D = round4(Kc);
  if (D > Kc) std::memset(dst + Kc * width, 0, sizeof(float) * (D - Kc) * width);
}

// One tile of width w of B stored N x K: gather column j's depths from row j.
void pack_bt_tile(const float* src, int ldb, int Kc, int cols, int w, float* dst) {
  const int Kc4 = Kc & ~3;
  const int full = cols & ~3;
  int k = 0;
  for (; k < Kc4; k += 4) {
    for (int j = 0; j < full; j += 4) {
      copy_transposed4(src + static_cast<int64_t>(j) * ldb + k, ldb, dst + k * w + j, w);
    }
    for (int d = 0; d < 4; ++d) {
      for (int j = full; j < w; ++j) {
        dst[(k + d) * w + j] = j < cols ? src[static_cast<int64_t>(j) * ldb + k + d] : 0.0f;
      }
    }
  }
  for (; k < Kc; ++k) {
    for (int j = 0; j < w; ++j) {
      dst[k * w + j] = j < cols ? src[static_cast<int64_t>(j) * ldb + k] : 0.0f;
    }
  }
  const int D = round4(Kc);
  if (D > Kc) std::memset(dst + Kc * w, 0, sizeof(float) * (D - Kc) * w);
}

}  // namespace

extern "C" {

void mvr_sgemm_pack_a_panel(const float* src, int lda, int r, int Kc, float* dst) {
  const int D = round4(Kc);
  int i = 0;
  for (; i + 8 <= r; i += 8, dst += 8 * D) {
    pack_a_group(src + static_cast<int64_t>(i) * lda, lda, 8, 8, Kc, dst);
  }
  if (i < r) pack_a_group(src + static_cast<int64_t>(i) * lda, lda, r - i, padded_width(r - i), Kc, dst);
}

void mvr_sgemm_pack_at_panel(const float* src, int lda, int r, int Kc, float* dst) {
  const int D = round4(Kc);
  int i = 0;
  for (; i + 8 <= r; i += 8, dst += 8 * D) pack_runs(src + i, lda, Kc, 8, 8, dst);
  if (i < r) pack_runs(src + i, lda, Kc, r - i, padded_width(r - i), dst);
}

void mvr_sgemm_pack_b_panel(const float* src, int ldb, int Kc, int c, float* dst) {
  const int D = round4(Kc);
  int j = 0;
  for (; j + 12 <= c; j += 12, dst += 12 * D) pack_runs(src + j, ldb, Kc, 12, 12, dst);
  if (j < c) pack_runs(src + j, ldb, Kc, c - j, padded_width(c - j), dst);
}

void mvr_sgemm_pack_bt_panel(const float* src, int ldb, int Kc, int c, float* dst) {
  const int D = round4(Kc);
  int j = 0;
  for (; j + 12 <= c; j += 12, dst += 12 * D) {
    pack_bt_tile(src + static_cast<int64_t>(j) * ldb, ldb, Kc, 12, 12, dst);
  }
  if (j < c) {
    pack_bt_tile(src + static_cast<int64_t>(j) * ldb, ldb, Kc, c - j, padded_width(c - j), dst);
  }
}

}  // extern "C"
