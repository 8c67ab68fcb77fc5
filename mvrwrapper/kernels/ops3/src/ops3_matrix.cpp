#include <cmath>
#include <cstddef>

#include "mvr_op3_matrix.h"

namespace {

constexpr int kTile = 64;

// One tile of a transpose; the inner loops stay within 64 x 64 elements so
// both the source rows and the destination rows remain in cache.
void transpose_block(int r0, int r1, int c0, int c1, int lds, const float* src, int ldd,
                     float* dst) {
  for (int i = r0; i < r1; ++i) {
    const float* s = src + static_cast<ptrdiff_t>(i) * lds;
    for (int j = c0; j < c1; ++j) dst[static_cast<ptrdiff_t>(j) * ldd + i] = s[j];
  }
}

}  // namespace

extern "C" {

void mvr_transpose_f32(int rows, int cols, int lds, const float* src, int ldd, float* dst) {
  if (rows <= 0 || cols <= 0) return;
  const int tiled_r = rows / kTile * kTile;
  const int tiled_c = cols / kTile * kTile;
  for (int i = 0; i < tiled_r; i += kTile)
    for (int j = 0; j < tiled_c; j += kTile)
      transpose_block(i, i + kTile, j, j + kTile, lds, src, ldd, dst);
  // Edge columns for every row, then edge rows under the tiled columns.
  if (tiled_c < cols) transpose_block(0, rows, tiled_c, cols, lds, src, ldd, dst);
  if (tiled_r < rows) transpose_block(tiled_r, rows, 0, tiled_c, lds, src, ldd, dst);
}

void mvr_transpose_f32_api(int, int rows, int cols, int lds, const float* src, int ldd,
                           float* dst) {
  mvr_transpose_f32(rows, cols, lds, src, ldd, dst);
}

void mvr_scale_add_row_bias(int, uint64_t rows, uint64_t cols, uint64_t ld, const float* bias,
                            float* c, float alpha, float beta) {
  for (uint64_t i = 0; i < rows; ++i) {
    const float b = bias[i] * alpha;
    float* row = c + i * ld;
    if (beta != 0.0f) {
      for (uint64_t j = 0; j < cols; ++j) row[j] = b + row[j] * beta;
    } else {
      for (uint64_t j = 0; j < cols; ++j) row[j] = b + 0.0f;
    }
  }
}

void mvr_csr_gemv_f32(uint64_t rows, uint64_t n, int transposed, const int* row_ptr,
                      const int* col_idx, const float* values, const float* x, float* y,
                      float alpha, float beta) {
  if (transposed == 0) {
    for (uint64_t i = 0; i < rows; ++i) {
      float s = 0.0f;
      for (int k = row_ptr[i]; k < row_ptr[i + 1]; ++k) s = s + values[k] * x[col_idx[k]];
      y[i] = beta != 0.0f ? s * alpha + y[i] * beta : s * alpha + 0.0f;
    }
    return;
  }
  for (uint64_t j = 0; j < n; ++j) y[j] = beta != 0.0f ? y[j] * beta : 0.0f;
  for (uint64_t i = 0; i < rows; ++i)
    for (int k = row_ptr[i]; k < row_ptr[i + 1]; ++k)
      y[col_idx[k]] = y[col_idx[k]] + (values[k] * alpha) * x[i];
}

#define MVR_GEAM(name, A_AT, B_AT)                                                        \
  void name(int, uint64_t m, uint64_t n, uint64_t lda, const float* a, uint64_t ldb,       \
            const float* b, uint64_t ldc, float alpha, float beta, float* c) {             \
    for (uint64_t i = 0; i < m; ++i) {                                                     \
      float* row = c + i * ldc;                                                            \
      if (beta != 0.0f) {                                                                  \
        for (uint64_t j = 0; j < n; ++j) row[j] = a[A_AT] * alpha + b[B_AT] * beta;        \
      } else {                                                                             \
        for (uint64_t j = 0; j < n; ++j) row[j] = a[A_AT] * alpha + 0.0f;                  \
      }                                                                                    \
    }                                                                                      \
  }

MVR_GEAM(mvr_geam_nn_f32, i * lda + j, i * ldb + j)
MVR_GEAM(mvr_geam_tn_f32, j * lda + i, i * ldb + j)
MVR_GEAM(mvr_geam_nt_f32, i * lda + j, j * ldb + i)
MVR_GEAM(mvr_geam_tt_f32, j * lda + i, j * ldb + i)
#undef MVR_GEAM

void mvr_row_rms_f32(uint64_t rows, uint64_t n, uint64_t ld, const float* a, float* out,
                     float eps) {
  const float r = static_cast<float>(1.0 / static_cast<double>(n));
  for (uint64_t i = 0; i < rows; ++i) {
    const float* row = a + i * ld;
    float s = 0.0f;
    for (uint64_t j = 0; j < n; ++j) s = s + row[j] * row[j];
    out[i] = std::sqrt(s * r) + eps;
  }
}

void mvr_decode_center_size_box(const float* prior, const float* const* offsets,
                                const float* variances, float* out) {
  const float* o = *offsets;
  const float w = prior[2] - prior[0];
  const float h = prior[3] - prior[1];
  const float cx = (prior[0] + prior[2]) * 0.5f + w * (o[0] * variances[0]);
  const float cy = (prior[1] + prior[3]) * 0.5f + h * (o[1] * variances[1]);
  const float bw = w * std::exp(o[2] * variances[2]);
  const float bh = h * std::exp(o[3] * variances[3]);
  out[0] = static_cast<float>(static_cast<double>(cx) - static_cast<double>(bw) * 0.5);
  out[1] = static_cast<float>(static_cast<double>(cy) - static_cast<double>(bh) * 0.5);
  out[2] = static_cast<float>(static_cast<double>(cx) + static_cast<double>(bw) * 0.5);
  out[3] = static_cast<float>(static_cast<double>(cy) + static_cast<double>(bh) * 0.5);
}

void mvr_rows_axpby_f32(int, uint64_t rows, uint64_t cols, uint64_t stride, const float* v,
                        float* y, float a, float b) {
  for (uint64_t i = 0; i < rows; ++i) {
    float* row = y + i * stride;
    if (b != 0.0f) {
      for (uint64_t j = 0; j < cols; ++j) row[j] = b * row[j] + a * v[j];
    } else {
      for (uint64_t j = 0; j < cols; ++j) row[j] = a * v[j] + 0.0f;
    }
  }
}

void mvr_rows_by_minus_ax_f32(int, uint64_t rows, uint64_t cols, uint64_t stride,
                              const float* v, float* y, float a, float b) {
  for (uint64_t i = 0; i < rows; ++i) {
    float* row = y + i * stride;
    if (b != 0.0f) {
      for (uint64_t j = 0; j < cols; ++j) row[j] = b * row[j] - a * v[j];
    } else {
      for (uint64_t j = 0; j < cols; ++j) row[j] = 0.0f - a * v[j];
    }
  }
}

void mvr_rows_by_over_ax_f32(int, uint64_t rows, uint64_t cols, uint64_t stride,
                             const float* v, float* y, float a, float b) {
  for (uint64_t i = 0; i < rows; ++i) {
    float* row = y + i * stride;
    if (b != 0.0f) {
      for (uint64_t j = 0; j < cols; ++j) row[j] = b * row[j] / (a * v[j]);
    } else {
      for (uint64_t j = 0; j < cols; ++j) row[j] = 0.0f / (a * v[j]);
    }
  }
}

}  // extern "C"
