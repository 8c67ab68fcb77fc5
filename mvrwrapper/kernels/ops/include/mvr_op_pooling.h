/* Pooling: max, max with the position of each maximum, and the two average
 * rules; fixed-output-size pooling (PoolingSpecific). Data are planar
 * N x C x H x W floats; the output desc holds the pooled width and height. */
#ifndef MVR_OP_POOLING_H
#define MVR_OP_POOLING_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_kernel_context.h"
#include "mvr_pooling_param.h"
#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 7 on a null context, parameter or output desc (bytes untouched); else 0.
 * Max: the channel-interleaved workspace for 2x2 and 3x3 kernels at stride 2
 * on a FLOAT32 input, 0 bytes otherwise. */
mvr_status mvr_pooling_max_workspace_size(const mvr_kernel_context* context, const mvr_pooling_param* param,
                                          const mvr_tensor_desc* input, const mvr_tensor_desc* output,
                                          int* bytes);
/* 4 x the output's element count (the forward itself takes no workspace). */
mvr_status mvr_pooling_max_index_workspace_size(const mvr_kernel_context* context, const mvr_pooling_param* param,
                                                const mvr_tensor_desc* input, const mvr_tensor_desc* output,
                                                int* bytes);
/* Method 0 as the max query, the averages 0 bytes. */
mvr_status mvr_pooling_workspace_size(const mvr_kernel_context* context, const mvr_pooling_param* param,
                                      const mvr_tensor_desc* input, const mvr_tensor_desc* output, int* bytes);

/* Forwards: 1 for a non-FLOAT32 input, else 0. A context with fewer than one
 * thread computes nothing. The workspace of the max forward may be null. */
mvr_status mvr_pooling_forward_max(const mvr_kernel_context* context, const mvr_pooling_param* param,
                                   const mvr_tensor_desc* input, const float* x, const mvr_tensor_desc* output,
                                   float* y, void* workspace);
/* indices: per output cell the maximum's row * W + column in its plane. */
mvr_status mvr_pooling_forward_max_index(const mvr_kernel_context* context, const mvr_pooling_param* param,
                                         const mvr_tensor_desc* input, const float* x,
                                         const mvr_tensor_desc* output, float* y, int32_t* indices);
mvr_status mvr_pooling_forward_avg(const mvr_kernel_context* context, const mvr_pooling_param* param,
                                   const mvr_tensor_desc* input, const float* x, const mvr_tensor_desc* output,
                                   float* y);
/* Method 0: the max forward; any other method: the average forward. The two
 * blend pointers are not read. */
mvr_status mvr_pooling_forward(const mvr_kernel_context* context, const mvr_pooling_param* param,
                               const float* alpha, const mvr_tensor_desc* input, const float* x, const float* beta,
                               const mvr_tensor_desc* output, float* y, void* workspace);

/* Fixed output size. Workspace: 7 on a null context, parameter or output desc,
 * else 0 with *bytes = 0. */
mvr_status mvr_pooling_specific_workspace_size(const mvr_kernel_context* context,
                                               const mvr_pooling_specific_param* param,
                                               const mvr_tensor_desc* input, const mvr_tensor_desc* output,
                                               size_t* bytes);
/* 1 for a non-FLOAT32 input; method 0 max, 1 average (padding counts), other
 * methods compute nothing; 0. Runs on the calling thread. */
mvr_status mvr_pooling_specific_forward(const mvr_kernel_context* context, const mvr_pooling_specific_param* param,
                                        const mvr_tensor_desc* input, const float* x,
                                        const mvr_tensor_desc* output, float* y);
void mvr_pooling_specific_forward_unchecked(const mvr_pooling_specific_param* param, const mvr_tensor_desc* input,
                                            const float* x, const mvr_tensor_desc* output, float* y);

#ifdef __cplusplus
}
#endif

#endif
