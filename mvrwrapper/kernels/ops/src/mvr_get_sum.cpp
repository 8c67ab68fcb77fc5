/*
 * Reduces each of dims[1] rows of dims[0] values to one thresholded, scaled sum, optionally
 * blended with the previous output.
 */
#include "mvr_op_get_sum.h"

extern "C" {

mvr_status mvr_get_sum_forward(const mvr_kernel_context*, const float* alpha_ptr, const mvr_tensor_desc* in,
                               const float* x, const float* beta_ptr, const mvr_tensor_desc*, float* y) {
  if (in->data_type != MVR_FLOAT32) return MVR_NOT_IMPLEMENTED;
  const size_t rows = in->dims[1], length = in->dims[0];
  const float alpha = alpha_ptr == nullptr ? 1.0f : *alpha_ptr;
  const float beta = beta_ptr == nullptr ? 0.0f : *beta_ptr;
  for (size_t i = 0; i < rows; ++i) {
    float s = 0.0f;
    for (size_t j = 0; j < length; ++j) s = s + x[i * length + j];
    // Sums below 1 become 0 before alpha applies: 0.75 gives 0, while 3 with alpha 0.5 gives 1.5.
    const float r = s < 1.0f ? 0.0f : s * alpha;
    // With beta 0 the old y is not read, so it may be uninitialised.
    y[i] = beta != 0.0f ? r + y[i] * beta : r;
  }
  return MVR_SUCCESS;
}

mvr_status mvr_get_sum_forward_check(const mvr_kernel_context* ctx, const mvr_tensor_desc* in, const float* out) {
  if (ctx == nullptr || in == nullptr || out == nullptr || in->data_type != MVR_FLOAT32) return MVR_INVALID_ARGUMENTS;
  return MVR_SUCCESS;
}

}  // extern "C"
