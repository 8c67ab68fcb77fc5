/*
 * Rectifies float data in the plain, leaky or per-channel form that the mode selects, sharing the
 * work through run_split. The first two forms cut the flat element count into ranges, while the
 * per-channel form cuts the channels, since each has its own slope.
 */
#include "dz/simd.h"
#include "mvr_exp.h"
#include "mvr_lane_ops.h"
#include "mvr_op_relu.h"
#include "mvr_op_split.h"

extern "C" {

// Adds max(x, 0) and slope * min(x, 0), one of which is zero for any ordinary value, so no branch
// is needed. With slope 0.1, -2 gives 0 + -0.2 and 3 gives 3 + 0. Each group is loaded before it
// is stored, so y may be the same array as x.
void mvr_leaky_relu_f32(const float* x, size_t n, float* y, float slope) {
  const float32x4_t zero = vdupq_n_f32(0.0f), s = vdupq_n_f32(slope);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {  // two independent groups per step
    const float32x4_t a = vld1q_f32(x + i), b = vld1q_f32(x + i + 4);
    vst1q_f32(y + i, vaddq_f32(vmaxq_f32(a, zero), vmulq_f32(s, vminq_f32(a, zero))));
    vst1q_f32(y + i + 4, vaddq_f32(vmaxq_f32(b, zero), vmulq_f32(s, vminq_f32(b, zero))));
  }
  for (; i + 4 <= n; i += 4) {
    const float32x4_t v = vld1q_f32(x + i);
    vst1q_f32(y + i, vaddq_f32(vmaxq_f32(v, zero), vmulq_f32(s, vminq_f32(v, zero))));
  }
  for (; i < n; ++i) y[i] = mvr_lane::fmax1(x[i], 0.0f) + slope * mvr_lane::fmin1(x[i], 0.0f);
}

mvr_status mvr_relu_forward_check(const mvr_kernel_context* ctx, const mvr_tensor_desc* in,
                                  const mvr_tensor_desc* slope, const mvr_tensor_desc* out) {
  if (ctx == nullptr || in == nullptr || slope == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  return MVR_SUCCESS;
}

mvr_status mvr_relu_forward(const mvr_kernel_context* ctx, int32_t mode, const mvr_tensor_desc* in, const float* x,
                            const mvr_tensor_desc*, const float* slope, const mvr_tensor_desc*, float* y) {
  if (in->data_type != MVR_FLOAT32) return MVR_NOT_IMPLEMENTED;
  switch (mode) {
    case MVR_RELU_PLAIN:
      return mvr_ops::run_split(ctx, static_cast<int64_t>(in->count),
                                [=](int64_t first, int64_t end) { mvr_relu_f32(x + first, end - first, y + first); });
    case MVR_RELU_LEAKY: {
      // Read once, so the tasks share a copied value and not the pointer.
      const float s = *slope;
      return mvr_ops::run_split(ctx, static_cast<int64_t>(in->count), [=](int64_t first, int64_t end) {
        mvr_leaky_relu_f32(x + first, end - first, y + first, s);
      });
    }
    case MVR_RELU_PARAMETRIC: {
      const int images = static_cast<int>(in->dims[3]);
      const int channels = static_cast<int>(in->dims[2]);
      const int plane = static_cast<int>(in->dims[0] * in->dims[1]);
      const int image_stride = channels * plane;
      // Each task takes a range of channels in every image.
      return mvr_ops::run_split(ctx, channels, [=](int64_t first, int64_t end) {
        // With planes of 100 values, a task starting at channel 3 begins 300 values into each
        // image. Stepping by image_stride then skips the channels of other tasks, and the slopes
        // advance by the same first channel.
        const int64_t offset = first * plane;
        mvr_prelu_f32(0, plane, static_cast<int>(end - first), images, x + offset, image_stride, slope + first,
                      image_stride, y + offset);
      }, int64_t{plane} * images);
    }
    default:
      // No kernel for this mode: say so instead of returning success untouched.
      return MVR_NOT_IMPLEMENTED;
  }
}

}  // extern "C"
