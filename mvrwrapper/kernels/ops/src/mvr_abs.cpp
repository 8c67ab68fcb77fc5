/*
 * Takes absolute values of a FLOAT32 tensor by clearing each sign bit through an integer copy, so
 * no floating-point arithmetic is involved. Both entry points answer MVR_INVALID_ARGUMENTS for
 * another data type, but null pointers are tested in the check alone.
 */
#include <cstdint>
#include <cstring>

#include "mvr_op_abs.h"

extern "C" {

mvr_status mvr_abs_forward_check(const mvr_kernel_context* ctx, const mvr_tensor_desc* in, const mvr_tensor_desc* out) {
  if (ctx == nullptr || in == nullptr || out == nullptr || in->data_type != MVR_FLOAT32) return MVR_INVALID_ARGUMENTS;
  return MVR_SUCCESS;
}

mvr_status mvr_abs_forward(const mvr_kernel_context*, const mvr_tensor_desc* in, const float* x,
                           const mvr_tensor_desc*, float* y) {
  if (in->data_type != MVR_FLOAT32) return MVR_INVALID_ARGUMENTS;
  const size_t n = in->dims[0] * in->dims[1] * in->dims[2] * in->dims[3];
  for (size_t i = 0; i < n; ++i) {
    uint32_t bits;
    std::memcpy(&bits, &x[i], 4);
    bits &= 0x7FFFFFFFu;  // also clears the sign of -0 and NaN
    std::memcpy(&y[i], &bits, 4);
  }
  return MVR_SUCCESS;
}

}  // extern "C"
