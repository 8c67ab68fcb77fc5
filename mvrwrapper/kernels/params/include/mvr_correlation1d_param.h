/* Correlation1D parameters, output shape and check. */
#ifndef MVR_CORRELATION1D_PARAM_H
#define MVR_CORRELATION1D_PARAM_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mvr_correlation1d_param {
  size_t pad;
  size_t kernel_size;
  size_t stride_1;
  size_t stride_2;
  size_t max_displacement;
  int32_t pad_shift;
  int32_t single_direction;
  uint8_t mvn;
  int32_t correlation_type;
} mvr_correlation1d_param;

mvr_status mvr_correlation1d_param_create(mvr_correlation1d_param** out);
mvr_status mvr_correlation1d_param_destroy(mvr_correlation1d_param* param);
mvr_status mvr_correlation1d_param_init(mvr_correlation1d_param* param, size_t pad, size_t kernel_size,
                                        size_t stride_1, size_t stride_2, size_t max_displacement,
                                        int32_t single_direction, int32_t pad_shift, uint8_t mvn,
                                        int32_t correlation_type);
mvr_status mvr_correlation1d_param_get(const mvr_correlation1d_param* param, size_t* pad, size_t* kernel_size,
                                       size_t* stride_1, size_t* stride_2, size_t* max_displacement,
                                       int32_t* single_direction, int32_t* pad_shift, uint8_t* mvn,
                                       int32_t* correlation_type);
mvr_status mvr_correlation1d_param_copy(const mvr_correlation1d_param* src, mvr_correlation1d_param* dst);
mvr_status mvr_correlation1d_output_shape(const mvr_correlation1d_param* param, const mvr_tensor_desc* input,
                                          size_t* ndims, size_t* dims);
mvr_status mvr_correlation1d_check(const mvr_correlation1d_param* param, const mvr_tensor_desc* input,
                                   const mvr_tensor_desc* output);
/* Writes 3. */
mvr_status mvr_correlation1d_fixed_count(const void* ignored, size_t* out);

#ifdef __cplusplus
}
#endif

#endif
