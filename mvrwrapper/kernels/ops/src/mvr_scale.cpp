#include <algorithm>

#include "mvr_op_relu.h"
#include "mvr_op_scale.h"
#include "mvr_op_split.h"
#include "mvr_relu_avx2.h"
#include "mvr_vec_math.h"

namespace {

// Where no native rectifier is built, values are rectified right after they
// are written, while still in the first-level cache.
constexpr size_t kRectifyBlock = 2048;

// One row rectified: with the native rectifier, eight values at a time in
// registers (the scaling's own operations, then the rectifier, one store);
// the rest, or all of it, scaled and then rectified a block at a time.
void scale_relu_row(size_t n, const float* x, float* y, float s, const float* bias) {
  size_t i = 0;
#if DZ_RELU_AVX2
  const __m256 vs = _mm256_set1_ps(s), vb = _mm256_set1_ps(bias != nullptr ? *bias : 0.0f);
  for (; i + 8 <= n; i += 8) {
    __m256 v = _mm256_mul_ps(_mm256_loadu_ps(x + i), vs);
    if (bias != nullptr) v = _mm256_add_ps(v, vb);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(y + i),
                        mvr_relu_avx2::rectify(_mm256_castps_si256(v)));
  }
#endif
  for (; i < n; i += kRectifyBlock) {
    const size_t m = std::min(kRectifyBlock, n - i);
    if (bias != nullptr) {
      mvr_vec_affine_f32(m, x + i, y + i, s, *bias);
    } else {
      mvr_vec_scale_f32(m, x + i, y + i, s);
    }
    mvr_relu_f32(y + i, m, y + i);
  }
}

mvr_status scale_forward(const mvr_kernel_context* ctx, size_t outer, size_t channels, size_t inner,
                         int32_t bias_flag, const mvr_tensor_desc* in, const float* x,
                         const float* scale, const float* bias, float* y, bool rectify) {
  if (in->data_type != MVR_FLOAT32) return MVR_INVALID_ARGUMENTS;
  // Rows of `inner` values, row r in channel r mod channels; each row the
  // same whichever thread takes it.
  const int64_t rows = static_cast<int64_t>(outer * channels);
  return mvr_ops::run_split(ctx, rows, [=](int64_t first, int64_t end) {
    for (int64_t r = first; r < end; ++r) {
      const size_t c = static_cast<size_t>(r) % channels, base = static_cast<size_t>(r) * inner;
      if (rectify) {
        scale_relu_row(inner, x + base, y + base, scale[c], bias_flag ? bias + c : nullptr);
      } else if (bias_flag) {
        mvr_vec_affine_f32(inner, x + base, y + base, scale[c], bias[c]);  // scale * x + bias
      } else {
        mvr_vec_scale_f32(inner, x + base, y + base, scale[c]);
      }
    }
  }, static_cast<int64_t>(inner));
}

}  // namespace

extern "C" {

mvr_status mvr_scale_forward(const mvr_kernel_context* ctx, size_t outer, size_t channels,
                             size_t inner, int32_t bias_flag, const mvr_tensor_desc* in,
                             const float* x, const float* scale, const float* bias, float* y) {
  return scale_forward(ctx, outer, channels, inner, bias_flag, in, x, scale, bias, y, false);
}

mvr_status mvr_scale_relu_forward(const mvr_kernel_context* ctx, size_t outer, size_t channels,
                                  size_t inner, int32_t bias_flag, const mvr_tensor_desc* in,
                                  const float* x, const float* scale, const float* bias, float* y) {
  return scale_forward(ctx, outer, channels, inner, bias_flag, in, x, scale, bias, y, true);
}

mvr_status mvr_scales_workspace_size(const mvr_kernel_context* ctx, const mvr_tensor_desc* in,
                                     const mvr_tensor_desc* out, void** workspace) {
  if (ctx == nullptr || in == nullptr || out == nullptr || workspace == nullptr) return MVR_INVALID_ARGUMENTS;
  if (in->count != out->count) return MVR_INVALID_ARGUMENTS;
  if (in->data_type != MVR_FLOAT32) return MVR_NOT_SUPPORTED;
  *workspace = nullptr;
  return MVR_SUCCESS;
}

mvr_status mvr_scales_forward(const mvr_kernel_context*, const float* scale, const mvr_tensor_desc* in,
                              const float* x, const float* bias, const mvr_tensor_desc*, float* y) {
  if (in->data_type != MVR_FLOAT32) return MVR_NOT_SUPPORTED;
  mvr_vec_affine_f32(in->count, x, y, *scale, *bias);
  return MVR_SUCCESS;
}

}  // extern "C"
