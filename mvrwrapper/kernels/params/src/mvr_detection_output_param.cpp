#include "mvr_detection_output_param.h"

#include "mvr_param_util.h"

using namespace mvr_param;

extern "C" {

mvr_status mvr_detection_output_param_create(mvr_detection_output_param** out) { return create(out); }
mvr_status mvr_detection_output_param_destroy(mvr_detection_output_param* p) { return destroy(p, true); }
mvr_status mvr_detection_output_param_init(mvr_detection_output_param* p, size_t num_classes, size_t background,
                                           size_t top_k, size_t keep_top_k, float nms, float confidence) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  p->num_classes = num_classes;
  p->background_label_id = background;
  p->nms_threshold = nms;
  p->top_k = top_k;
  p->keep_top_k = keep_top_k;
  p->confidence_threshold = confidence;
  return MVR_SUCCESS;
}
mvr_status mvr_detection_output_param_get(const mvr_detection_output_param* p, size_t* num_classes,
                                          size_t* background, float* nms, size_t* top_k, size_t* keep_top_k,
                                          float* confidence) {
  if (p == nullptr) return MVR_INVALID_ARGUMENTS;
  put(num_classes, p->num_classes);
  put(background, p->background_label_id);
  put(nms, p->nms_threshold);
  put(top_k, p->top_k);
  put(keep_top_k, p->keep_top_k);
  put(confidence, p->confidence_threshold);
  return MVR_SUCCESS;
}
mvr_status mvr_detection_output_param_copy(const mvr_detection_output_param* s, mvr_detection_output_param* d) {
  return copy(s, d);
}
mvr_status mvr_detection_output_shape_check(const mvr_detection_output_param* p, const mvr_tensor_desc* loc,
                                            const mvr_tensor_desc* conf, const size_t* prior_dims,
                                            const size_t* output_dims) {
  if (p == nullptr || loc == nullptr || conf == nullptr || prior_dims == nullptr || output_dims == nullptr)
    return MVR_INVALID_ARGUMENTS;
  if (p->num_classes == 0 || p->top_k == 0 || p->keep_top_k == 0) return MVR_INVALID_ARGUMENTS;
  if (!(p->nms_threshold > 0.0f) || !(p->confidence_threshold > 0.0f)) return MVR_INVALID_ARGUMENTS;
  return rule(prior_dims[1] == 2 && output_dims[0] == 7);
}

}  // extern "C"
