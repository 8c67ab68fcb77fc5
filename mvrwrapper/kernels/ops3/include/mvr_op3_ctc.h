/* CTC decoding of per-frame class probabilities (class 0 the blank):
 * mode 0 best path, mode 1 best path split at confident blank frames, mode 2
 * prefix search on the pieces between confident blank frames. */
#ifndef MVR_OP3_CTC_H
#define MVR_OP3_CTC_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_kernel_context.h"
#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 7 for a null argument, 1 when the indicator is not FLOAT32, else 0. */
mvr_status mvr_ctc_check(const mvr_kernel_context* context, const mvr_tensor_desc* indicator,
                         const mvr_tensor_desc* probabilities, const mvr_tensor_desc* output);

/* Probabilities (C, N, T) frame-major; indicator, labels, offsets and scores
 * hold T x N values (t * N + n). Labels start at -1; offsets and scores may
 * be null. An indicator whose announced length disagrees with its run of 1s
 * prints "equence length should be equal\n" to standard error and returns 7,
 * keeping what was written before. */
mvr_status mvr_ctc_forward(const mvr_kernel_context* context, int32_t mode,
                           const mvr_tensor_desc* indicator_desc, const float* indicator,
                           const mvr_tensor_desc* probability_desc, const float* probabilities,
                           const mvr_tensor_desc* output_desc, float* labels, float threshold,
                           float* offsets, float* scores);

#ifdef __cplusplus
}
#endif

#endif
