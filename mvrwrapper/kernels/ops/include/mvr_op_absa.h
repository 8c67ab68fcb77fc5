/* Adaptive bilateral slice: every pixel slices a low-resolution grid of
 * per-depth affine colour coefficients, its depth being the guide value
 * standardised by the mean and deviation of the grid cell, and applies the
 * sliced transform to its colour. */
#ifndef MVR_OP_ABSA_H
#define MVR_OP_ABSA_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_absa_param.h"
#include "mvr_kernel_context.h"
#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 7 for a null pointer, 1 for a non-FLOAT32 grid. */
mvr_status mvr_absa_forward_check(const mvr_kernel_context* context, const mvr_absa_param* param,
                                  const mvr_tensor_desc* grid, const mvr_tensor_desc* image,
                                  const mvr_tensor_desc* output);
/* grid N x ((C + 1) C D) x Hg x Wg; guide N x 1 x H x W; mean and deviation
 * N x 1 x Hg x Wg; image and output N x C x H x W. Clears the output, then
 * slices. 1 (nothing written) for a non-FLOAT32 image, 7 for a depth below 1
 * or a grid without cells. */
mvr_status mvr_absa_forward(const mvr_kernel_context* context, const mvr_absa_param* param,
                            const mvr_tensor_desc* grid_desc, const mvr_tensor_desc* image_desc, const float* grid,
                            const float* guide, const float* mean, const float* deviation, const float* image,
                            const mvr_tensor_desc* output_desc, float* output);
/* The slice itself, accumulating into the output. */
void mvr_absa_slice_apply(int32_t depth, const mvr_tensor_desc* grid_desc, const mvr_tensor_desc* image_desc,
                          const float* grid, const float* guide, const float* mean, const float* deviation,
                          const float* image, float* output);
/* The same slice with an exact division, the smoothed depth tent and the
 * eight products of each coefficient summed one by one. Output overwritten. */
void mvr_absa_slice_apply_reference(int32_t depth, const mvr_tensor_desc* grid_desc,
                                    const mvr_tensor_desc* image_desc, const float* grid, const float* guide,
                                    const float* mean, const float* deviation, const float* image, float* output);
/* 7 when a pointer is null or the descriptor is not FLOAT32. */
mvr_status mvr_absa_check_plain(const void* a, const void* b, const mvr_tensor_desc* desc, const void* d,
                                const void* e);

/* Weight helpers: sqrt(d^2 + 1e-8), its slope, the smoothed tent
 * max(0, 1 - sqrt(d^2 + 1e-8)) and its slope. */
float mvr_absa_smooth_abs(float d);
float mvr_absa_smooth_abs_slope(float d);
float mvr_absa_smooth_tent(float d);
float mvr_absa_smooth_tent_slope(float d);
/* out[l] = x[l] times the once-refined reciprocal estimate of s[l], l < 4. */
void mvr_absa_fast_divide(const float* x, const float* s, float* out);
/* out[l] = max(0, 1 - |i[l] + 0.5 - p[l]|), l < 4. */
void mvr_absa_tent(const float* i, const float* p, float* out);

#ifdef __cplusplus
}
#endif

#endif
