// C entries of the foot tracker: a tracking handle (driven through the
// compact tracking interface) over a caller's detector, with a foot tracker
// per thread built from a foot model package. The detector stays the
// caller's and must outlive the handle.
#pragma once

#include "cv_common_model.h"
#include "cv_common_tracking_compact_common.h"
#include "detector_base.h"

typedef vizov::DetectorBase<cv_detection_result_t> cv_foot_detector_t;

extern "C" {

// -1 null package, detector or out; the code of a CV_Common_Exception while
// building (-8 for an unusable package); flags as the hand trackers'.
int cv_common_foot_tracker_create(cv_common_model_t package, cv_foot_detector_t* detector,
                                  unsigned int flags, cv_compact_tracker_t** out);
// The same entry under its second name.
int cv_common_foot_tracker_create_alt(cv_common_model_t package, cv_foot_detector_t* detector,
                                      unsigned int flags, cv_compact_tracker_t** out);
// The loader's code when the file cannot be opened; the package is closed
// after the attempt.
int cv_common_foot_tracker_create_from_file(const char* path, cv_foot_detector_t* detector,
                                            unsigned int flags, cv_compact_tracker_t** out);

}  // extern "C"
