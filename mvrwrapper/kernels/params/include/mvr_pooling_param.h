/* Pooling parameters (fixed kernel, and fixed output size), output shapes and checks. */
#ifndef MVR_POOLING_PARAM_H
#define MVR_POOLING_PARAM_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* pool_method: 0 max, 1 average counting padding, 2 average counting only
 * input cells. */
typedef struct mvr_pooling_param {
  /* Tells one-dimensional from two-dimensional pooling. The get and get_sizes calls refuse any
     value but 2, so a one-dimensional set is read through mvr_pooling_param_get_arrays, which also
     reports the count. */
  size_t num_spatial_dims;
  size_t kernel_w, kernel_h;
  size_t pad_w, pad_h;
  size_t stride_w, stride_h;
  /* The two averages differ only where a window overlaps padding. For a 2x2 window holding one
     input cell of 8 and three zero padding cells, method 1 gives 8 / 4 = 2 and method 2 gives 8 /
     1 = 8. */
  int32_t pool_method;
  uint8_t ceil_mode;
} mvr_pooling_param;

mvr_status mvr_pooling_param_create(mvr_pooling_param** out);
mvr_status mvr_pooling_param_destroy(mvr_pooling_param* param); /* null allowed */
/* Height comes before width in each pair, the opposite of the struct and of the array form. A
   kernel 5 wide and 3 high is passed as 3, 5 here but as {5, 3} to mvr_pooling_param_init_arrays.
   The sizes are all size_t, so the compiler does not notice a swap. */
mvr_status mvr_pooling_param_init(mvr_pooling_param* param, int32_t pool_method, size_t kernel_h,
                                  size_t kernel_w, size_t pad_h, size_t pad_w, size_t stride_h,
                                  size_t stride_w, uint8_t ceil_mode);
/* Same order as mvr_pooling_param_init, but without a ceil_mode argument. */
mvr_status mvr_pooling_param_init_ceil(mvr_pooling_param* param, int32_t pool_method, size_t kernel_h,
                                       size_t kernel_w, size_t pad_h, size_t pad_w, size_t stride_h,
                                       size_t stride_w);
/* count 1 or 2 (7 otherwise); arrays in W-first order. */
mvr_status mvr_pooling_param_init_arrays(mvr_pooling_param* param, int32_t pool_method, size_t count,
                                         const size_t* kernels, const size_t* pads,
                                         const size_t* strides, uint8_t ceil_mode);
/* get and get_sizes: 7 unless there are 2 spatial dims. */
mvr_status mvr_pooling_param_get(const mvr_pooling_param* param, int32_t* pool_method,
                                 size_t* kernel_h, size_t* kernel_w, size_t* pad_h, size_t* pad_w,
                                 size_t* stride_h, size_t* stride_w, uint8_t* ceil_mode);
/* Same outputs as mvr_pooling_param_get except ceil_mode, which a caller that needs the rounding
   choice must read through the fuller form. */
mvr_status mvr_pooling_param_get_sizes(const mvr_pooling_param* param, int32_t* pool_method,
                                       size_t* kernel_h, size_t* kernel_w, size_t* pad_h,
                                       size_t* pad_w, size_t* stride_h, size_t* stride_w);
mvr_status mvr_pooling_param_get_arrays(const mvr_pooling_param* param, int32_t* pool_method,
                                        size_t* count, size_t* kernels, size_t* pads,
                                        size_t* strides, uint8_t* ceil_mode);
mvr_status mvr_pooling_param_copy(const mvr_pooling_param* src, mvr_pooling_param* dst);
mvr_status mvr_pooling_output_shape(const mvr_pooling_param* param, const mvr_tensor_desc* input,
                                    size_t* ndims, size_t* dims);
mvr_status mvr_pooling_check(const mvr_pooling_param* param, const mvr_tensor_desc* input,
                             const mvr_tensor_desc* output);

/* Pooling described by the output size it must reach. The wanted size is stored next to the
   kernel, padding and stride, and there is no ceil_mode field. */
typedef struct mvr_pooling_specific_param {
  size_t num_spatial_dims;
  size_t kernel_w, kernel_h;
  size_t pad_w, pad_h;
  size_t stride_w, stride_h;
  size_t output_w, output_h;
  int32_t pool_method;
} mvr_pooling_specific_param;

mvr_status mvr_pooling_specific_param_create(mvr_pooling_specific_param** out);
mvr_status mvr_pooling_specific_param_destroy(mvr_pooling_specific_param* param); /* null allowed */
/* Kernel and stride from the input size (input_dims = W, H) and the wanted
 * output size; the padding centres the windows. */
mvr_status mvr_pooling_specific_param_init(mvr_pooling_specific_param* param, const size_t* input_dims,
                                           int32_t pool_method, size_t output_w, size_t output_h);
/* No input size is passed, so kernels, pads and strides come from the caller instead of being
   worked out as in mvr_pooling_specific_param_init. That form ties its result to one input size,
   so a new input size needs a new init. In both forms output_w precedes output_h, unlike the
   height-first mvr_pooling_param_init. */
mvr_status mvr_pooling_specific_param_init_arrays(mvr_pooling_specific_param* param,
                                                  int32_t pool_method, size_t count,
                                                  const size_t* kernels, const size_t* pads,
                                                  const size_t* strides, size_t output_w,
                                                  size_t output_h);
mvr_status mvr_pooling_specific_param_copy(const mvr_pooling_specific_param* src,
                                           mvr_pooling_specific_param* dst);
mvr_status mvr_pooling_specific_output_shape(const mvr_pooling_specific_param* param,
                                             const mvr_tensor_desc* input, size_t* ndims,
                                             size_t* dims);
mvr_status mvr_pooling_specific_check(const mvr_pooling_specific_param* param,
                                      const mvr_tensor_desc* input, const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
