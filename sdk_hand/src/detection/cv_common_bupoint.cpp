/*
 * Wraps DetectorBUPointResult in C functions that run their work through cv_common_guarded.
 * Creation from a file lets WithPackageFile supply the package and then goes through the plain
 * create function.
 */
#include "detection/cv_common_bupoint.h"

#include <memory>

#include "detection/DetectorBUPoint.h"
#include "hand_entry_helpers.h"
#include "imgproc/cv_common_guard.h"

extern "C" {

int cv_common_bupoint_detector_create(cv_common_model_t package, cv_bupoint_detector_t** out) {
  if (package == nullptr || out == nullptr) return -1;
  return cv_common_guarded("cv_common_bupoint_detector_create", [&] {
    *out = nullptr;
    auto detector = std::make_unique<vizov::detection::DetectorBUPointResult>();
    // The unique_ptr owns the detector until Init succeeds, so a failure here destroys it and *out
    // stays null. After release() it belongs to the caller.
    if (!detector->Init(static_cast<ModelPackage*>(package))) return -8;
    *out = detector.release();
    return 0;
  });
}

int cv_common_bupoint_detector_create_from_file(const char* path, cv_bupoint_detector_t** out) {
  return cv_common_guarded("cv_common_bupoint_detector_create_from_file", [&] {
    return handsdk::WithPackageFile(path, [&](cv_common_model_t package) {
      return out == nullptr ? -1 : cv_common_bupoint_detector_create(package, out);
    });
  });
}

void cv_common_bupoint_detector_release_network(cv_bupoint_detector_t* detector) {
  cv_common_guarded("cv_common_bupoint_detector_release_network", [&] {
    auto* bu = dynamic_cast<vizov::detection::DetectorBUPointResult*>(detector);
    if (bu != nullptr) bu->ReleaseNetwork();
    return 0;
  });
}

}  // extern "C"
