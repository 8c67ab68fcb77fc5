/* Reverse check. */
#ifndef MVR_REVERSE_SHAPE_H
#define MVR_REVERSE_SHAPE_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* All three 4-D (9 otherwise); indicator and input 101 or 111; indicator C
 * and N equal the input's and the output's; input W and H equal the output's. */
mvr_status mvr_reverse_check(const mvr_tensor_desc* indicator, const mvr_tensor_desc* input,
                             const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
