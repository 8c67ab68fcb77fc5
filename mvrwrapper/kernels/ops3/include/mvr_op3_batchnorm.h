/* BN (per-channel normalisation with scale and bias, given or measured
 * statistics) and BatchNorm (stored or measured statistics, no scale, times a
 * result factor) on planar N x C x H x W float tensors. */
#ifndef MVR_OP3_BATCHNORM_H
#define MVR_OP3_BATCHNORM_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_batchnorm_param.h"
#include "mvr_bn_param.h"
#include "mvr_kernel_context.h"
#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Statistics bytes 8 C (C means, then C variances); workspace bytes 8 C plus
 * one task record per thread with two or more threads. */
mvr_status mvr_bn_workspace_size(const mvr_kernel_context* context, const mvr_bn_param* param,
                                 const mvr_tensor_desc* input, const mvr_tensor_desc* scale,
                                 const mvr_tensor_desc* bias, const mvr_tensor_desc* output,
                                 size_t* statistics_bytes, size_t* workspace_bytes);
mvr_status mvr_bn_forward(const mvr_kernel_context* context, const mvr_bn_param* param,
                          const mvr_tensor_desc* input, const float* x,
                          const mvr_tensor_desc* scale_desc, const float* scale,
                          const mvr_tensor_desc* bias_desc, const float* bias, const void* ignored,
                          float* y, const float* statistics, void* workspace);

/* Channels [c0, c1) of the two modes; ws holds 2 C floats. */
void mvr_bn_given_stats(uint64_t n, uint64_t c, uint64_t h, uint64_t w, uint64_t c0, uint64_t c1,
                        const float* x, const float* scale, const float* bias, float* y,
                        float var_eps, const float* statistics, float* ws);
void mvr_bn_batch_stats(uint64_t n, uint64_t c, uint64_t h, uint64_t w, uint64_t c0, uint64_t c1,
                        const float* x, const float* scale, const float* bias, float* y,
                        float var_eps, float* ws);

/* Bytes 4 C (N (3 H W + 1) + 2). */
mvr_status mvr_batchnorm_workspace_size(const mvr_kernel_context* context,
                                        const mvr_batchnorm_param* param,
                                        const mvr_tensor_desc* input, const mvr_tensor_desc* mean,
                                        const mvr_tensor_desc* variance,
                                        const mvr_tensor_desc* scale_factor,
                                        const mvr_tensor_desc* output, size_t* bytes);
mvr_status mvr_batchnorm_forward(const mvr_kernel_context* context,
                                 const mvr_batchnorm_param* param, const float* alpha,
                                 const mvr_tensor_desc* input, const float* x,
                                 const mvr_tensor_desc* mean_desc, const float* mean,
                                 const mvr_tensor_desc* variance_desc, const float* variance,
                                 const mvr_tensor_desc* scale_factor_desc,
                                 const float* scale_factor, const float* beta,
                                 const mvr_tensor_desc* output, float* y, void* workspace);
/* mvr_batchnorm_forward, then what the layers after it would do to its output
 * where the net folds them in: a per-channel factor (factors null: none) and
 * bias (biases null: none; a bias needs factors, else 7) as a Scale takes
 * them, then with rectify a plain ReLU (v where v is a NaN or above 0, else
 * +0), each value before it is stored with stored statistics. The same values
 * as the separate layers. */
mvr_status mvr_batchnorm_scale_relu_forward(
    const mvr_kernel_context* context, const mvr_batchnorm_param* param, const float* alpha,
    const mvr_tensor_desc* input, const float* x, const mvr_tensor_desc* mean_desc,
    const float* mean, const mvr_tensor_desc* variance_desc, const float* variance,
    const mvr_tensor_desc* scale_factor_desc, const float* scale_factor, const float* beta,
    const mvr_tensor_desc* output, float* y, void* workspace, const float* factors,
    const float* biases, int32_t rectify);
void mvr_batchnorm_compute(uint64_t n, uint64_t c, uint64_t h, uint64_t w, int use_global_stats,
                           float eps, float alpha, float beta, const float* x, const float* mean,
                           const float* variance, const float* scale_factor, float* y,
                           float* workspace);

#ifdef __cplusplus
}
#endif

#endif
