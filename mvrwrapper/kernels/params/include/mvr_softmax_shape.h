/* Softmax check. */
#ifndef MVR_SOFTMAX_SHAPE_H
#define MVR_SOFTMAX_SHAPE_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Both flags 0 or 1; input and output of one type in the byte-or-float set,
 * equal dims counts and dims. */
mvr_status mvr_softmax_check(int32_t subtract, int32_t axis_kind, const mvr_tensor_desc* input,
                             const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
