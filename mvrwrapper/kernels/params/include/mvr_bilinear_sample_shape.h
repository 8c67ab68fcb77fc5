/* Bilinear sampling output shape and check. */
#ifndef MVR_BILINEAR_SAMPLE_SHAPE_H
#define MVR_BILINEAR_SAMPLE_SHAPE_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

mvr_status mvr_bilinear_sample_output_shape(int32_t ignored, const mvr_tensor_desc* input,
                                            size_t* ndims, size_t* dims);
mvr_status mvr_bilinear_sample_check(const mvr_tensor_desc* grid, const mvr_tensor_desc* input,
                                     const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
