/* Permute output shape and check. */
#ifndef MVR_PERMUTE_SHAPE_H
#define MVR_PERMUTE_SHAPE_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* dims[i] = input dims[order[i]]; the count must equal the input's. */
mvr_status mvr_permute_output_shape(size_t count, const size_t* order, const mvr_tensor_desc* input,
                                    size_t* ndims, size_t* dims);
mvr_status mvr_permute_check(size_t count, const size_t* order, const mvr_tensor_desc* input,
                             const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
