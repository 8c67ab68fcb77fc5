/* Prior boxes of one feature map, ROI max pooling at integer bins and ROI
 * align pooling with bilinear samples. Regions are rows of (batch index, x1,
 * y1, x2, y2) in input-image coordinates. */
#ifndef MVR_OP3_ROI_H
#define MVR_OP3_ROI_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_kernel_context.h"
#include "mvr_prior_box_param.h"
#include "mvr_roi_pooling_param.h"
#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 7 for a null argument, 1 when the feature map is not FLOAT32, else 0. */
mvr_status mvr_prior_box_check(const mvr_kernel_context* context, const mvr_prior_box_param* param,
                               const mvr_tensor_desc* feature, const mvr_tensor_desc* image,
                               const mvr_tensor_desc* output);
/* 7 for a null argument, 1 when `desc` is not FLOAT32, else 0. */
mvr_status mvr_prior_box_type_check(const mvr_kernel_context* context, const mvr_prior_box_param* param,
                                    const mvr_tensor_desc* desc, const mvr_tensor_desc* output);
/* Box plane of output dims[0] values, then the variance plane. 1 when the
 * output is not FLOAT32. */
mvr_status mvr_prior_box_forward(const mvr_kernel_context* context, const mvr_prior_box_param* param,
                                 const float* ignored, const mvr_tensor_desc* feature,
                                 const mvr_tensor_desc* image, const float* ignored2,
                                 const mvr_tensor_desc* output, float* out);

/* Index buffer: output count x output element size; value buffer: output
 * count x 4. 7 for a null argument, 1 for a non-FLOAT32 input or output. */
mvr_status mvr_roi_pooling_workspace_size(const mvr_kernel_context* context,
                                          const mvr_roi_pooling_param* param,
                                          const mvr_tensor_desc* input,
                                          const mvr_tensor_desc* regions,
                                          const mvr_tensor_desc* output, size_t* index_bytes,
                                          size_t* value_bytes);
/* Output (region, channel, ph, pw) = alpha * bin maximum (+ beta * previous
 * output when beta is not 0). A region whose batch index lies outside the
 * input's images is skipped: its bins are 0 with index -1. 1 for a
 * non-FLOAT32 input or output. */
mvr_status mvr_roi_pooling_forward(const mvr_kernel_context* context,
                                   const mvr_roi_pooling_param* param, const float* alpha,
                                   const mvr_tensor_desc* input, const float* x,
                                   const mvr_tensor_desc* regions_desc, const float* regions,
                                   const float* beta, const mvr_tensor_desc* output, float* out,
                                   float* values, int32_t* indices);

/* Regions = output count / pooled_w / pooled_h / C; records row_length
 * floats apart. Regions with a batch index outside the input's images give
 * 0. 1 for a non-FLOAT32 input. */
mvr_status mvr_roi_align_pooling_forward(const mvr_tensor_desc* input, uint64_t output_count,
                                         const float* x, uint64_t channels, uint64_t height,
                                         uint64_t width, uint64_t pooled_h, uint64_t pooled_w,
                                         float spatial_scale, const float* regions, float* out,
                                         uint64_t row_length, uint64_t sample_num);

#ifdef __cplusplus
}
#endif

#endif
