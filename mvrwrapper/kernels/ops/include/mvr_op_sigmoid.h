/* Sigmoid: y = 1 / (expf(-x) + 1). */
#ifndef MVR_OP_SIGMOID_H
#define MVR_OP_SIGMOID_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"
#include "mvr_kernel_context.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 7 when any pointer is null. */
mvr_status mvr_sigmoid_forward_check(const mvr_kernel_context* context, const mvr_tensor_desc* input,
                                     const mvr_tensor_desc* output);
/* 2 for a non-FLOAT32 input; split over the static pool when it has two or
 * more workers. */
mvr_status mvr_sigmoid_forward(const mvr_kernel_context* context, const mvr_tensor_desc* input, const float* x,
                               const mvr_tensor_desc* output, float* y);

#ifdef __cplusplus
}
#endif

#endif
