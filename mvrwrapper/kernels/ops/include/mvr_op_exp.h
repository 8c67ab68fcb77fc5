/* EXP: y = e^(scale * x + shift) with the library exponential. */
#ifndef MVR_OP_EXP_H
#define MVR_OP_EXP_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"
#include "mvr_kernel_context.h"
#include "mvr_exp_param.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 7 on a null pointer, 1 for a non-FLOAT32 input. */
mvr_status mvr_exp_forward_check(const mvr_kernel_context* context, const mvr_exp_param* param,
                                 const mvr_tensor_desc* input);
/* 1 for a non-FLOAT32 input. */
mvr_status mvr_exp_forward(const mvr_kernel_context* context, const mvr_exp_param* param,
                           const mvr_tensor_desc* input, const float* x, const mvr_tensor_desc* output, float* y);

#ifdef __cplusplus
}
#endif

#endif
