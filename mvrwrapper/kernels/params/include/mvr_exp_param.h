/* EXP parameters and check. */
#ifndef MVR_EXP_PARAM_H
#define MVR_EXP_PARAM_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* y = e^(scale * x + shift) */
typedef struct mvr_exp_param {
  float scale, shift;
} mvr_exp_param;

mvr_status mvr_exp_param_create(mvr_exp_param** out);
mvr_status mvr_exp_param_destroy(mvr_exp_param* param);
mvr_status mvr_exp_param_init(mvr_exp_param* param, float scale, float shift);
mvr_status mvr_exp_param_get(const mvr_exp_param* param, float* scale, float* shift);
mvr_status mvr_exp_param_copy(const mvr_exp_param* src, mvr_exp_param* dst);
mvr_status mvr_exp_check(const mvr_exp_param* param, const mvr_tensor_desc* input,
                         const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
