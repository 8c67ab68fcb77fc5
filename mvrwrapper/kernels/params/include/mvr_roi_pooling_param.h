/* ROI pooling and position-sensitive ROI pooling parameters, output shapes and checks. */
#ifndef MVR_ROI_POOLING_PARAM_H
#define MVR_ROI_POOLING_PARAM_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mvr_roi_pooling_param {
  /* Width and height of the grid that each region is reduced to, whatever the region's own size.
     With a 7x7 grid, 512 input channels and 300 regions, the output shape is (7, 7, 512, 300). */
  size_t pooled_w;
  size_t pooled_h;
  /* By ROI pooling convention this maps region coordinates onto the feature map: at 1/16, a
     coordinate of 160 lands on 10. It plays no part in the output shape. */
  float spatial_scale;
} mvr_roi_pooling_param;

mvr_status mvr_roi_pooling_param_create(mvr_roi_pooling_param** out);
mvr_status mvr_roi_pooling_param_destroy(mvr_roi_pooling_param* param); /* null allowed */
/* 7 for a zero size or spatial_scale <= 0. */
mvr_status mvr_roi_pooling_param_init(mvr_roi_pooling_param* param, size_t pooled_w, size_t pooled_h,
                                      float spatial_scale);
/* All out pointers required. */
mvr_status mvr_roi_pooling_param_get(const mvr_roi_pooling_param* param, size_t* pooled_w, size_t* pooled_h,
                                     float* spatial_scale);
mvr_status mvr_roi_pooling_param_copy(const mvr_roi_pooling_param* src, mvr_roi_pooling_param* dst);
/* (pooled_w, pooled_h, C, region dims[1]). */
mvr_status mvr_roi_pooling_output_shape(const mvr_roi_pooling_param* param, const mvr_tensor_desc* input,
                                        const mvr_tensor_desc* regions, size_t* ndims, size_t* dims);
mvr_status mvr_roi_pooling_check(const mvr_roi_pooling_param* param, const mvr_tensor_desc* input,
                                 const mvr_tensor_desc* regions, const mvr_tensor_desc* output);

typedef struct mvr_psroi_pooling_param {
  /* Takes the place of the input's channel count in the output shape. With output_dim 21, a 7x7
     group and 300 regions, the result is (7, 7, 21, 300). */
  size_t output_dim;
  size_t group_w;
  size_t group_h;
  float spatial_scale;
  /* A second factor beside spatial_scale; neither one enters the output shape. A value of 1 is
     what the unscaled init stores. */
  float roi_scale;
} mvr_psroi_pooling_param;

mvr_status mvr_psroi_pooling_param_create(mvr_psroi_pooling_param** out);
mvr_status mvr_psroi_pooling_param_destroy(mvr_psroi_pooling_param* param); /* null allowed */
/* 7 for a zero size or spatial_scale <= 0; the unscaled form sets roi_scale 1. */
mvr_status mvr_psroi_pooling_param_init(mvr_psroi_pooling_param* param, size_t output_dim, size_t group_w,
                                        size_t group_h, float spatial_scale, float roi_scale);
/* Leaves out the trailing roi_scale argument. In the full form the two scales are adjacent floats,
   so their order matters and a swap is not caught by the compiler. */
mvr_status mvr_psroi_pooling_param_init_unscaled(mvr_psroi_pooling_param* param, size_t output_dim, size_t group_w,
                                                 size_t group_h, float spatial_scale);
/* All out pointers required. */
mvr_status mvr_psroi_pooling_param_get(const mvr_psroi_pooling_param* param, size_t* output_dim, size_t* group_w,
                                       size_t* group_h, float* spatial_scale, float* roi_scale);
/* Has no output for roi_scale, so a set made with a factor other than 1 needs
   mvr_psroi_pooling_param_get to be read in full. */
mvr_status mvr_psroi_pooling_param_get_unscaled(const mvr_psroi_pooling_param* param, size_t* output_dim,
                                                size_t* group_w, size_t* group_h, float* spatial_scale);
mvr_status mvr_psroi_pooling_param_copy(const mvr_psroi_pooling_param* src, mvr_psroi_pooling_param* dst);
/* (group_w, group_h, output_dim, region dims[1]). */
mvr_status mvr_psroi_pooling_output_shape(const mvr_psroi_pooling_param* param, const mvr_tensor_desc* input,
                                          const mvr_tensor_desc* regions, size_t* ndims, size_t* dims);
mvr_status mvr_psroi_pooling_check(const mvr_psroi_pooling_param* param, const mvr_tensor_desc* input,
                                   const mvr_tensor_desc* regions, const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
