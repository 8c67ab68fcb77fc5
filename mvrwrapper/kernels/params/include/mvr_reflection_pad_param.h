/* Reflection padding parameters, output shape and check. */
#ifndef MVR_REFLECTION_PAD_PARAM_H
#define MVR_REFLECTION_PAD_PARAM_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mvr_reflection_pad_param {
  /* One amount serves both sides of an axis, which is why the output grows by twice its value: W
     10 with pad_w 2 gives 14, and H 8 with pad_h 1 gives 10. */
  int32_t pad_w;
  int32_t pad_h;
} mvr_reflection_pad_param;

mvr_status mvr_reflection_pad_param_create(mvr_reflection_pad_param** out);
mvr_status mvr_reflection_pad_param_destroy(mvr_reflection_pad_param* param);
/* Width comes first, as in the struct and the getter, but unlike the height-first
   mvr_pooling_param_init. Both pads are int32_t, so a swapped pair compiles unnoticed. */
mvr_status mvr_reflection_pad_param_init(mvr_reflection_pad_param* param, int32_t pad_w, int32_t pad_h);
mvr_status mvr_reflection_pad_param_get(const mvr_reflection_pad_param* param, int32_t* pad_w, int32_t* pad_h);
/* Source first, destination second. */
mvr_status mvr_reflection_pad_param_copy(const mvr_reflection_pad_param* src, mvr_reflection_pad_param* dst);
/* (W + 2 pad_w, H + 2 pad_h, C, N); all pointers required. */
mvr_status mvr_reflection_pad_output_shape(const mvr_reflection_pad_param* param, const mvr_tensor_desc* input,
                                           size_t* ndims, size_t* dims);
mvr_status mvr_reflection_pad_check(const mvr_reflection_pad_param* param, const mvr_tensor_desc* input,
                                    const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
