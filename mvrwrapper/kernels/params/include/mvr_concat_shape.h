/* Concat output shape and check. */
#ifndef MVR_CONCAT_SHAPE_H
#define MVR_CONCAT_SHAPE_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* dims[axis] summed over the inputs; every other dim must match the first
 * input's (9 otherwise). */
mvr_status mvr_concat_output_shape(size_t axis, size_t count, const mvr_tensor_desc* const* inputs,
                                   size_t* ndims, size_t* dims);
mvr_status mvr_concat_check(size_t axis, size_t count, const mvr_tensor_desc* const* inputs,
                            const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
