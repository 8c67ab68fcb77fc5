/* Clip to [0, 1]. */
#ifndef MVR_OP_CLIP_H
#define MVR_OP_CLIP_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"
#include "mvr_kernel_context.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 7 when any pointer is null, 1 for a non-FLOAT32 input. */
mvr_status mvr_clip_forward_check(const mvr_kernel_context* context, const mvr_tensor_desc* input,
                                  const mvr_tensor_desc* output);
/* y = min(max(x, 0), 1) over W * H * C * N values. 1 for a non-FLOAT32 input. */
mvr_status mvr_clip_forward(const mvr_kernel_context* context, const mvr_tensor_desc* input, const float* x,
                            const mvr_tensor_desc* output, float* y);
/* 7 when any of the four pointers is null. */
mvr_status mvr_clip_forward_check_plain(const void* a, const void* b, const void* c, const void* d);

#ifdef __cplusplus
}
#endif

#endif
