/* Local response normalisation, across channels (a running sum over
 * neighbouring channels) or within a channel (composed from Power, average
 * Pooling and Eltwise). */
#ifndef MVR_OP_LRN_H
#define MVR_OP_LRN_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_kernel_context.h"
#include "mvr_lrn_param.h"
#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 7 on a null context, parameter or input desc; 1 for a non-FLOAT32 input.
 * Within channel: A = 28 x count bytes, B = 0. Across channels: A = 4 x count,
 * B = 4 x (H W (C + n - 1) + count). */
mvr_status mvr_lrn_workspace_size(const mvr_kernel_context* context, const mvr_lrn_param* param,
                                  const mvr_tensor_desc* input, const mvr_tensor_desc* output, size_t* bytes_a,
                                  size_t* bytes_b);
/* output = alpha * result + beta * output (not read when beta is 0). 1 for a
 * region other than 0 and 1, 7 for a local size below 1; across channels 2
 * for a non-FLOAT32 input; within channel 1 for it, 11 when a temporary
 * parameter object cannot be made, else the status of its first failing step. */
mvr_status mvr_lrn_forward(const mvr_kernel_context* context, const mvr_lrn_param* param, const float* alpha,
                           const mvr_tensor_desc* input, const float* x, const float* beta,
                           const mvr_tensor_desc* output, float* y, void* buffer_a, void* workspace_b);
/* The across-channel kernel on a scale buffer already filled with k. 2 unless
 * data_type is FLOAT32. */
mvr_status mvr_lrn_across_channels_f32(int32_t data_type, int64_t images, int64_t channels, int64_t plane,
                                       const float* x, int64_t local_size, float* workspace, float* scale,
                                       float* y, const float* result_factor, const float* output_factor,
                                       float alpha, float beta);

#ifdef __cplusplus
}
#endif

#endif
