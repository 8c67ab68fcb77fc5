#include "dz/simd.h"
#include "mvr_lane_ops.h"
#include "mvr_op_clipped_gate.h"
#include "mvr_op_split.h"

extern "C" {

// Each step as the layers' own kernels take it: the affine map as
// x * a + b, the ReLU6 as min(max(v, 0), 6) (their scalar forms for the
// last few elements, as theirs), the product from 1 with its factors in
// order.
void mvr_clipped_gate_f32(const mvr_clipped_gate* gate, int64_t first, int64_t end, const float* x, float* y) {
  const float a1 = gate->a1, b1 = gate->b1, a2 = gate->a2, b2 = gate->b2;
  const bool gate_first = gate->gate_first != 0;
  const float32x4_t va1 = vdupq_n_f32(a1), vb1 = vdupq_n_f32(b1), va2 = vdupq_n_f32(a2), vb2 = vdupq_n_f32(b2);
  const float32x4_t zero = vdupq_n_f32(0.0f), six = vdupq_n_f32(6.0f), one = vdupq_n_f32(1.0f);
  int64_t i = first;
#if MVR_LANE_AVX2
  // Eight lanes at a time: the same steps as the four-float ones below on
  // x86 (SIMDe's minimum and maximum as relu6_8), so the same bits.
  {
    const __m256 wa1 = _mm256_set1_ps(a1), wb1 = _mm256_set1_ps(b1), wa2 = _mm256_set1_ps(a2), wb2 = _mm256_set1_ps(b2);
    const __m256 wone = _mm256_set1_ps(1.0f);
    for (; i + 8 <= end; i += 8) {
      const __m256 v = _mm256_loadu_ps(x + i);
      const __m256 f = _mm256_add_ps(_mm256_mul_ps(v, wa1), wb1);
      const __m256 g = mvr_lane::relu6_8(_mm256_add_ps(_mm256_mul_ps(v, wa2), wb2));
      _mm256_storeu_ps(y + i, gate_first ? _mm256_mul_ps(_mm256_mul_ps(wone, g), f)
                                         : _mm256_mul_ps(_mm256_mul_ps(wone, f), g));
    }
  }
#endif
  for (; i + 4 <= end; i += 4) {
    const float32x4_t v = vld1q_f32(x + i);
    const float32x4_t f = vaddq_f32(vmulq_f32(v, va1), vb1);
    const float32x4_t g = vminq_f32(vmaxq_f32(vaddq_f32(vmulq_f32(v, va2), vb2), zero), six);
    vst1q_f32(y + i, gate_first ? vmulq_f32(vmulq_f32(one, g), f) : vmulq_f32(vmulq_f32(one, f), g));
  }
  for (; i < end; ++i) {
    const float v = x[i];
    const float f = v * a1 + b1;
    const float g = mvr_lane::fmin1(mvr_lane::fmax1(v * a2 + b2, 0.0f), 6.0f);
    y[i] = gate_first ? (1.0f * g) * f : (1.0f * f) * g;
  }
}

mvr_status mvr_clipped_gate_forward(const mvr_kernel_context* ctx, const mvr_clipped_gate* gate,
                                    const mvr_tensor_desc* desc, const float* x, float* y) {
  if (desc->data_type != MVR_FLOAT32) return MVR_NOT_SUPPORTED;
  const mvr_clipped_gate g = *gate;
  return mvr_ops::run_split(ctx, static_cast<int64_t>(desc->count),
                            [=](int64_t first, int64_t end) { mvr_clipped_gate_f32(&g, first, end, x, y); });
}

}  // extern "C"
