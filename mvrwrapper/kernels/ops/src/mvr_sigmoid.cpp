/*
 * Applies the sigmoid to float data by handing ranges of the flat element count to the vector
 * routine, which works on each range separately. The check tests only pointers; the data type is
 * tested in the forward call.
 */
#include "mvr_op_sigmoid.h"
#include "mvr_op_split.h"
#include "mvr_vec_math.h"

extern "C" {

mvr_status mvr_sigmoid_forward_check(const mvr_kernel_context* ctx, const mvr_tensor_desc* in,
                                     const mvr_tensor_desc* out) {
  if (ctx == nullptr || in == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  return MVR_SUCCESS;
}

mvr_status mvr_sigmoid_forward(const mvr_kernel_context* ctx, const mvr_tensor_desc* in, const float* x,
                               const mvr_tensor_desc*, float* y) {
  if (in->data_type != MVR_FLOAT32) return MVR_NOT_IMPLEMENTED;
  return mvr_ops::run_split(ctx, static_cast<int64_t>(in->count), [=](int64_t first, int64_t end) {
    mvr_vec_sigmoid_f32(static_cast<size_t>(end - first), x + first, y + first, 1.0f, 0.0f);
  });
}

}  // extern "C"
