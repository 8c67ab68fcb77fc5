/* Batched GEMM output shape and check. */
#ifndef MVR_BGEMM_SHAPE_H
#define MVR_BGEMM_SHAPE_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* (P W, Q H, P C, P N) for the two inputs P, Q; 9 unless P W = Q W,
 * P H = Q C and P N = Q N; 7 unless exactly 2 inputs, 4-D, general set. */
mvr_status mvr_bgemm_output_shape(size_t count, const mvr_tensor_desc* const* inputs, size_t* ndims,
                                  size_t* dims);
mvr_status mvr_bgemm_check(size_t count, const mvr_tensor_desc* const* inputs,
                           const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
