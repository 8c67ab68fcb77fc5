/* DetectionOutput: decodes single-shot detector outputs against their prior
 * boxes, runs per-class non-maximum suppression and writes rows of (image,
 * label, score, x-min, y-min, x-max, y-max). */
#ifndef MVR_OP3_DETECTION_H
#define MVR_OP3_DETECTION_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_detection_output_param.h"
#include "mvr_kernel_context.h"
#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 7 for a null argument, 1 when the confidences are not FLOAT32, else 0. */
mvr_status mvr_detection_output_check(const mvr_kernel_context* context,
                                      const mvr_detection_output_param* param,
                                      const mvr_tensor_desc* location,
                                      const mvr_tensor_desc* confidence,
                                      const mvr_tensor_desc* prior,
                                      const mvr_tensor_desc* output);

/* Stores the number of rows written (at most the output's dims[1]) into the
 * output's dims[2]. A background_label_id of (size_t)-1 means no background
 * class; top_k and keep_top_k of (size_t)-1 mean no limit. */
mvr_status mvr_detection_output_forward(const mvr_kernel_context* context,
                                        const mvr_detection_output_param* param,
                                        const mvr_tensor_desc* location, const float* location_data,
                                        const mvr_tensor_desc* confidence,
                                        const float* confidence_data,
                                        const mvr_tensor_desc* prior, const float* prior_data,
                                        mvr_tensor_desc* output, float* out);

#ifdef __cplusplus
}
#endif

#endif
