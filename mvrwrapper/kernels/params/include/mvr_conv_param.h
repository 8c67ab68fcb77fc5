/* Convolution and deconvolution parameters, output shapes and checks. */
#ifndef MVR_CONV_PARAM_H
#define MVR_CONV_PARAM_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* conv_kind: 1 plain convolution, 2 dilated convolution. */
typedef struct mvr_conv_param {
  size_t num_spatial_dims;
  size_t pad_w, pad_h;
  size_t stride_w, stride_h;
  size_t output_step_w, output_step_h;
  size_t dilation_w, dilation_h;
  size_t group;
  int32_t conv_kind;
  uint8_t conv_flag;
} mvr_conv_param;

mvr_status mvr_conv_param_create(mvr_conv_param** out);
mvr_status mvr_conv_param_destroy(mvr_conv_param* param);
/* Every init sets 2 spatial dims, output steps 1 and conv_flag 0 (init_flag:
 * the given flag); init sets both dilations to 1. */
mvr_status mvr_conv_param_init(mvr_conv_param* param, size_t pad_h, size_t pad_w, size_t stride_h,
                               size_t stride_w, size_t group, int32_t conv_kind);
mvr_status mvr_conv_param_init_dilated(mvr_conv_param* param, size_t pad_h, size_t pad_w,
                                       size_t stride_h, size_t stride_w, size_t dilation_h,
                                       size_t dilation_w, size_t group, int32_t conv_kind);
mvr_status mvr_conv_param_init_flag(mvr_conv_param* param, size_t pad_h, size_t pad_w,
                                    size_t stride_h, size_t stride_w, size_t group,
                                    int32_t conv_kind, uint8_t conv_flag);
/* The getters return 7 unless there are 2 spatial dims (conv_kind is written
 * before that test). */
mvr_status mvr_conv_param_get(const mvr_conv_param* param, size_t* pad_h, size_t* pad_w,
                              size_t* stride_h, size_t* stride_w, size_t* group, int32_t* conv_kind);
mvr_status mvr_conv_param_get_dilated(const mvr_conv_param* param, size_t* pad_h, size_t* pad_w,
                                      size_t* stride_h, size_t* stride_w, size_t* dilation_h,
                                      size_t* dilation_w, size_t* group, int32_t* conv_kind);
mvr_status mvr_conv_param_get_flag(const mvr_conv_param* param, size_t* pad_h, size_t* pad_w,
                                   size_t* stride_h, size_t* stride_w, size_t* group,
                                   uint8_t* conv_flag, int32_t* conv_kind);
/* 7 unless the source has 2 spatial dims; the copy gets output steps 1 and
 * conv_flag 0. */
mvr_status mvr_conv_param_copy(const mvr_conv_param* src, mvr_conv_param* dst);

/* (W', H', weight N, N); kW, kH are the weight's dims[0], dims[1]. 7 for a zero
 * stride or kernel, a dilated kernel larger than the padded input, or an
 * extent that does not fit 64 bits. */
mvr_status mvr_conv_output_shape(const mvr_conv_param* param, const mvr_tensor_desc* input,
                                 const mvr_tensor_desc* weight, size_t* ndims, size_t* dims);
/* As mvr_conv_output_shape with C' = weight N * group. */
mvr_status mvr_conv_output_shape_grouped(const mvr_conv_param* param, const mvr_tensor_desc* input,
                                         const mvr_tensor_desc* weight, size_t* ndims, size_t* dims);
mvr_status mvr_conv_check(const mvr_conv_param* param, const mvr_tensor_desc* input,
                          const mvr_tensor_desc* weight, const mvr_tensor_desc* output);

/* Deconvolution uses the convolution object. 7 for an empty input or kernel,
 * padding that leaves no output, or an extent that does not fit 64 bits. */
mvr_status mvr_deconv_output_shape(const mvr_conv_param* param, const mvr_tensor_desc* input,
                                   const mvr_tensor_desc* weight, size_t output_pad_h,
                                   size_t output_pad_w, size_t* ndims, size_t* dims);
mvr_status mvr_deconv_output_shape_plain(const mvr_conv_param* param, const mvr_tensor_desc* input,
                                         const mvr_tensor_desc* weight, size_t* ndims, size_t* dims);
mvr_status mvr_deconv_check(const mvr_conv_param* param, const mvr_tensor_desc* input,
                            const mvr_tensor_desc* weight, const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
