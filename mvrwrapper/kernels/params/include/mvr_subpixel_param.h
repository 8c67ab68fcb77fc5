/* Sub-pixel (depth to space and back) parameters, output shape and check. */
#ifndef MVR_SUBPIXEL_PARAM_H
#define MVR_SUBPIXEL_PARAM_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* subpixel_mode: 0 up (depth to space), 1 down (space to depth). */
typedef struct mvr_subpixel_param {
  size_t scale;
  int32_t subpixel_mode;
  int32_t channel_order;
} mvr_subpixel_param;

mvr_status mvr_subpixel_param_create(mvr_subpixel_param** out);
mvr_status mvr_subpixel_param_destroy(mvr_subpixel_param* param); /* null allowed */
/* 7 for scale 0; init_down stores channel_order 0. */
mvr_status mvr_subpixel_param_init_down(mvr_subpixel_param* param, int32_t subpixel_mode, size_t scale);
mvr_status mvr_subpixel_param_init_up(mvr_subpixel_param* param, int32_t subpixel_mode, int32_t channel_order,
                                      size_t scale);
/* subpixel_mode and scale required, channel_order optional. */
mvr_status mvr_subpixel_param_get(const mvr_subpixel_param* param, int32_t* subpixel_mode, int32_t* channel_order,
                                  size_t* scale);
mvr_status mvr_subpixel_param_get_pair(const mvr_subpixel_param* param, int32_t* subpixel_mode, size_t* scale);
mvr_status mvr_subpixel_param_copy(const mvr_subpixel_param* src, mvr_subpixel_param* dst);
mvr_status mvr_subpixel_output_shape(const mvr_subpixel_param* param, const mvr_tensor_desc* input, size_t* ndims,
                                     size_t* dims);
mvr_status mvr_subpixel_check(const mvr_subpixel_param* param, const mvr_tensor_desc* input,
                              const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
