/* Moving-average parameters, output shape and check. */
#ifndef MVR_MOVING_AVG_PARAM_H
#define MVR_MOVING_AVG_PARAM_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mvr_moving_avg_param {
  float decay;
} mvr_moving_avg_param;

mvr_status mvr_moving_avg_param_create(mvr_moving_avg_param** out);
mvr_status mvr_moving_avg_param_destroy(mvr_moving_avg_param* param);
mvr_status mvr_moving_avg_param_init(mvr_moving_avg_param* param, float decay);
mvr_status mvr_moving_avg_param_copy(const mvr_moving_avg_param* src, mvr_moving_avg_param* dst);
mvr_status mvr_moving_avg_output_shape(const mvr_moving_avg_param* param, const mvr_tensor_desc* input,
                                       size_t* ndims, size_t* dims);
/* Input in the float set, output of the same type, equal dims, both 4-D. */
mvr_status mvr_moving_avg_check(const mvr_moving_avg_param* param, const mvr_tensor_desc* input,
                                const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
