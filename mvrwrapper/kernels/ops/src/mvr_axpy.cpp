/*
 * Computes a * x + y with one factor per plane, so a holds dims[2] * dims[3] values: with 3
 * channels, channel 1 of image 1 uses a[4]. The data type test looks at x's descriptor alone.
 */
#include "mvr_op_axpy.h"

extern "C" mvr_status mvr_axpy_forward(const mvr_kernel_context*, const mvr_tensor_desc*, const float* a,
                                       const mvr_tensor_desc* xd, const float* x, const mvr_tensor_desc*,
                                       const float* y, const mvr_tensor_desc*, float* out) {
  if (xd->data_type != MVR_FLOAT32) return MVR_INVALID_ARGUMENTS;
  const int64_t planes = static_cast<int64_t>(xd->dims[2] * xd->dims[3]);
  const int64_t q = static_cast<int64_t>(xd->dims[0] * xd->dims[1]);
  for (int64_t p = 0; p < planes; ++p) {
    const float s = a[p];
    const int64_t base = p * q;
    for (int64_t j = 0; j < q; ++j) out[base + j] = s * x[base + j] + y[base + j];
  }
  return MVR_SUCCESS;
}
