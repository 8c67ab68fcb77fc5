/* Normalize parameters, output shape and check. */
#ifndef MVR_NORMALIZE_PARAM_H
#define MVR_NORMALIZE_PARAM_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* norm_mode: 1 L1, 2 L2. */
typedef struct mvr_normalize_param {
  /* A float stored ahead of the integer mode, so positional initialisers must follow this order
     and not that of mvr_normalize_param_init. */
  float coeff;
  int32_t norm_mode;
} mvr_normalize_param;

mvr_status mvr_normalize_param_create(mvr_normalize_param** out);
mvr_status mvr_normalize_param_destroy(mvr_normalize_param* param);
/* Mode comes before coeff here, while mvr_normalize_param_get lists coeff first. Both arguments
   are numbers that convert implicitly, so a swapped call still compiles and would turn a coeff of
   0.5 into mode 0. */
mvr_status mvr_normalize_param_init(mvr_normalize_param* param, int32_t norm_mode, float coeff);
/* Both out pointers required. */
mvr_status mvr_normalize_param_get(const mvr_normalize_param* param, float* coeff, int32_t* norm_mode);
mvr_status mvr_normalize_param_copy(const mvr_normalize_param* src, mvr_normalize_param* dst);
mvr_status mvr_normalize_output_shape(const mvr_normalize_param* param, const mvr_tensor_desc* input,
                                      size_t* ndims, size_t* dims);
mvr_status mvr_normalize_shape_check(const mvr_normalize_param* param, const mvr_tensor_desc* input,
                                     const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
