/* Power: y = alpha * (shift + scale * x)^power + beta * y. */
#ifndef MVR_OP_POWER_H
#define MVR_OP_POWER_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"
#include "mvr_kernel_context.h"
#include "mvr_power_param.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 7 on a null pointer, 1 for a non-FLOAT32 input. */
mvr_status mvr_power_forward_check(const mvr_kernel_context* context, const mvr_power_param* param,
                                   const mvr_tensor_desc* input, const mvr_tensor_desc* output);
/* 1 for a non-FLOAT32 input; y not read when beta is 0. */
mvr_status mvr_power_forward(const mvr_kernel_context* context, const mvr_power_param* param, const float* alpha,
                             const mvr_tensor_desc* input, const float* x, const float* beta, const void* ignored,
                             float* y);

#ifdef __cplusplus
}
#endif

#endif
