#include "dz/simd.h"
#include "mvr_lane_ops.h"
#include "mvr_op_hswish.h"

extern "C" {

void mvr_hswish_f32(const float* input, int count, float* output) {
  if (count <= 0) return;
  const float32x4_t zero = vdupq_n_f32(0.0f), three = vdupq_n_f32(3.0f), six = vdupq_n_f32(6.0f);
  const float32x4_t sixth = vdupq_n_f32(0.16666667f);
  const int main_part = count / 4 * 4;
  for (int i = 0; i < main_part; i += 4) {
    const float32x4_t x = vld1q_f32(input + i);
    const float32x4_t c = vminq_f32(vmaxq_f32(vaddq_f32(x, three), zero), six);
    vst1q_f32(output + i, vmulq_f32(x, vmulq_f32(c, sixth)));
  }
  for (int i = main_part; i < count; ++i) {
    const float x = input[i];
    const float c = mvr_lane::fmin1(mvr_lane::fmax1(x + 3.0f, 0.0f), 6.0f);
    output[i] = x * (c / 6.0f);
  }
}

mvr_status mvr_hswish_forward(const mvr_kernel_context*, const mvr_tensor_desc* in, const float* x,
                              const mvr_tensor_desc*, float* y) {
  if (in->data_type != MVR_FLOAT32) return MVR_INVALID_ARGUMENTS;
  mvr_hswish_f32(x, static_cast<int>(in->dims[0] * in->dims[1] * in->dims[2] * in->dims[3]), y);
  return MVR_SUCCESS;
}

}  // extern "C"
