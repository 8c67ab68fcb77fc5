/* Fully connected check. */
#ifndef MVR_FC_SHAPE_H
#define MVR_FC_SHAPE_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Input, weight, output 2-D of one type; input dims[1] = output dims[1];
 * input dims[0] = weight dims[0]; weight dims[1] = output dims[0]. */
mvr_status mvr_fc_check(const mvr_tensor_desc* input, const mvr_tensor_desc* weight,
                        const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
