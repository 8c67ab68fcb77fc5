/* Crop parameters, output shape and check. */
#ifndef MVR_CROP_PARAM_H
#define MVR_CROP_PARAM_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* crop_type 0: centre crop; 1 is not supported. */
typedef struct mvr_crop_param {
  size_t crop_h;
  size_t crop_w;
  int32_t crop_type;
} mvr_crop_param;

mvr_status mvr_crop_param_create(mvr_crop_param** out);
mvr_status mvr_crop_param_destroy(mvr_crop_param* param);
/* 1 for crop_type 1, storing nothing. */
mvr_status mvr_crop_param_init(mvr_crop_param* param, int32_t crop_type, size_t crop_w, size_t crop_h);
/* All out pointers required. */
mvr_status mvr_crop_param_get(const mvr_crop_param* param, int32_t* crop_type, size_t* crop_w, size_t* crop_h);
mvr_status mvr_crop_param_copy(const mvr_crop_param* src, mvr_crop_param* dst);
/* (crop_w, crop_h, C, N); 1 for crop_type 1, 7 when the crop exceeds the input. */
mvr_status mvr_crop_output_shape(const mvr_crop_param* param, const mvr_tensor_desc* input, size_t* ndims,
                                 size_t* dims);
mvr_status mvr_crop_check(const mvr_crop_param* param, const mvr_tensor_desc* input, const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
