/* Slice output shapes. */
#ifndef MVR_SLICE_SHAPE_H
#define MVR_SLICE_SHAPE_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* axis in outer-first order (the sliced dim is dims[ndims - 1 - axis]); with
 * points, count must be points + 1 (else 7); without, the extent must divide
 * by count (else 9). out_dims holds count rows of 4 dims. */
mvr_status mvr_slice_output_shape(size_t axis, size_t count, size_t point_count, const size_t* points,
                                  const mvr_tensor_desc* input, size_t* ndims, size_t (*out_dims)[4]);

#ifdef __cplusplus
}
#endif

#endif
