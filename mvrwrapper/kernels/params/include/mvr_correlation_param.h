/* Correlation parameters, output shape and check. */
#ifndef MVR_CORRELATION_PARAM_H
#define MVR_CORRELATION_PARAM_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* correlation_type: 0 multiply, 1 any other kind. */
typedef struct mvr_correlation_param {
  size_t pad;
  size_t kernel_size;
  size_t stride_1;
  size_t stride_2;
  size_t max_displacement;
  int32_t correlation_type;
} mvr_correlation_param;

mvr_status mvr_correlation_param_create(mvr_correlation_param** out);
mvr_status mvr_correlation_param_destroy(mvr_correlation_param* param);
mvr_status mvr_correlation_param_init(mvr_correlation_param* param, size_t pad, size_t kernel_size,
                                      size_t stride_1, size_t stride_2, size_t max_displacement,
                                      int32_t correlation_type);
mvr_status mvr_correlation_param_get(const mvr_correlation_param* param, size_t* pad, size_t* kernel_size,
                                     size_t* stride_1, size_t* stride_2, size_t* max_displacement,
                                     int32_t* correlation_type);
mvr_status mvr_correlation_param_copy(const mvr_correlation_param* src, mvr_correlation_param* dst);
mvr_status mvr_correlation_output_shape(const mvr_correlation_param* param, const mvr_tensor_desc* input,
                                        size_t* ndims, size_t* dims);
mvr_status mvr_correlation_check(const mvr_correlation_param* param, const mvr_tensor_desc* input,
                                 const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
