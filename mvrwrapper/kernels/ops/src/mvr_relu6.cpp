#include "dz/simd.h"
#include "mvr_lane_ops.h"
#include "mvr_op_relu6.h"
#include "mvr_op_split.h"

extern "C" {

void mvr_relu6_f32(const float* x, size_t n, float* y, float slope) {
  const float32x4_t zero = vdupq_n_f32(0.0f), six = vdupq_n_f32(6.0f), s = vdupq_n_f32(slope);
  const bool sloped = slope != 0.0f;  // slope 0 leaves the term out (0 * -inf would be NaN)
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const float32x4_t v = vld1q_f32(x + i);
    float32x4_t r = vminq_f32(vmaxq_f32(v, zero), six);
    if (sloped) r = vaddq_f32(r, vmulq_f32(s, vminq_f32(v, zero)));
    vst1q_f32(y + i, r);
  }
  for (; i < n; ++i) {
    float r = mvr_lane::fmin1(mvr_lane::fmax1(x[i], 0.0f), 6.0f);
    if (sloped) r = r + slope * mvr_lane::fmin1(x[i], 0.0f);
    y[i] = r;
  }
}

mvr_status mvr_relu6_forward(const mvr_kernel_context* ctx, const mvr_tensor_desc* in, const float* x,
                             const mvr_tensor_desc*, const float* slope, const mvr_tensor_desc*, float* y) {
  // No kernel for other data types: report it rather than succeed untouched.
  if (in->data_type != MVR_FLOAT32) return MVR_NOT_IMPLEMENTED;
  const float s = slope == nullptr ? 0.0f : *slope;
  // Ranges on the context's pool, as the ReLU's: one thread took a whole
  // layer of a four-thread network.
  return mvr_ops::run_split(ctx, static_cast<int64_t>(in->count), [=](int64_t first, int64_t end) {
    mvr_relu6_f32(x + first, static_cast<size_t>(end - first), y + first, s);
  });
}

}  // extern "C"
