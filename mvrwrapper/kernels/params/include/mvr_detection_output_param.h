/* DetectionOutput parameters and check. */
#ifndef MVR_DETECTION_OUTPUT_PARAM_H
#define MVR_DETECTION_OUTPUT_PARAM_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mvr_detection_output_param {
  size_t num_classes;
  size_t background_label_id;
  float nms_threshold;
  size_t top_k;
  size_t keep_top_k;
  float confidence_threshold;
} mvr_detection_output_param;

mvr_status mvr_detection_output_param_create(mvr_detection_output_param** out);
mvr_status mvr_detection_output_param_destroy(mvr_detection_output_param* param); /* null allowed */
mvr_status mvr_detection_output_param_init(mvr_detection_output_param* param, size_t num_classes,
                                           size_t background_label_id, size_t top_k, size_t keep_top_k,
                                           float nms_threshold, float confidence_threshold);
mvr_status mvr_detection_output_param_get(const mvr_detection_output_param* param, size_t* num_classes,
                                          size_t* background_label_id, float* nms_threshold, size_t* top_k,
                                          size_t* keep_top_k, float* confidence_threshold);
mvr_status mvr_detection_output_param_copy(const mvr_detection_output_param* src, mvr_detection_output_param* dst);
/* prior_dims and output_dims are dims arrays (innermost first). */
mvr_status mvr_detection_output_shape_check(const mvr_detection_output_param* param,
                                            const mvr_tensor_desc* location, const mvr_tensor_desc* confidence,
                                            const size_t* prior_dims, const size_t* output_dims);

#ifdef __cplusplus
}
#endif

#endif
