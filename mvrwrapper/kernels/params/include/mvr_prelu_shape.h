/* PReLU check. */
#ifndef MVR_PRELU_SHAPE_H
#define MVR_PRELU_SHAPE_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Input and output 4-D with equal dims (9 otherwise); input in the
 * byte-or-float set; slope and output of the input's type. */
mvr_status mvr_prelu_check(const mvr_tensor_desc* input, const mvr_tensor_desc* slope,
                           const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
