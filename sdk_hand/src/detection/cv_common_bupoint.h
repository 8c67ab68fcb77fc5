// C entries of the bottom-up key-point detector. The detector is destroyed
// with cv_common_hand_detector_destroy (it is a detector of the hand
// library); its records are released with cv_common_detection_release_result.
#pragma once

#include "cv_common_model.h"
#include "detector_base.h"

typedef vizov::DetectorBase<cv_detection_result_t> cv_bupoint_detector_t;

extern "C" {

// -1 null package or out, -8 unusable settings or network (*out null).
int cv_common_bupoint_detector_create(cv_common_model_t package, cv_bupoint_detector_t** out);
// The loader's code when the file cannot be opened; the package is closed
// after the attempt.
int cv_common_bupoint_detector_create_from_file(const char* path, cv_bupoint_detector_t** out);
// Null or a detector of another kind is ignored.
void cv_common_bupoint_detector_release_network(cv_bupoint_detector_t* detector);

}  // extern "C"
