#include <cmath>

#include "mvr_op_log.h"

extern "C" {

mvr_status mvr_log_forward_check(const mvr_kernel_context* ctx, const mvr_log_param* p, const mvr_tensor_desc* in,
                                 const mvr_tensor_desc* out) {
  if (ctx == nullptr || p == nullptr || in == nullptr || out == nullptr || in->data_type != MVR_FLOAT32)
    return MVR_INVALID_ARGUMENTS;
  return MVR_SUCCESS;
}

mvr_status mvr_log_forward(const mvr_kernel_context*, const mvr_log_param* p, const mvr_tensor_desc* in,
                           const float* x, const mvr_tensor_desc* out, float* y) {
  if (in->data_type != MVR_FLOAT32) return MVR_NOT_IMPLEMENTED;
  const size_t n = out->count;
  if (p->base > 0.0f) {
    const float f = 1.0f / logf(p->base);
    for (size_t i = 0; i < n; ++i) y[i] = f * logf(p->shift + p->scale * x[i]);
  } else {
    for (size_t i = 0; i < n; ++i) y[i] = logf(p->shift + p->scale * x[i]);
  }
  return MVR_SUCCESS;
}

}  // extern "C"
