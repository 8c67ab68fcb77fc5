/* Single-precision transposed convolution: per image, transposed weights
 * times the input by the GEMM, a column-to-image scatter and an optional
 * per-channel bias. Weights: C_in rows of C_out * kH * kW values. */
#ifndef MVR_OP3_DECONV_H
#define MVR_OP3_DECONV_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_conv_param.h"
#include "mvr_kernel_context.h"
#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 7 for a null pointer, a group other than 1 or a context without threads;
 * 1 for a non-FLOAT32 input; else 0 with *reserved = 4 and the bytes. */
mvr_status mvr_deconv_workspace_size(const mvr_kernel_context* context, const mvr_tensor_desc* input,
                                     const mvr_tensor_desc* weight, const mvr_tensor_desc* output,
                                     const mvr_conv_param* param, int ignored, int* reserved,
                                     size_t* bytes);
/* 2 for a non-FLOAT32 input; 7 for a group other than 1; else 0. */
mvr_status mvr_deconv_forward(const mvr_kernel_context* context, const float* alpha,
                              const mvr_tensor_desc* input, const float* x,
                              const mvr_tensor_desc* weight, const float* weights,
                              const mvr_tensor_desc* bias_desc, const float* bias,
                              const mvr_conv_param* param, int reserved, size_t workspace_bytes,
                              void* workspace, const float* beta, const mvr_tensor_desc* output,
                              float* y);

/* Static-pool tasks of the threaded forward (argument: their task record). */
void mvr_deconv_gemm_task(void* record, int worker);
void mvr_deconv_col2im_task(void* record, int worker);

#ifdef __cplusplus
}
#endif

#endif
