#include "mvr_op_tanh.h"
#include "mvr_vec_math.h"

extern "C" {

mvr_status mvr_tanh_forward_check(const mvr_kernel_context* ctx, const mvr_tensor_desc* in, const mvr_tensor_desc* out) {
  if (ctx == nullptr || in == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  return in->data_type == MVR_FLOAT32 ? MVR_SUCCESS : MVR_NOT_SUPPORTED;
}

mvr_status mvr_tanh_forward(const mvr_kernel_context*, const mvr_tensor_desc* in, const float* x,
                            const mvr_tensor_desc*, float* y) {
  // Other data types have no kernel: report it as the check does.
  if (in->data_type != MVR_FLOAT32) return MVR_NOT_SUPPORTED;
  mvr_vec_tanh_f32(in->count, x, y, 1.0f, 0.0f);
  return MVR_SUCCESS;
}

}  // extern "C"
