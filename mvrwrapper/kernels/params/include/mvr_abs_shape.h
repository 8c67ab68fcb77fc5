/* Abs check. */
#ifndef MVR_ABS_SHAPE_H
#define MVR_ABS_SHAPE_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Equal data types, dims counts, element counts and dims. */
mvr_status mvr_abs_check(const mvr_tensor_desc* input, const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
