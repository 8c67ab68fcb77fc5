// C interface of detection: create a region-proposal detector from a model
// package, run any detector, query and tune it, release results, and tell a
// package's detector kind from its name. 0 on success, -1 for a missing
// argument, -2 for a null handle, -8 when the package gives no usable
// detector; no exception leaves these entries.
#pragma once

#include "cv_common_model.h"
#include "detector_base.h"

namespace vizov {
namespace detection {
template <typename T>
class DetectorHunter;
}  // namespace detection
}  // namespace vizov

typedef vizov::DetectorBase<cv_detection_result_t> cv_detector_base_t;
typedef vizov::detection::DetectorHunter<cv_detection_result_t> cv_detector_hunter_t;

// Kind mask bits.
enum {
  CV_DETECTION_KIND_PROPOSAL = 1,
  CV_DETECTION_KIND_DETECTION_STAGE = 2,
  CV_DETECTION_KIND_ROTATION = 4,
};

extern "C" {

int cv_common_detection_hunter_create(cv_common_model_t package, cv_detector_hunter_t** out);
// The package is opened for the call and closed before returning.
int cv_common_detection_hunter_create_from_file(const char* path, cv_detector_hunter_t** out);
// Any detector; null is ignored.
void cv_common_detection_hunter_destroy(cv_detector_base_t* detector);
// A failure part-way returns its code (-4 when it has none); *out and *count
// then keep the caller's values.
int cv_common_detection_detect(cv_detector_base_t* detector, const cv_image_t* image,
                               cv_detection_result_t** out, int* count);
void cv_common_detection_release_result(cv_detection_result_t* results);
int cv_common_detection_get_threshold(cv_detector_base_t* detector, float* out);
void cv_common_detection_hunter_set_resize_nearest(cv_detector_hunter_t* detector, int on);
// Frees the run-time instances of the proposal, detection and filter networks;
// the next detection rebuilds them.
void cv_common_detection_hunter_release_nets(cv_detector_hunter_t* detector);
int cv_common_detection_kind_from_package(cv_common_model_t package, int* kind);

}  // extern "C"
