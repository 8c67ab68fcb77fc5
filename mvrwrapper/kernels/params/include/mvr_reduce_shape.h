/* Reduce output shape and check. */
#ifndef MVR_REDUCE_SHAPE_H
#define MVR_REDUCE_SHAPE_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The input's dims with dims[axis] = 1; 7 for an axis above 3 or an input
 * that is not 4-D FLOAT32. */
mvr_status mvr_reduce_output_shape(size_t axis, const mvr_tensor_desc* input, size_t* ndims, size_t* dims);
/* axis <= 3, mode 0, both 4-D, input FLOAT32. */
mvr_status mvr_reduce_check(size_t axis, int32_t mode, const mvr_tensor_desc* input,
                            const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
