/*
 * Clamps a FLOAT32 tensor to [0, 1], four lanes at a time, with a scalar loop for the remainder:
 * 10 values take two vector steps and two scalar ones. The forward pass tests the data type again
 * but no pointers, leaving those to the checks.
 */
#include "dz/simd.h"
#include "mvr_lane_ops.h"
#include "mvr_op_clip.h"

extern "C" {

mvr_status mvr_clip_forward_check(const mvr_kernel_context* ctx, const mvr_tensor_desc* in, const mvr_tensor_desc* out) {
  if (ctx == nullptr || in == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  return in->data_type == MVR_FLOAT32 ? MVR_SUCCESS : MVR_NOT_SUPPORTED;
}

// Tests pointers alone; a wrong data type shows up only in mvr_clip_forward.
mvr_status mvr_clip_forward_check_plain(const void* a, const void* b, const void* c, const void* d) {
  return (a == nullptr || b == nullptr || c == nullptr || d == nullptr) ? MVR_INVALID_ARGUMENTS : MVR_SUCCESS;
}

mvr_status mvr_clip_forward(const mvr_kernel_context*, const mvr_tensor_desc* in, const float* x,
                            const mvr_tensor_desc*, float* y) {
  if (in->data_type != MVR_FLOAT32) return MVR_NOT_SUPPORTED;
  const int32_t n = static_cast<int32_t>(in->dims[0] * in->dims[1] * in->dims[2] * in->dims[3]);
  const float32x4_t zero = vdupq_n_f32(0.0f), one = vdupq_n_f32(1.0f);
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) vst1q_f32(y + i, vminq_f32(vmaxq_f32(vld1q_f32(x + i), zero), one));
  for (; i < n; ++i) y[i] = mvr_lane::fmin1(mvr_lane::fmax1(x[i], 0.0f), 1.0f);
  return MVR_SUCCESS;
}

}  // extern "C"
