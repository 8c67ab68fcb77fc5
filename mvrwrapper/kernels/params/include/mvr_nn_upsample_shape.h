/* Nearest-neighbour up-sampling output shape and check. */
#ifndef MVR_NN_UPSAMPLE_SHAPE_H
#define MVR_NN_UPSAMPLE_SHAPE_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* (s W, s H, C, N) of a 4-D input; writes the dims count and returns 7 for a
 * null dims pointer. */
mvr_status mvr_nn_upsample_output_shape(const mvr_tensor_desc* input, size_t scale, size_t* ndims,
                                        size_t* dims);
mvr_status mvr_nn_upsample_check(const mvr_tensor_desc* input, const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
