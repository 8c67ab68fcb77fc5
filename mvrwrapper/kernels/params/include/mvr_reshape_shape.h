/* Reshape output shape. */
#ifndef MVR_RESHAPE_SHAPE_H
#define MVR_RESHAPE_SHAPE_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* shape values: -1 infers one position, 0 copies the input's value there,
 * positive values are taken as they are; axis may be negative (from the
 * end), axis_count -1 reaches the last axis. Works in outer-first order. */
mvr_status mvr_reshape_output_shape(int32_t axis, int32_t axis_count, size_t shape_count,
                                    const int32_t* shape, const mvr_tensor_desc* input, size_t* ndims,
                                    size_t* dims);

#ifdef __cplusplus
}
#endif

#endif
