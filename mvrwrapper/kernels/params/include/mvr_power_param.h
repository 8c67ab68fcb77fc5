/* Power parameters and check. */
#ifndef MVR_POWER_PARAM_H
#define MVR_POWER_PARAM_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* y = (shift + scale * x) ^ power */
typedef struct mvr_power_param {
  float power, scale, shift;
} mvr_power_param;

mvr_status mvr_power_param_create(mvr_power_param** out);
mvr_status mvr_power_param_destroy(mvr_power_param* param);
mvr_status mvr_power_param_init(mvr_power_param* param, float power, float scale, float shift);
mvr_status mvr_power_param_get(const mvr_power_param* param, float* power, float* scale, float* shift);
mvr_status mvr_power_param_copy(const mvr_power_param* src, mvr_power_param* dst);
/* Equal types, dims counts and element counts; equal W, H and N. */
mvr_status mvr_power_check(const mvr_power_param* param, const mvr_tensor_desc* input,
                           const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
