/* Axpy: per-plane scale of one tensor added to another. */
#ifndef MVR_OP_AXPY_H
#define MVR_OP_AXPY_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"
#include "mvr_kernel_context.h"

#ifdef __cplusplus
extern "C" {
#endif

/* out[p][j] = a[p] * x[p][j] + y[p][j] over the C * N planes of W * H values
 * of x. 7 for a non-FLOAT32 x. */
mvr_status mvr_axpy_forward(const mvr_kernel_context* context, const mvr_tensor_desc* scale_desc, const float* a,
                            const mvr_tensor_desc* x_desc, const float* x, const mvr_tensor_desc* y_desc,
                            const float* y, const mvr_tensor_desc* output_desc, float* out);

#ifdef __cplusplus
}
#endif

#endif
