/* Birchfield-Tomasi stereo matching cost volume on Sobel-gradient and/or
 * intensity rows of a rectified pair, summed over a 3 x 3 window of output
 * cells in 16-bit integers. Inputs are channel-interleaved (1 or 3 channels). */
#ifndef MVR_OP3_BT_COST_VOLUME_H
#define MVR_OP3_BT_COST_VOLUME_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_bt_cost_volume_param.h"
#include "mvr_kernel_context.h"
#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 7 for a null argument, a disparity count that is not a positive multiple
 * of 16 or a step below 1; else 0 with the workspace bytes. */
mvr_status mvr_bt_cost_volume_workspace_size(const mvr_kernel_context* context, const mvr_tensor_desc* input,
                                             const mvr_tensor_desc* output,
                                             const mvr_bt_cost_volume_param* param, size_t* bytes);
/* Plane d of image n holds the costs of disparity min_disparity + d. Terms
 * whose right-image column falls outside the row add nothing. 1 for a
 * non-FLOAT32 input; 7 for the parameter values the query refuses. */
mvr_status mvr_bt_cost_volume_forward(const mvr_kernel_context* context, const float* alpha,
                                      const mvr_tensor_desc* input, const float* left, const float* right,
                                      const mvr_bt_cost_volume_param* param, const void* unused,
                                      void* workspace, const float* beta, const mvr_tensor_desc* output,
                                      float* out);

#ifdef __cplusplus
}
#endif

#endif
