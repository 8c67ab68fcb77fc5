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

/* 1 when the layer's kernel cells tile the output without overlap: one
 * group, stride equal to the kernel, no padding, an output of the input's
 * extent times the kernel's, channels and batch that agree; else 0 (also
 * for a null argument). Such a layer is a 1x1 product of the input with
 * C_out kH kW rows of C_in weights (mvr_deconv_product_rows), whose planes
 * mvr_deconv_place_tiles puts in place: the forward's bits, when the
 * product takes its fused multiply-adds from +0 in input-channel order and
 * then adds the row's bias. */
int32_t mvr_deconv_tiles_output(const mvr_conv_param* param, const mvr_tensor_desc* input,
                                const mvr_tensor_desc* weight, const mvr_tensor_desc* output);
/* The product's rows from the C_in x (C_out cells) weights, row
 * (o cells + cell) holding the C_in weights of output channel o's cell, and
 * one bias per row: bias[o] + 0, or +0 with no bias (null). */
void mvr_deconv_product_rows(const float* weights, const float* bias, int c_in, int c_out,
                             int cells, float* rows, float* row_bias);
/* Puts the product's C_out kH kW planes of H x W floats (output channel o's
 * cells (ky, kx) in row order) in place as the kH x kW tiles of the C_out
 * output planes of (H kH) x (W kW) floats: on the context's pool when it
 * has one and the work is large enough. 7 for a null pointer or an extent
 * below 1; else the pool's status. */
mvr_status mvr_deconv_place_tiles(const mvr_kernel_context* context, const float* planes, int c_out,
                                  int h, int w, int kh, int kw, float* y);

/* Static-pool tasks of the threaded forward (argument: their task record). */
void mvr_deconv_gemm_task(void* record, int worker);
void mvr_deconv_col2im_task(void* record, int worker);

#ifdef __cplusplus
}
#endif

#endif
