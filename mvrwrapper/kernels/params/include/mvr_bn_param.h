/* BN (scale and bias batch normalisation) parameters and checks. */
#ifndef MVR_BN_PARAM_H
#define MVR_BN_PARAM_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mvr_bn_param {
  float var_eps;
  uint8_t moving_average;
  float decay;
  uint8_t bn_flag;
} mvr_bn_param;

mvr_status mvr_bn_param_create(mvr_bn_param** out);
mvr_status mvr_bn_param_destroy(mvr_bn_param* param);
mvr_status mvr_bn_param_init(mvr_bn_param* param, uint8_t moving_average, uint8_t bn_flag, float var_eps,
                             float decay);
mvr_status mvr_bn_param_get(const mvr_bn_param* param, float* var_eps, float* decay, uint8_t* moving_average,
                            uint8_t* bn_flag);
mvr_status mvr_bn_param_copy(const mvr_bn_param* src, mvr_bn_param* dst);
/* One type for all; input and output 4-D with equal dims; scale and bias
 * with C elements. */
mvr_status mvr_bn_check(const mvr_bn_param* param, const mvr_tensor_desc* input, const mvr_tensor_desc* scale,
                        const mvr_tensor_desc* bias, const mvr_tensor_desc* output);
/* As mvr_bn_check, and the extra tensor holds 3 C elements. */
mvr_status mvr_bn_check_with_extra(const mvr_bn_param* param, const mvr_tensor_desc* input,
                                   const mvr_tensor_desc* scale, const mvr_tensor_desc* bias,
                                   const mvr_tensor_desc* extra, const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
