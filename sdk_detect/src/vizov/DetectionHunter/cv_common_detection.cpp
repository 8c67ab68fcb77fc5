/*
 * Turns C calls on opaque handles into calls on C++ detectors. Work that may throw runs inside
 * cv_common_guarded, so a C caller gets a return code instead of an exception. A caller creates a
 * detector from an open package or a path, runs it, then gives back the result array and the
 * detector through their separate release calls.
 */
#include "cv_common_detection.h"

#include <cstring>
#include <memory>

#include "DetectionHunter.h"
#include "imgproc/cv_common_guard.h"
#include "model_package.h"
#include "utils/log.h"

namespace {

ModelPackage* AsPackage(cv_common_model_t handle) { return static_cast<ModelPackage*>(handle); }

}  // namespace

extern "C" {

int cv_common_detection_hunter_create(cv_common_model_t package, cv_detector_hunter_t** out) {
  // A -1 from this check leaves the caller's variable untouched; a later failure leaves *out null,
  // because the detector is released into it as the last step.
  if (package == nullptr || out == nullptr) return -1;
  *out = nullptr;
  return cv_common_guarded("cv_common_detection_hunter_create", [&] {
    // Owned until handed out: Init may throw on a malformed package.
    auto detector = std::make_unique<cv_detector_hunter_t>();
    if (!detector->Init(AsPackage(package))) return -8;
    *out = detector.release();
    return 0;
  });
}

int cv_common_detection_hunter_create_from_file(const char* path, cv_detector_hunter_t** out) {
  cv_common_model_t package = nullptr;
  const int code = cv_common_model_load(path, &package);
  if (code != 0) return code;
  int result = -1;
  // A null out is noticed here, after the package was loaded, so the preset -1 is returned only
  // once the package has been closed below.
  if (out != nullptr && package != nullptr) result = cv_common_detection_hunter_create(package, out);
  cv_common_model_destroy(package);
  return result;
}

// DetectorBase has a virtual destructor, so deleting through the base pointer destroys the
// concrete detector.
void cv_common_detection_hunter_destroy(cv_detector_base_t* detector) {
  cv_common_guarded("cv_common_detection_hunter_destroy", [&] {
    delete detector;
    return 0;
  });
}

// The handle is tested first: with both a null detector and a null image the answer is -2, not -1.
int cv_common_detection_detect(cv_detector_base_t* detector, const cv_image_t* image,
                               cv_detection_result_t** out, int* count) {
  if (detector == nullptr) return -2;
  if (image == nullptr || image->data == nullptr || out == nullptr || count == nullptr) return -1;
  return cv_common_guarded("cv_common_detection_detect",
                 [&] { return detector->Detect(image, out, count); });
}

// Detect hands out a new[] array, so this must stay an array delete; null is a no-op.
void cv_common_detection_release_result(cv_detection_result_t* results) { delete[] results; }

int cv_common_detection_get_threshold(cv_detector_base_t* detector, float* out) {
  if (detector == nullptr) return -2;
  if (out == nullptr) return -1;
  return cv_common_guarded("cv_common_detection_get_threshold", [&] {
    *out = detector->GetThreshold();
    return 0;
  });
}

void cv_common_detection_hunter_set_resize_nearest(cv_detector_hunter_t* detector, int on) {
  if (detector != nullptr) detector->SetResizeNearest(on != 0);
}

void cv_common_detection_hunter_release_nets(cv_detector_hunter_t* detector) {
  if (detector == nullptr) return;
  cv_common_guarded("cv_common_detection_hunter_release_nets", [&] {
    detector->ReleaseNets();
    return 0;
  });
}

int cv_common_detection_kind_from_package(cv_common_model_t package, int* kind) {
  if (package == nullptr || kind == nullptr) return -1;
  return cv_common_guarded("cv_common_detection_kind_from_package", [&] {
    char name[256];
    std::memset(name, 0, sizeof(name));
    cv_common_model_get_name(package, name);
    // Zeroing before the call and terminating after it keep the strstr searches inside the buffer,
    // whether the name came back empty or filled it.
    name[255] = '\0';
    *kind = 0;
    // These words win over "Hunter": a name holding both is a plain proposal detector and its
    // parameters are not probed. The match is case-sensitive and may fall anywhere in the name.
    const char* const kPlain[] = {"Zududo", "Devir", "Ziradov"};
    for (const char* word : kPlain) {
      if (std::strstr(name, word) != nullptr) {
        *kind = CV_DETECTION_KIND_PROPOSAL;
        return 0;
      }
    }
    if (std::strstr(name, "Hunter") == nullptr) return -8;
    // The probe writes to a local, so a failed read returns -8 with *kind still 0.
    int probed = 0;
    if (!AsPackage(package)->ReadCustomModelFiles("parameters", probe_hunter_kind, &probed))
      return -8;
    *kind = probed;
    return 0;
  });
}

}  // extern "C"
