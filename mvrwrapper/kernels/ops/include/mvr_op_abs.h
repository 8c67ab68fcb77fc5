/* Abs: y = |x|. */
#ifndef MVR_OP_ABS_H
#define MVR_OP_ABS_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"
#include "mvr_kernel_context.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 7 on a null pointer or a non-FLOAT32 input. */
mvr_status mvr_abs_forward_check(const mvr_kernel_context* context, const mvr_tensor_desc* input,
                                 const mvr_tensor_desc* output);
/* Clears the sign bit of W * H * C * N values. 7 for a non-FLOAT32 input. */
mvr_status mvr_abs_forward(const mvr_kernel_context* context, const mvr_tensor_desc* input, const float* x,
                           const mvr_tensor_desc* output, float* y);

#ifdef __cplusplus
}
#endif

#endif
