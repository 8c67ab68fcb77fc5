/* Clip output shape and check. */
#ifndef MVR_CLIP_SHAPE_H
#define MVR_CLIP_SHAPE_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

mvr_status mvr_clip_output_shape(const mvr_tensor_desc* input, size_t* ndims, size_t* dims);
/* Input in the float set, output of the same type, equal dims, both 4-D. */
mvr_status mvr_clip_check(const mvr_tensor_desc* input, const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
