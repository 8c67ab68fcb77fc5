/* Correlation of two feature maps over a 2-D grid of displacements, and
 * Correlation2d (each feature image correlated with a kernel that is itself
 * an input, in groups). Planar N x C x H x W float tensors. */
#ifndef MVR_OP3_CORRELATION_H
#define MVR_OP3_CORRELATION_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_correlation1d_param.h"
#include "mvr_correlation_param.h"
#include "mvr_kernel_context.h"
#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 7 for a null argument or an even kernel_size (its patches would reach past
 * the padded copies); 1 for a non-FLOAT32 input; else 0 with
 * 4 (Wo Ho r^2 + 2 C (W + 2p) (H + 2p)) bytes, r = 2 (md / s2) + 1. */
mvr_status mvr_correlation_workspace_size(const mvr_kernel_context* context, const mvr_tensor_desc* input,
                                          const mvr_tensor_desc* output, const mvr_correlation_param* param,
                                          size_t* bytes);
/* Output = alpha * value (+ beta * output when beta is not 0). 1 for a
 * non-FLOAT32 input, 7 for an even kernel_size; a correlation_type other than
 * 0 (multiply) or 1 (absolute difference) writes nothing. */
mvr_status mvr_correlation_forward(const mvr_kernel_context* context, const float* alpha,
                                   const mvr_tensor_desc* input, const float* input0, const float* input1,
                                   const mvr_correlation_param* param, const void* unused, void* workspace,
                                   const float* beta, const mvr_tensor_desc* output, float* out);

/* Correlation1D: horizontal displacements only, optional per-pixel mean and
 * RMS normalisation (mvn). 7 for a null argument, 2 for a non-FLOAT32 input;
 * else 0 with the bytes for the context's thread count. */
mvr_status mvr_correlation1d_workspace_size(const mvr_kernel_context* context, const mvr_tensor_desc* input,
                                            const mvr_tensor_desc* output, const mvr_correlation1d_param* param,
                                            size_t* bytes);
/* 1 for a non-FLOAT32 input; a correlation_type other than 0 or 1 writes
 * nothing. With kernel_size 1, unit strides, pad = max_displacement and type
 * 0 it runs one W x W matrix product per row (written without alpha and
 * beta); otherwise patches are compared as in Correlation. */
mvr_status mvr_correlation1d_forward(const mvr_kernel_context* context, const float* alpha,
                                     const mvr_tensor_desc* input, const float* input0, const float* input1,
                                     const mvr_correlation1d_param* param, const void* unused, void* workspace,
                                     const float* beta, const mvr_tensor_desc* output, float* out);

/* 7 for a null pointer or zero groups; the bytes are first set to
 * Ho Wo K (K = Hk Wk Cf / groups), then 1 for a non-FLOAT32 feature map, else
 * 4 Ho Wo K + the GEMM workspace and 0. */
mvr_status mvr_correlation2d_workspace_size(const mvr_kernel_context* context, const mvr_tensor_desc* feature,
                                            const mvr_tensor_desc* kernel, const mvr_tensor_desc* output,
                                            size_t* bytes, size_t groups);
mvr_status mvr_correlation2d_forward(const mvr_kernel_context* context, const mvr_tensor_desc* feature,
                                     const float* feature_data, const mvr_tensor_desc* kernel,
                                     const float* kernel_data, void* workspace, const mvr_tensor_desc* output,
                                     float* out, size_t groups);

/* Per row: dst = src / (sqrt((sum of squares) * (float)(1.0 / n)) + eps). */
void mvr_row_rms_normalize_f32(uint64_t rows, uint64_t n, uint64_t stride, const float* src, float* dst,
                               float eps);
/* Per row with S = sum of the row: dst = alpha * x / S (+ beta * dst when
 * beta is not 0). */
void mvr_row_sum_normalize_f32(int ignored, uint64_t rows, uint64_t n, uint64_t stride, const float* src,
                               float* dst, float alpha, float beta);

#ifdef __cplusplus
}
#endif

#endif
