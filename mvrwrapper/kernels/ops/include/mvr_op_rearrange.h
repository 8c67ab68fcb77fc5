/* Operators that move tensor elements: Concat, Crop, Slice, Permute, Reverse,
 * Tile, Exchange and the sub-pixel shuffles. Blend factors: alpha * value +
 * beta * previous output, the output not read when beta is 0. */
#ifndef MVR_OP_REARRANGE_H
#define MVR_OP_REARRANGE_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_crop_param.h"
#include "mvr_kernel_context.h"
#include "mvr_status.h"
#include "mvr_subpixel_param.h"
#include "mvr_tensor_desc.h"
#include "mvr_tile_param.h"

#ifdef __cplusplus
extern "C" {
#endif

/* axis 0..3 in descriptor order. 1 if the first input is not FLOAT32. Byte
 * copies when alpha is 1 and beta 0. */
mvr_status mvr_concat_forward(const mvr_kernel_context* context, size_t axis, const float* alpha, size_t count,
                              const mvr_tensor_desc* const* inputs, const float* const* data, const float* beta,
                              const mvr_tensor_desc* output, float* y);

mvr_status mvr_crop_forward_check(const mvr_kernel_context* context, const mvr_crop_param* param,
                                  const mvr_tensor_desc* input, const mvr_tensor_desc* output);
/* Centre crop. 7 for a null pointer or a crop larger than the input; 1 for a
 * crop type other than 0 or a non-FLOAT32 input. */
mvr_status mvr_crop_forward(const mvr_kernel_context* context, const mvr_crop_param* param, const float* alpha,
                            const mvr_tensor_desc* input, const float* x, const float* beta,
                            const mvr_tensor_desc* output, float* y);

/* axis in outer-first order (0 the outermost dim); any data type. 7 for an
 * axis beyond the dims, 9 when the outputs together take more than the input
 * holds along the axis; else 0. */
mvr_status mvr_slice_forward(const mvr_kernel_context* context, size_t axis, size_t count,
                             const mvr_tensor_desc* input, const void* x, const mvr_tensor_desc* const* outputs,
                             void* const* data);

/* 16 x the input's dims count. */
mvr_status mvr_permute_workspace_size(const mvr_kernel_context* context, int32_t ignored, const uint64_t* order,
                                      const mvr_tensor_desc* input, const mvr_tensor_desc* output, size_t* bytes);
/* Output axis j walks input axis order[j]; works from the descriptors'
 * strides. With beta 0 a negative zero comes out positive. */
mvr_status mvr_permute_forward(const mvr_kernel_context* context, int32_t ignored, const uint64_t* order,
                               const float* alpha, const mvr_tensor_desc* input, const float* x, const float* beta,
                               const mvr_tensor_desc* output, float* y, void* workspace);

/* Reversal of variable-length sequences marked by the indicator (-length at a
 * segment's first step, 1 after, 0 ends the stream). 255 on a malformed
 * segment. */
mvr_status mvr_reverse_forward(const mvr_kernel_context* context, const float* alpha,
                               const mvr_tensor_desc* indicator_desc, const float* indicator,
                               const mvr_tensor_desc* input, const float* x, const float* beta,
                               const mvr_tensor_desc* output, float* y);

/* 7 for an axis above 3. */
mvr_status mvr_tile_forward(const mvr_kernel_context* context, const mvr_tile_param* param,
                            const mvr_tensor_desc* input, const float* x, const mvr_tensor_desc* output, float* y);

mvr_status mvr_exchange_forward_check(const mvr_kernel_context* context, const mvr_tensor_desc* input,
                                      const mvr_tensor_desc* output);
/* Output (H, C, N, W) of an input (W, H, C, N). */
mvr_status mvr_exchange_forward(const mvr_kernel_context* context, const mvr_tensor_desc* input, const float* x,
                                const mvr_tensor_desc* output, float* y);

mvr_status mvr_subpixel_forward_check(const mvr_kernel_context* context, const mvr_subpixel_param* param,
                                      const mvr_tensor_desc* input, const mvr_tensor_desc* output);
/* Mode 1: space to depth; mode 0: depth to space (channel order 1 or 0). */
mvr_status mvr_subpixel_forward(const mvr_kernel_context* context, const mvr_subpixel_param* param,
                                const mvr_tensor_desc* input, const float* x, const mvr_tensor_desc* output,
                                float* y);

#ifdef __cplusplus
}
#endif

#endif
