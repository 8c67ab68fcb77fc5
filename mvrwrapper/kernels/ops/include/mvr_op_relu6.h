/* ReLU6 with an optional negative slope. */
#ifndef MVR_OP_RELU6_H
#define MVR_OP_RELU6_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"
#include "mvr_kernel_context.h"

#ifdef __cplusplus
extern "C" {
#endif

/* y = min(max(x, 0), 6) + slope * min(x, 0); a null slope is slope 0 (and
 * then the slope term is left out). 2 for a non-FLOAT32 input. */
mvr_status mvr_relu6_forward(const mvr_kernel_context* context, const mvr_tensor_desc* input, const float* x,
                             const mvr_tensor_desc* slope_desc, const float* slope, const mvr_tensor_desc* output,
                             float* y);
void mvr_relu6_f32(const float* x, size_t n, float* y, float slope);

#ifdef __cplusplus
}
#endif

#endif
