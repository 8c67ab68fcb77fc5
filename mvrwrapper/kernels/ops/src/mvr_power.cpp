/*
 * Computes alpha * (shift + scale * x)^power + beta * y for each float, on the calling thread. A
 * null alpha counts as 1 and a null beta as 0, so both pointers are optional.
 */
#include <cmath>

#include "mvr_op_power.h"

extern "C" {

mvr_status mvr_power_forward_check(const mvr_kernel_context* ctx, const mvr_power_param* p, const mvr_tensor_desc* in,
                                   const mvr_tensor_desc* out) {
  if (ctx == nullptr || p == nullptr || in == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  return in->data_type == MVR_FLOAT32 ? MVR_SUCCESS : MVR_NOT_SUPPORTED;
}

mvr_status mvr_power_forward(const mvr_kernel_context*, const mvr_power_param* p, const float* alpha_ptr,
                             const mvr_tensor_desc* in, const float* x, const float* beta_ptr, const void*, float* y) {
  if (in->data_type != MVR_FLOAT32) return MVR_NOT_SUPPORTED;
  const int32_t n = static_cast<int32_t>(in->count);
  const float alpha = alpha_ptr == nullptr ? 1.0f : *alpha_ptr;
  const float beta = beta_ptr == nullptr ? 0.0f : *beta_ptr;
  for (int32_t i = 0; i < n; ++i) {
    const float u = p->shift + p->scale * x[i];
    const float r = powf(u, p->power);
    // With beta zero the old output is not read, so y may be uninitialised; otherwise a NaN there
    // would survive 0 * NaN.
    y[i] = beta == 0.0f ? alpha * r : beta * y[i] + alpha * r;
  }
  return MVR_SUCCESS;
}

}  // extern "C"
