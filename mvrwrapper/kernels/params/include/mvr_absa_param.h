/* Adaptive bilateral slice (ABSA) parameters, output shape and check. */
#ifndef MVR_ABSA_PARAM_H
#define MVR_ABSA_PARAM_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mvr_absa_param {
  int32_t depth_d;
} mvr_absa_param;

mvr_status mvr_absa_param_create(mvr_absa_param** out);
mvr_status mvr_absa_param_destroy(mvr_absa_param* param); /* null allowed */
mvr_status mvr_absa_param_init(mvr_absa_param* param, int32_t depth_d);
mvr_status mvr_absa_param_get(const mvr_absa_param* param, int32_t* depth_d);
mvr_status mvr_absa_param_copy(const mvr_absa_param* src, mvr_absa_param* dst);
mvr_status mvr_absa_output_shape(const mvr_absa_param* param, const mvr_tensor_desc* image, size_t* ndims,
                                 size_t* dims);
/* Image and output 4-D with equal dims; image FLOAT32 or FLOAT16. */
mvr_status mvr_absa_check(const mvr_absa_param* param, const mvr_tensor_desc* image,
                          const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
