/* Bilateral slice-apply parameters, output shapes and checks. */
#ifndef MVR_BILATERAL_SLICE_PARAM_H
#define MVR_BILATERAL_SLICE_PARAM_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mvr_bilateral_slice_param {
  size_t coeff_count;
  int32_t bs_int_value;
  float bs_float_a;
  float bs_float_b;
  size_t bs_size_a;
  size_t bs_size_b;
  size_t bs_size_c;
  uint8_t has_offset;
} mvr_bilateral_slice_param;

mvr_status mvr_bilateral_slice_param_create(mvr_bilateral_slice_param** out);
mvr_status mvr_bilateral_slice_param_destroy(mvr_bilateral_slice_param* param);
mvr_status mvr_bilateral_slice_param_copy(const mvr_bilateral_slice_param* src, mvr_bilateral_slice_param* dst);
/* coeff_count = count with has_offset, count - image C without. */
mvr_status mvr_bilateral_slice_param_set(mvr_bilateral_slice_param* param, const mvr_tensor_desc* image, size_t count,
                                         uint8_t has_offset);
mvr_status mvr_bilateral_slice_param_init_full(mvr_bilateral_slice_param* param, size_t coeff_count,
                                               int32_t bs_int_value, size_t bs_size_a, size_t bs_size_b,
                                               size_t bs_size_c, float bs_float_a, float bs_float_b);
/* (guide W, guide H, image C, guide N). */
mvr_status mvr_bilateral_slice_output_shape(const mvr_bilateral_slice_param* param, const mvr_tensor_desc* guide,
                                            const mvr_tensor_desc* image, size_t* ndims, size_t* dims);
/* (W, H, coeff_count, N) of the guide. */
mvr_status mvr_bilateral_slice_output_shape_full(const mvr_bilateral_slice_param* param,
                                                 const mvr_tensor_desc* guide, size_t* ndims, size_t* dims);
mvr_status mvr_bilateral_slice_check(const mvr_bilateral_slice_param* param, const mvr_tensor_desc* guide,
                                     const mvr_tensor_desc* grid, const mvr_tensor_desc* image,
                                     const mvr_tensor_desc* output);
mvr_status mvr_bilateral_slice_check_full(const mvr_bilateral_slice_param* param, const mvr_tensor_desc* guide,
                                          const mvr_tensor_desc* grid, const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
