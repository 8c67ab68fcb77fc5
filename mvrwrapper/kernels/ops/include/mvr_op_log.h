/* Log: y = log_base(shift + scale * x), natural logarithm when base <= 0. */
#ifndef MVR_OP_LOG_H
#define MVR_OP_LOG_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"
#include "mvr_kernel_context.h"
#include "mvr_log_param.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 7 on a null pointer or a non-FLOAT32 input. */
mvr_status mvr_log_forward_check(const mvr_kernel_context* context, const mvr_log_param* param,
                                 const mvr_tensor_desc* input, const mvr_tensor_desc* output);
/* 2 for a non-FLOAT32 input. */
mvr_status mvr_log_forward(const mvr_kernel_context* context, const mvr_log_param* param,
                           const mvr_tensor_desc* input, const float* x, const mvr_tensor_desc* output, float* y);

#ifdef __cplusplus
}
#endif

#endif
