/*
 * Wraps the detector made by cv_common_detection_hunter_create and passes calls through to it,
 * except that Detect rewrites the returned records in place through ShiftHandLabels.
 */
#include "hand_detector.h"

#include <stdint.h>

#include "DetectionHunter.h"
#include "cv_common_exception.h"

namespace handsdk {

void ShiftHandLabels(cv_detection_result_t* records, int count) {
  for (int i = 0; i < count; ++i) {
    cv_detection_result_t& r = records[i];
    // Tested before the shift, because label 1 becomes 0 below.
    if (r.label == 0) r.score = 0.f;
    // INT32_MIN stays as it is, since subtracting one would overflow.
    if (r.label != INT32_MIN) r.label -= 1;
  }
}

HandDetector::HandDetector(ModelPackage* package) {
  threshold = 0.f;
  const int code = cv_common_detection_hunter_create(package, &inner_);
  if (code != 0) throw CV_Common_Exception("", code);
}

HandDetector::~HandDetector() { cv_common_detection_hunter_destroy(inner_); }

int HandDetector::Detect(const cv_image_t* image, cv_detection_result_t** out, int* count) {
  const int code = inner_->Detect(image, out, count);
  if (code != 0 || out == nullptr || *out == nullptr || count == nullptr) return code;
  ShiftHandLabels(*out, *count);
  return code;
}

float HandDetector::GetThreshold() { return inner_->GetThreshold(); }

}  // namespace handsdk
