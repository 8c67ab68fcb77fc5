/* Correlation2d output shape and check. */
#ifndef MVR_CORRELATION2D_SHAPE_H
#define MVR_CORRELATION2D_SHAPE_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* (Wf - Wk + 1, Hf - Hk + 1, groups * (Ck / Cf), Nf); 7 unless Nf is a
 * multiple of Nk and Ck a multiple of Cf. Writes the dims count and returns
 * 7 for a null dims pointer. */
mvr_status mvr_correlation2d_output_shape(const mvr_tensor_desc* feature, const mvr_tensor_desc* kernel,
                                          size_t* ndims, size_t* dims, size_t groups);
mvr_status mvr_correlation2d_check(const mvr_tensor_desc* feature, const mvr_tensor_desc* kernel,
                                   const mvr_tensor_desc* output, size_t groups);

#ifdef __cplusplus
}
#endif

#endif
