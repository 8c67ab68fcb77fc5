/* BatchNorm (mean and variance) parameters and check. */
#ifndef MVR_BATCHNORM_PARAM_H
#define MVR_BATCHNORM_PARAM_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mvr_batchnorm_param {
  float eps;
  float moving_average_fraction;
  uint8_t use_global_stats;
} mvr_batchnorm_param;

mvr_status mvr_batchnorm_param_create(mvr_batchnorm_param** out);
mvr_status mvr_batchnorm_param_destroy(mvr_batchnorm_param* param);
mvr_status mvr_batchnorm_param_init(mvr_batchnorm_param* param, uint8_t use_global_stats, float eps,
                                    float moving_average_fraction);
mvr_status mvr_batchnorm_param_get(const mvr_batchnorm_param* param, float* eps, float* moving_average_fraction,
                                   uint8_t* use_global_stats);
mvr_status mvr_batchnorm_param_copy(const mvr_batchnorm_param* src, mvr_batchnorm_param* dst);
mvr_status mvr_batchnorm_check(const mvr_batchnorm_param* param, const mvr_tensor_desc* input,
                               const mvr_tensor_desc* mean, const mvr_tensor_desc* variance,
                               const mvr_tensor_desc* scale_factor, const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
