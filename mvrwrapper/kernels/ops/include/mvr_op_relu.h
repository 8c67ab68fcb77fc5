/* ReLU (mode 0), leaky ReLU (mode 1, one slope) and PReLU (mode 2, one slope per channel). */
#ifndef MVR_OP_RELU_H
#define MVR_OP_RELU_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_kernel_context.h"
#include "mvr_status.h"
#include "mvr_tensor_desc.h"
#include "mvr_vec_math.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { MVR_RELU_PLAIN = 0, MVR_RELU_LEAKY = 1, MVR_RELU_PARAMETRIC = 2 };

/* 7 when any pointer is null. */
mvr_status mvr_relu_forward_check(const mvr_kernel_context* context, const mvr_tensor_desc* input,
                                  const mvr_tensor_desc* slope_desc, const mvr_tensor_desc* output);
/* 2 for a non-FLOAT32 input or an unknown mode. With two or more threads the
 * elements (modes 0, 1) or channels (mode 2) are split over the static pool. */
mvr_status mvr_relu_forward(const mvr_kernel_context* context, int32_t mode, const mvr_tensor_desc* input,
                            const float* x, const mvr_tensor_desc* slope_desc, const float* slope,
                            const mvr_tensor_desc* output, float* y);
/* mvr_relu_f32 and its 4-float reference: mvr_vec_math.h. */
/* y = max(x, 0) + slope * min(x, 0) */
void mvr_leaky_relu_f32(const float* x, size_t n, float* y, float slope);

#ifdef __cplusplus
}
#endif

#endif
