/* Scale (per-channel scale and optional bias) and Scales (one scale and bias for the whole tensor). */
#ifndef MVR_OP_SCALE_H
#define MVR_OP_SCALE_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"
#include "mvr_kernel_context.h"

#ifdef __cplusplus
extern "C" {
#endif

/* N blocks of C planes of I values: y = bias[c] + scale[c] * x with the bias
 * flag, scale[c] * x without. 7 for a non-FLOAT32 input. */
mvr_status mvr_scale_forward(const mvr_kernel_context* context, size_t outer, size_t channels, size_t inner,
                             int32_t bias_flag, const mvr_tensor_desc* input, const float* x, const float* scale,
                             const float* bias, float* y);
/* mvr_scale_forward followed by a plain ReLU on the output (mvr_relu_f32: v
 * where v is a NaN or above 0, else +0), each value rectified before it is
 * stored; the same values as the two passes. */
mvr_status mvr_scale_relu_forward(const mvr_kernel_context* context, size_t outer, size_t channels,
                                  size_t inner, int32_t bias_flag, const mvr_tensor_desc* input,
                                  const float* x, const float* scale, const float* bias, float* y);
/* 7 on a null pointer or unequal element counts, 1 for a non-FLOAT32 input;
 * else 0 with *workspace = null. */
mvr_status mvr_scales_workspace_size(const mvr_kernel_context* context, const mvr_tensor_desc* input,
                                     const mvr_tensor_desc* output, void** workspace);
/* y = x * scale + bias. 1 for a non-FLOAT32 input. */
mvr_status mvr_scales_forward(const mvr_kernel_context* context, const float* scale, const mvr_tensor_desc* input,
                              const float* x, const float* bias, const mvr_tensor_desc* output, float* y);

#ifdef __cplusplus
}
#endif

#endif
