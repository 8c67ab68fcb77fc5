/* TanH: y = tanhf(x). */
#ifndef MVR_OP_TANH_H
#define MVR_OP_TANH_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"
#include "mvr_kernel_context.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 7 when any pointer is null, 1 for a non-FLOAT32 input. */
mvr_status mvr_tanh_forward_check(const mvr_kernel_context* context, const mvr_tensor_desc* input,
                                  const mvr_tensor_desc* output);
/* 1 for a non-FLOAT32 input. */
mvr_status mvr_tanh_forward(const mvr_kernel_context* context, const mvr_tensor_desc* input, const float* x,
                            const mvr_tensor_desc* output, float* y);

#ifdef __cplusplus
}
#endif

#endif
