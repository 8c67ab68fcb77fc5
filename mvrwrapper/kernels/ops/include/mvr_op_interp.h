/* Resampling: nearest-neighbour up-sampling by a whole factor, bilinear
 * Interp (align-corners or half-pixel rule), BilinearSample at a normalised
 * grid and trilinear GridSample3D. */
#ifndef MVR_OP_INTERP_H
#define MVR_OP_INTERP_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_interp_param.h"
#include "mvr_kernel_context.h"
#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 7 for a null pointer or a non-FLOAT32 input. */
mvr_status mvr_nn_upsample_forward_check(const mvr_kernel_context* context, const mvr_tensor_desc* input,
                                         const mvr_tensor_desc* output);
/* The blend pointers are not read. 1 for a non-FLOAT32 input. */
mvr_status mvr_nn_upsample_forward(const mvr_kernel_context* context, const float* alpha,
                                   const mvr_tensor_desc* input, const float* x, uint32_t scale, const float* beta,
                                   const mvr_tensor_desc* output, float* y);

/* output_dims: the shape query's dims, innermost (width) first. 20 x output
 * width bytes for a FLOAT32 input, 0 otherwise; 7 for a null pointer. */
mvr_status mvr_interp_workspace_size(const mvr_kernel_context* context, const mvr_interp_param* param,
                                     const mvr_tensor_desc* input, const size_t* output_dims, size_t* bytes);
/* 1 for a non-FLOAT32 input; the unnamed pointer is not read. */
mvr_status mvr_interp_forward(const mvr_kernel_context* context, const mvr_interp_param* param,
                              const mvr_tensor_desc* input, const float* x, const void* ignored, void* workspace,
                              const mvr_tensor_desc* output, float* y);

mvr_status mvr_bilinear_sample_forward_check(const mvr_kernel_context* context, const mvr_tensor_desc* grid,
                                             const mvr_tensor_desc* input, const mvr_tensor_desc* output);
/* grid: per image a plane of row coordinates then one of column coordinates,
 * -1 and 1 the first and last row or column; corners outside count as 0. */
mvr_status mvr_bilinear_sample_forward(const mvr_kernel_context* context, const mvr_tensor_desc* grid_desc,
                                       const float* grid, const mvr_tensor_desc* input, const float* x,
                                       const mvr_tensor_desc* output, float* y);

/* input: one W x H x D volume per image; grid: grid d1 x d2 points of (x, y,
 * z) per image; padding_mode 1 clamps to the border, others sample zeros.
 * Output: K equal planes of the points per image. 1 (nothing written) for a
 * non-FLOAT32 input. */
mvr_status mvr_grid_sample3d_forward(const mvr_kernel_context* context, const float* x, const float* grid,
                                     int32_t padding_mode, int32_t align_corners, int32_t channels,
                                     const mvr_tensor_desc* input, const mvr_tensor_desc* grid_desc, float* y);

#ifdef __cplusplus
}
#endif

#endif
