/* Birchfield-Tomasi cost volume parameters, output shape and check. */
#ifndef MVR_BT_COST_VOLUME_PARAM_H
#define MVR_BT_COST_VOLUME_PARAM_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* cost_domain_type: 0 Sobel only (weights 1, 0), 1 image only (0, 1), 2 Sobel
 * and image (1, 0.25). */
typedef struct mvr_bt_cost_volume_param {
  int32_t min_disparity;
  int32_t disparity_num;
  int32_t step_w;
  int32_t step_h;
  int32_t bt_reserved;
  float sobel_weight;
  float image_weight;
  int32_t cost_domain_type;
} mvr_bt_cost_volume_param;

mvr_status mvr_bt_cost_volume_param_create(mvr_bt_cost_volume_param** out);
mvr_status mvr_bt_cost_volume_param_destroy(mvr_bt_cost_volume_param* param);
/* Stores the six values, then 7 for a type above 2 (weights unchanged). */
mvr_status mvr_bt_cost_volume_param_init(mvr_bt_cost_volume_param* param, int32_t min_disparity,
                                         int32_t disparity_num, int32_t step_w, int32_t step_h,
                                         int32_t bt_reserved, int32_t cost_domain_type);
mvr_status mvr_bt_cost_volume_param_get(const mvr_bt_cost_volume_param* param, int32_t* min_disparity,
                                        int32_t* disparity_num, int32_t* step_w, int32_t* step_h,
                                        int32_t* bt_reserved, int32_t* cost_domain_type);
mvr_status mvr_bt_cost_volume_param_copy(const mvr_bt_cost_volume_param* src, mvr_bt_cost_volume_param* dst);
/* (ceil(W / step_w), ceil(H / step_h), disparity_num, N); 0 for a zero step. */
mvr_status mvr_bt_cost_volume_output_shape(const mvr_bt_cost_volume_param* param, const mvr_tensor_desc* input,
                                           size_t* ndims, size_t* dims);
mvr_status mvr_bt_cost_volume_check(const mvr_bt_cost_volume_param* param, const mvr_tensor_desc* input,
                                    const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
