/* Local (unshared) convolution parameters, output shape and check. */
#ifndef MVR_LOCAL_CONV_PARAM_H
#define MVR_LOCAL_CONV_PARAM_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mvr_local_conv_param {
  uint8_t bias;
  size_t kernel_size;
  size_t stride_1;
  size_t stride_2;
  size_t pad;
} mvr_local_conv_param;

mvr_status mvr_local_conv_param_create(mvr_local_conv_param** out);
mvr_status mvr_local_conv_param_destroy(mvr_local_conv_param* param);
mvr_status mvr_local_conv_param_init(mvr_local_conv_param* param, uint8_t bias, size_t kernel_size, size_t stride_1,
                                     size_t stride_2, size_t pad);
mvr_status mvr_local_conv_param_get(const mvr_local_conv_param* param, uint8_t* bias, size_t* kernel_size,
                                    size_t* stride_1, size_t* stride_2, size_t* pad);
mvr_status mvr_local_conv_param_copy(const mvr_local_conv_param* src, mvr_local_conv_param* dst);
/* The input's four dims. */
mvr_status mvr_local_conv_output_shape(const mvr_local_conv_param* param, const mvr_tensor_desc* input,
                                       const mvr_tensor_desc* weight, size_t* ndims, size_t* dims);
/* Equal data types, dims counts, element counts and dims. */
mvr_status mvr_local_conv_check(const mvr_local_conv_param* param, const mvr_tensor_desc* input,
                                const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
