/* Extended convolution record: values set in six groups, stored and read back as set. */
#ifndef MVR_CONV_EXT_PARAM_H
#define MVR_CONV_EXT_PARAM_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mvr_conv_ext_param {
  uintptr_t main_handle;
  size_t main_sizes[10];
  size_t block2[5];
  int32_t scale_int;
  float scale_value;
  size_t block4;
  size_t block5[4];
  uint8_t block6_flag_a;
  int32_t block6_int;
  uint8_t block6_flag_b;
  float block6_value;
  size_t block6_sizes[2];
} mvr_conv_ext_param;

/* A zeroed record; 7 for a null out, 11 without memory. */
mvr_status mvr_conv_ext_param_create(mvr_conv_ext_param** out);
mvr_status mvr_conv_ext_param_destroy(mvr_conv_ext_param* param);
/* sizes holds 10 values. */
mvr_status mvr_conv_ext_param_set_main(mvr_conv_ext_param* param, uintptr_t handle, const size_t* sizes);
/* sizes holds 5 values. */
mvr_status mvr_conv_ext_param_set_block2(mvr_conv_ext_param* param, const size_t* sizes);
mvr_status mvr_conv_ext_param_set_scale(mvr_conv_ext_param* param, int32_t value, float scale);
mvr_status mvr_conv_ext_param_set_block4(mvr_conv_ext_param* param, size_t size);
/* sizes holds 4 values. */
mvr_status mvr_conv_ext_param_set_block5(mvr_conv_ext_param* param, const size_t* sizes);
mvr_status mvr_conv_ext_param_set_block6(mvr_conv_ext_param* param, uint8_t flag_a, int32_t value, uint8_t flag_b,
                                         float scale, size_t size_a, size_t size_b);

#ifdef __cplusplus
}
#endif

#endif
