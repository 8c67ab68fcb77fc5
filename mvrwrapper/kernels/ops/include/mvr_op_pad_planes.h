/* Zero padding of a stack of planes. */
#ifndef MVR_OP_PAD_PLANES_H
#define MVR_OP_PAD_PLANES_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"
#include "mvr_kernel_context.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Each of the P planes of H rows of W values becomes T zero rows, then its
 * first H + min(B, 0) rows as L zeros, the first W + min(R, 0) values and R
 * zeros (R > 0), then B zero rows (B > 0). Destination rows are W + L + R
 * long. L and T are not negative. */
void mvr_pad_planes_f32(const float* src, int H, int W, int P, int L, int R, int B, int T, float* dst);
/* The same on a static pool: task t takes ceil(P / threads) planes, one
 * fewer for the first threads * ceil(P / threads) - P tasks. task_records
 * is unused (records live on the stack). */
mvr_status mvr_pad_planes_threaded(smtl_pool* pool, int threads, const float* src, int H, int W, int P, int L,
                                   int R, int B, int T, float* dst, void* task_records);

#ifdef __cplusplus
}
#endif

#endif
