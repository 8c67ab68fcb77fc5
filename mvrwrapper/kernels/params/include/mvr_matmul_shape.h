/* MatMul output shape and check. */
#ifndef MVR_MATMUL_SHAPE_H
#define MVR_MATMUL_SHAPE_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* mode 1 A*B, 2 A*B^T, 3 A^T*B, 4 A^T*B^T; a matrix's rows are dims[2], its
 * columns dims[1]. */
mvr_status mvr_matmul_output_shape(int32_t mode, const mvr_tensor_desc* a, const mvr_tensor_desc* b,
                                   size_t* ndims, size_t* dims);
mvr_status mvr_matmul_check(int32_t mode, const mvr_tensor_desc* a, const mvr_tensor_desc* b,
                            const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
