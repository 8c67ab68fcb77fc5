/* Flow warps (backward sampling, forward splatting of two images) and the
 * bilateral slice-apply of an affine colour grid. */
#ifndef MVR_OP_WARP_H
#define MVR_OP_WARP_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_bilateral_slice_param.h"
#include "mvr_kernel_context.h"
#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* flow: per image a plane of horizontal then one of vertical displacements.
 * 1 for a non-FLOAT32 image. */
mvr_status mvr_backward_warp_forward(const mvr_kernel_context* context, const mvr_tensor_desc* image_desc,
                                     const float* image, const float* flow, float* output);
/* Splats image 0 along flow 0 and image 1 along flow 1 and blends them:
 * output0 the blended image, output1 the summed weight; workspace 2 x the
 * image's element count floats. 1 for a non-FLOAT32 image, 7 for a batch
 * larger than one. */
mvr_status mvr_forward_warp_forward(const mvr_kernel_context* context, const mvr_tensor_desc* image_desc,
                                    const float* image0, const float* flow0, const float* image1, const float* flow1,
                                    float* output0, float* output1, void* workspace);

/* 16 (W + H) + W H (16 + 4 k) bytes, W and H of the guide; 7 for a null
 * pointer, 1 for a non-FLOAT32 grid. */
mvr_status mvr_bilateral_slice_apply_workspace_size(const mvr_kernel_context* context,
                                                    const mvr_bilateral_slice_param* param,
                                                    const mvr_tensor_desc* guide, const mvr_tensor_desc* grid,
                                                    const mvr_tensor_desc* image, size_t* bytes);
/* 7 (with a line on standard output) when the grid has fewer channels than
 * one depth bin of every coefficient or the (coefficients, image channels,
 * offset) combination is not supported; 7 for a batch larger than one or a
 * grid without cells; 1 for a non-FLOAT32 grid. */
mvr_status mvr_bilateral_slice_apply_forward(const mvr_kernel_context* context, const mvr_tensor_desc* guide_desc,
                                             const float* guide, const mvr_tensor_desc* grid_desc, const float* grid,
                                             const mvr_tensor_desc* image_desc, const float* image,
                                             const mvr_bilateral_slice_param* param, void* workspace,
                                             const mvr_tensor_desc* output_desc, float* output);

#ifdef __cplusplus
}
#endif

#endif
