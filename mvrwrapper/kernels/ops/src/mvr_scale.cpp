#include "mvr_op_scale.h"
#include "mvr_op_split.h"
#include "mvr_vec_math.h"

extern "C" {

mvr_status mvr_scale_forward(const mvr_kernel_context* ctx, size_t outer, size_t channels, size_t inner,
                             int32_t bias_flag, const mvr_tensor_desc* in, const float* x, const float* scale,
                             const float* bias, float* y) {
  if (in->data_type != MVR_FLOAT32) return MVR_INVALID_ARGUMENTS;
  // Rows of `inner` values, row r in channel r mod channels; each row the
  // same whichever thread takes it.
  const int64_t rows = static_cast<int64_t>(outer * channels);
  return mvr_ops::run_split(ctx, rows, [=](int64_t first, int64_t end) {
    for (int64_t r = first; r < end; ++r) {
      const size_t c = static_cast<size_t>(r) % channels, base = static_cast<size_t>(r) * inner;
      if (bias_flag) {
        mvr_vec_affine_f32(inner, x + base, y + base, scale[c], bias[c]);  // scale * x + bias
      } else {
        mvr_vec_scale_f32(inner, x + base, y + base, scale[c]);
      }
    }
  }, static_cast<int64_t>(inner));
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
