/* Exchange (rotation of the dims W, H, C, N to H, C, N, W). */
#ifndef MVR_EXCHANGE_SHAPE_H
#define MVR_EXCHANGE_SHAPE_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

mvr_status mvr_exchange_output_shape(const mvr_tensor_desc* input, size_t* ndims, size_t* dims);
mvr_status mvr_exchange_check(const mvr_tensor_desc* input, const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
