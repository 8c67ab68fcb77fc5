/* GetSum: thresholded row sums of the first plane. */
#ifndef MVR_OP_GET_SUM_H
#define MVR_OP_GET_SUM_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"
#include "mvr_kernel_context.h"

#ifdef __cplusplus
extern "C" {
#endif

/* For each of the H rows of W values: s = in-order sum; r = 0 when s < 1,
 * else s * alpha; y = r (+ y * beta when beta is not 0). 2 for a
 * non-FLOAT32 input. */
mvr_status mvr_get_sum_forward(const mvr_kernel_context* context, const float* alpha, const mvr_tensor_desc* input,
                               const float* x, const float* beta, const mvr_tensor_desc* output, float* y);
/* 7 on a null pointer or a non-FLOAT32 input. */
mvr_status mvr_get_sum_forward_check(const mvr_kernel_context* context, const mvr_tensor_desc* input,
                                     const float* output);

#ifdef __cplusplus
}
#endif

#endif
