/* Hard swish: y = x * min(max(x + 3, 0), 6) / 6. */
#ifndef MVR_OP_HSWISH_H
#define MVR_OP_HSWISH_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"
#include "mvr_kernel_context.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The first 4 * floor(count / 4) elements multiply by 0.16666667, the last
 * count mod 4 divide by 6 (the two may differ in the last bit). Nothing for
 * count <= 0; output may be input. */
void mvr_hswish_f32(const float* input, int count, float* output);
/* 7 for a non-FLOAT32 input. */
mvr_status mvr_hswish_forward(const mvr_kernel_context* context, const mvr_tensor_desc* input, const float* x,
                              const mvr_tensor_desc* output, float* y);

#ifdef __cplusplus
}
#endif

#endif
