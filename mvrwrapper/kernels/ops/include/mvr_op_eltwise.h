/* Eltwise: maximum, weighted sum or product of several inputs. */
#ifndef MVR_OP_ELTWISE_H
#define MVR_OP_ELTWISE_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"
#include "mvr_kernel_context.h"

#ifdef __cplusplus
extern "C" {
#endif


/* Operation codes. */
enum { MVR_ELTWISE_MAX = 0, MVR_ELTWISE_SUM = 1, MVR_ELTWISE_PROD = 2 };

/* 7 for a null context, output or bytes; 1 for a UINT8 output; else the
 * workspace bytes: 4 n for the maximum, plus one task record per thread when
 * the context has two or more. */
mvr_status mvr_eltwise_workspace_size(const mvr_kernel_context* context, int32_t operation, const void* ignored,
                                      const mvr_tensor_desc* output, const void* ignored2, size_t* bytes);
/* output[i] = alpha * r + beta * output[i] (output not read when beta is 0)
 * with r the maximum (from -FLT_MAX), weighted sum (from 0, coefficients used
 * by MVR_ELTWISE_SUM only) or product (from 1) of the count inputs, taken in
 * order. 1 for a non-FLOAT32 output, 2 for an unknown operation (and for a
 * FLOAT16 output with several threads), 7 for a thread count below 1. */
mvr_status mvr_eltwise_forward(const mvr_kernel_context* context, int32_t operation, int32_t count,
                               const float* coefficients, const float* alpha, const mvr_tensor_desc* output,
                               const float* const* inputs, const float* beta, const void* ignored, float* out,
                               void* workspace);
/* mvr_eltwise_forward followed by a plain ReLU on the output (mvr_relu_f32:
 * v where v is a NaN or above 0, else +0), applied a cache-sized block at a
 * time right after the block is written; the same values as the two passes. */
mvr_status mvr_eltwise_relu_forward(const mvr_kernel_context* context, int32_t operation, int32_t count,
                                    const float* coefficients, const float* alpha, const mvr_tensor_desc* output,
                                    const float* const* inputs, const float* beta, const void* ignored, float* out,
                                    void* workspace);
/* The same with a parametric ReLU instead: value v of channel c (the output's
 * dims[2] channels of dims[0] x dims[1] values) becomes
 * slopes[c] * min(v, 0) + max(v, 0) as mvr_prelu_f32 computes it. */
mvr_status mvr_eltwise_prelu_forward(const mvr_kernel_context* context, int32_t operation, int32_t count,
                                     const float* coefficients, const float* alpha, const mvr_tensor_desc* output,
                                     const float* const* inputs, const float* beta, const float* slopes, float* out,
                                     void* workspace);
/* Stands in for the Eltwise forward on UINT8 outputs: always 1. */
mvr_status mvr_unsupported(void);

#ifdef __cplusplus
}
#endif

#endif
