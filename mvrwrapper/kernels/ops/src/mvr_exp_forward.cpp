/*
 * Applies an affine step with the parameter's scale and shift, then the exponential, to a FLOAT32
 * tensor. The output doubles as the intermediate buffer, so no workspace is needed.
 */
#include "mvr_exp.h"
#include "mvr_op_exp.h"
#include "mvr_vec_math.h"

extern "C" {

mvr_status mvr_exp_forward_check(const mvr_kernel_context* ctx, const mvr_exp_param* p, const mvr_tensor_desc* in) {
  if (ctx == nullptr || p == nullptr || in == nullptr) return MVR_INVALID_ARGUMENTS;
  return in->data_type == MVR_FLOAT32 ? MVR_SUCCESS : MVR_NOT_SUPPORTED;
}

mvr_status mvr_exp_forward(const mvr_kernel_context*, const mvr_exp_param* p, const mvr_tensor_desc* in,
                           const float* x, const mvr_tensor_desc*, float* y) {
  if (in->data_type != MVR_FLOAT32) return MVR_NOT_SUPPORTED;
  mvr_vec_affine_f32(in->count, x, y, p->scale, p->shift);
  // Runs in place on the affine result, so it must come second.
  mvr_vec_exp_f32(static_cast<int>(in->count), y, y);
  return MVR_SUCCESS;
}

}  // extern "C"
