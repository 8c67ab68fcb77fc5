/* Softmax (along dims[2], or over dims[0..2] as one vector), Normalize (L1
 * across channels, L2 over an image) and an exponential moving average. */
#ifndef MVR_OP_SOFTMAX_H
#define MVR_OP_SOFTMAX_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_kernel_context.h"
#include "mvr_moving_avg_param.h"
#include "mvr_normalize_param.h"
#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 7 for a null pointer or input and output of another type, dims count or
 * dims; else the element size x count, plus one task record per thread with
 * two or more threads. */
mvr_status mvr_softmax_workspace_size(const mvr_kernel_context* context, int32_t subtract, int32_t axis_kind,
                                      const mvr_tensor_desc* input, const mvr_tensor_desc* output, size_t* bytes);
/* subtract: 1 subtracts the maximum first; axis_kind: 1 along dims[2] at every
 * inner position, 0 over all of dims[0..2]. 1 for a flag that is neither 0
 * nor 1, 2 for a non-FLOAT32 input, 7 when the maximum is to be subtracted
 * and there is no workspace; else 0. */
mvr_status mvr_softmax_forward(const mvr_kernel_context* context, int32_t subtract, int32_t axis_kind,
                               const float* alpha, const mvr_tensor_desc* input, const float* x, const float* beta,
                               const mvr_tensor_desc* output, float* y, void* workspace);

/* 7 for a null pointer, 1 for a non-FLOAT32 input. */
mvr_status mvr_normalize_check(const void* context, const mvr_normalize_param* param, const mvr_tensor_desc* input,
                               const mvr_tensor_desc* output);
/* 1 for a mode other than 1 (L1) and 2 (L2), 2 for a non-FLOAT32 input. An L1
 * position whose values are all zero gives zeros. */
mvr_status mvr_normalize_forward(const mvr_kernel_context* context, const mvr_normalize_param* param,
                                 const mvr_tensor_desc* input, const float* x, const mvr_tensor_desc* output,
                                 float* y);

/* First call: y = x. Later: y = decay y + (1 - decay) x. 2 for a non-FLOAT32
 * input. */
mvr_status mvr_moving_avg_forward(const mvr_kernel_context* context, const mvr_tensor_desc* input, const float* x,
                                  const float* decay, int32_t first_call, const mvr_tensor_desc* output, float* y);

#ifdef __cplusplus
}
#endif

#endif
