/* Local convolution (a k x k kernel whose weights change with the output
 * position, shared by all channels) and heat-map peak decoding. */
#ifndef MVR_OP_LOCAL_CONV_H
#define MVR_OP_LOCAL_CONV_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_kernel_context.h"
#include "mvr_local_conv_param.h"
#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 7 for a null pointer, 2 for a non-FLOAT32 input; else the padded copy's
 * 4 C (H + 2p) (W + 2p) bytes. */
mvr_status mvr_local_conv_workspace_size(const mvr_kernel_context* context, const mvr_local_conv_param* param,
                                         const mvr_tensor_desc* input, const mvr_tensor_desc* weight,
                                         const mvr_tensor_desc* output, size_t* bytes);
/* weight: k^2 planes of the output's size, plus a bias plane when the
 * parameter says so. 2 for a stride other than 1 or a non-FLOAT32 input; 7
 * for a weight tensor that does not match, an output larger than the padded
 * input allows, or a batch larger than one. */
mvr_status mvr_local_conv_forward(const mvr_kernel_context* context, const mvr_local_conv_param* param,
                                  const mvr_tensor_desc* input, const float* x, const mvr_tensor_desc* weight_desc,
                                  const float* weight, void* workspace, const mvr_tensor_desc* output, float* y);

/* Target frame of the decoded positions; coord_reposition moves a peak a
 * quarter pixel toward its stronger neighbour. */
typedef struct mvr_heatmap2coord_param {
  int32_t coord_h;
  int32_t coord_w;
  uint8_t coord_reposition;
} mvr_heatmap2coord_param;

/* Per map (n, c): (x, y, score) at (n C + c) x 3. 1 for a non-FLOAT32 input. */
mvr_status mvr_heatmap2coord_forward(const mvr_kernel_context* context, const mvr_tensor_desc* input, const float* x,
                                     const mvr_heatmap2coord_param* param, const mvr_tensor_desc* output, float* y);

#ifdef __cplusplus
}
#endif

#endif
