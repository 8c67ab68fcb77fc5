// Reductions, row and column sums, row normalisations and softmax.
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "mvr_vec_math.h"

namespace {

// The row number is widened before the multiplication, so large offsets do not overflow int.
const float* row_of(const float* base, int r, int stride) {
  return base + static_cast<int64_t>(r) * stride;
}

float* row_of(float* base, int r, int stride) { return base + static_cast<int64_t>(r) * stride; }

// Adds strictly from left to right. Float addition rounds at each step, so regrouping the terms
// could change the last bits of the row sums and means built on it.
float sum_in_order(int n, const float* x) {
  float s = 0.0f;
  for (int j = 0; j < n; ++j) s = s + x[j];
  return s;
}

}  // namespace

extern "C" {

float mvr_vec_sum_f32(size_t n, const float* x) {
  float s = 0.0f;
  for (size_t i = 0; i < n; ++i) s = s + x[i];
  return s;
}

float mvr_vec_sum_squares_f32(size_t n, const float* x) {
  float s = 0.0f;
  for (size_t i = 0; i < n; ++i) s = s + x[i] * x[i];
  return s;
}

// An empty array returns -FLT_MAX, and NaN elements are passed over because they fail the
// comparison.
float mvr_vec_max_f32(size_t n, const float* x) {
  float m = -FLT_MAX;
  for (size_t i = 0; i < n; ++i)
    if (x[i] > m) m = x[i];
  return m;
}

void mvr_vec_min_max_f32(size_t n, const float* x, float* min, float* max) {
  // With no elements these starting values come back unchanged, so min is then greater than max.
  float lo = FLT_MAX, hi = -FLT_MAX;
  for (size_t i = 0; i < n; ++i) {
    if (x[i] < lo) lo = x[i];
    if (x[i] > hi) hi = x[i];
  }
  *min = lo;
  *max = hi;
}

void mvr_row_sum_f32(int, int rows, int n, int stride, const float* src, float* dst, float alpha,
                     float beta) {
  for (int r = 0; r < rows; ++r) {
    const float v = alpha * sum_in_order(n, row_of(src, r, stride));
    // With beta 0 the old dst is not read, so it may be uninitialised.
    dst[r] = beta != 0.0f ? v + beta * dst[r] : v;
  }
}

void mvr_column_sum_f32(int, int rows, int n, int stride, const float* src, float* dst, float alpha,
                        float beta) {
  // The old contents are scaled once before any row is added. Doing it inside the row loop would
  // apply beta again for every row.
  for (int j = 0; j < n; ++j) dst[j] = beta != 0.0f ? beta * dst[j] : 0.0f;
  for (int r = 0; r < rows; ++r) {
    const float* s = row_of(src, r, stride);
    for (int j = 0; j < n; ++j) dst[j] = dst[j] + s[j] * alpha;
  }
}

void mvr_row_sum_batched_f32(int, int blocks, int rows, int n, int stride, const float* src,
                             float* dst, float alpha, float beta) {
  for (int b = 0; b < blocks; ++b) {
    // Only the first block applies beta; the later ones add to the running result. With alpha = 1,
    // beta = 0.5, dst = 10 and block sums 3 and 4, dst becomes 5 + 3 = 8 and then 12.
    const float w = b == 0 ? beta : 1.0f;
    const float* block = src + static_cast<int64_t>(b) * rows * n;
    for (int r = 0; r < rows; ++r) {
      const float v = sum_in_order(n, row_of(block, r, stride)) * alpha;
      dst[r] = w != 0.0f ? v + w * dst[r] : v;
    }
  }
}

void mvr_row_sub_max_f32(int, int rows, int n, int stride, const float* src, float* dst) {
  // An empty row has no s[0] to start the maximum from.
  if (n < 1) return;
  for (int r = 0; r < rows; ++r) {
    const float* s = row_of(src, r, stride);
    float* d = row_of(dst, r, stride);
    float m = s[0];
    for (int j = 1; j < n; ++j)
      if (s[j] > m) m = s[j];  // a failed comparison keeps m, so NaN is skipped
    for (int j = 0; j < n; ++j) d[j] = s[j] - m;
  }
}

void mvr_row_sub_mean_f32(int, int rows, int n, int stride, const float* src, float* dst) {
  if (n < 1) return;
  // The sum is multiplied by a rounded reciprocal, which can differ in the last bit from dividing
  // by n.
  const float m = static_cast<float>(1.0 / n);
  for (int r = 0; r < rows; ++r) {
    const float* s = row_of(src, r, stride);
    float* d = row_of(dst, r, stride);
    const float mean = sum_in_order(n, s) * m;
    for (int j = 0; j < n; ++j) d[j] = s[j] - mean;
  }
}

void mvr_row_softmax_f32(int, int rows, int n, int stride, const float* src, float* dst, float alpha,
                         float beta) {
  // Within these tolerances alpha and beta are taken as exactly 1 and 0, and the fast branch uses
  // neither.
  const bool fast = std::fabs(static_cast<double>(alpha) - 1.0) < 1e-5 &&
                    std::fabs(static_cast<double>(beta)) < 1e-5;
  for (int r = 0; r < rows; ++r) {
    const float* s = row_of(src, r, stride);
    float* d = row_of(dst, r, stride);
    if (fast) {
      mvr_vec_exp_f32(n, s, d);
      float sum = 0.0f;
      int j = 0;
      if (n >= 4) {
        // Four lanes over the leading multiple of 4, combined in lane order.
        float lane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (; j + 4 <= n; j += 4)
          for (int l = 0; l < 4; ++l) lane[l] = lane[l] + d[j + l];
        // For n = 6 the lanes hold d[0] to d[3], and the loop below adds d[4] and d[5] to their
        // total.
        sum = ((lane[0] + lane[1]) + lane[2]) + lane[3];
      }
      for (; j < n; ++j) sum = sum + d[j];
      const float q = 1.0f / sum;
      for (j = 0; j < n; ++j) d[j] = d[j] * q;
    } else {
      float sum = 0.0f;
      // The sum must be complete before the first store. The second pass recomputes each
      // exponential instead of keeping it, so d may be the same row as s.
      for (int j = 0; j < n; ++j) sum = sum + expf(s[j]);
      for (int j = 0; j < n; ++j) {
        const float v = (expf(s[j]) * alpha) / sum;
        d[j] = beta != 0.0f ? v + d[j] * beta : v;
      }
    }
  }
}

}  // extern "C"
