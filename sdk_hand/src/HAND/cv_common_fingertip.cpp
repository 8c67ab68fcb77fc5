/*
 * Wraps two fingertip finders in C entries: a tracker that takes whole frames and reports one
 * fingertip, and an aligner that needs a hand box from the caller and reports several. The entries
 * check their arguments first and do the work inside a guard, and *out is assigned only once the
 * object or record is complete. The aligner handle carries a box from call to call, so its results
 * depend on the calls before. Each kind of record has its own release function, because the two
 * treat the point array differently.
 */
#include <memory>

#include "hand_entry_helpers.h"
#include "cv_common_hand.h"
#include "direct_tracker.h"
#include "fingertip_multipoint_tracker.h"
#include "hand_config.h"
#include "hand_patch.h"
#include "utils/log.h"

using handsdk::AsPackage;

extern "C" {

int cv_common_fingertip_tracker_create(cv_common_model_t package, cv_fingertip_tracker_t** out) {
  if (package == nullptr || out == nullptr) return CV_E_INVALIDARG;
  return cv_common_guarded("cv_common_fingertip_tracker_create", [&] {
    nlohmann::json doc;
    if (!handsdk::ReadParametersDocument(AsPackage(package), "parameters", &doc)) return -8;
    float small = 1.f, detect = -1.f;
    int invalid_label = 7;
    handsdk::ReadFloatKey(doc, "small_scale_ratio", &small);
    handsdk::ReadFloatKey(doc, "detect_scale_ratio", &detect);
    handsdk::ReadIntKey(doc, "invalid_label", &invalid_label);
    (void)handsdk::ReadInputImageFormat(doc);
    // The comparison is negated so that a NaN ratio fails as well; infinity passes it and is
    // caught by isfinite.
    if (!(small > 0.f) || !std::isfinite(small)) {
      DZ_LOGE("cv_common_fingertip_tracker_create: small_scale_ratio must be a positive number");
      return -8;
    }
    // The inner catch gives a failed construction its own code, -2, and logs the reason. Anything
    // not derived from std::exception goes on to the outer guard.
    try {
      *out = new handsdk::FingertipTracker(AsPackage(package), "track_model", small, detect);
    } catch (const std::exception& e) {
      DZ_LOGE("cv_common_fingertip_tracker_create: %s", e.what());
      return -2;
    }
    return 0;
  });
}

int cv_common_fingertip_tracker_create_from_file(const char* path, cv_fingertip_tracker_t** out) {
  // Both pointers are checked before the package file is used, so a null out costs no loading.
  if (path == nullptr || out == nullptr) return CV_E_INVALIDARG;
  return handsdk::WithPackageFile(path, [&](cv_common_model_t package) {
    return cv_common_fingertip_tracker_create(package, out);
  });
}

void cv_common_fingertip_tracker_destroy(cv_fingertip_tracker_t* tracker) {
  handsdk::GuardedDelete("cv_common_fingertip_tracker_destroy", tracker);
}

int cv_common_fingertip_tracker_track(cv_fingertip_tracker_t* tracker, const cv_image_t* image,
                                      cv_target_t** out) {
  if (tracker == nullptr) return CV_E_HANDLE;
  if (image == nullptr || image->data == nullptr || out == nullptr ||
      image->pixel_format != CV_PIX_FMT_BGR888)
    return CV_E_INVALIDARG;
  return cv_common_guarded("cv_common_fingertip_tracker_track", [&] {
    std::unique_ptr<cv_target_t> record(new cv_target_t());
    record->landmarks.points = new float[3]();
    record->landmarks.point_count = 1;
    vizov::direct_track_result result;
    // Deleting the record does not free its point array, so the guard owns the array while Track
    // may throw. Both are released together once nothing more can fail.
    std::unique_ptr<float[]> guard(record->landmarks.points);
    if (tracker->Track(image, &result, false)) {
      record->detection.rect = result.box;
      record->detection.label = result.label;
      record->landmarks.label = result.label;
      record->landmarks.label_score = static_cast<float>(result.label_score);
      record->landmarks.points[0] = static_cast<float>(result.point[0]);
      record->landmarks.points[1] = static_cast<float>(result.point[1]);
    } else {
      // The record was zeroed on creation, so without a hand only the labels need setting; the one
      // point stays at 0, 0, 0 and point_count stays 1.
      record->detection.label = -1;
      record->landmarks.label = -1;
    }
    guard.release();
    *out = record.release();
    return 0;
  });
}

void cv_common_fingertip_tracker_release_result(cv_target_t* result) {
  if (result == nullptr) return;
  delete[] result->landmarks.points;
  delete result;
}

int cv_common_fingertip_multipoint_create(cv_common_model_t package,
                                          cv_fingertip_multipoint_t** out) {
  if (package == nullptr || out == nullptr) return CV_E_INVALIDARG;
  return cv_common_guarded("cv_common_fingertip_multipoint_create", [&] {
    auto aligner = std::make_unique<handsdk::FingertipMultipointTracker>();
    // Init runs while the unique_ptr still owns the aligner, so an exception from it frees the
    // aligner and leaves *out alone.
    aligner->Init(AsPackage(package));
    *out = aligner.release();
    return 0;
  });
}

int cv_common_fingertip_multipoint_create_from_file(const char* path,
                                                    cv_fingertip_multipoint_t** out) {
  if (path == nullptr || out == nullptr) return CV_E_INVALIDARG;
  return handsdk::WithPackageFile(path, [&](cv_common_model_t package) {
    return cv_common_fingertip_multipoint_create(package, out);
  });
}

void cv_common_fingertip_multipoint_destroy(cv_fingertip_multipoint_t* aligner) {
  handsdk::GuardedDelete("cv_common_fingertip_multipoint_destroy", aligner);
}

int cv_common_fingertip_multipoint_detect(cv_fingertip_multipoint_t* aligner,
                                          const cv_image_t* image, const cv_rect_t* box,
                                          cv_landmarks_t** out) {
  if (aligner == nullptr) return CV_E_HANDLE;
  if (box == nullptr || image == nullptr || image->data == nullptr || out == nullptr)
    return CV_E_INVALIDARG;
  const int w = image->width, h = image->height;
  // right and bottom may equal the image size while left and top may not: in a frame 640 wide,
  // right = 640 is accepted and left = 640 is refused.
  if (!(box->left >= 0 && box->left < w && box->right >= 0 && box->right <= w &&
        box->top >= 0 && box->top < h && box->bottom >= 0 && box->bottom <= h))
    return CV_E_INVALIDARG;
  const int format = aligner->config().inputimage_format;
  if (image->pixel_format != format && image->pixel_format != CV_PIX_FMT_RGB888 &&
      image->pixel_format != CV_PIX_FMT_GRAY8)
    return CV_E_INVALID_PIXEL_FORMAT;
  return cv_common_guarded("cv_common_fingertip_multipoint_detect", [&] {
    // Declared outside the conversion branch because used may point at its image until Run has
    // returned; the early returns release it too.
    handsdk::ScopedImage temp;
    const cv_image_t* used = image;
    if (image->pixel_format != format) {
      if (const int code = cv_image_allocate(w, h, format, &temp.image)) return code;
      if (const int code = cv_common_color_convert(image, temp.image)) return code;
      used = temp.image;
    }
    // The new box is compared with the kept one, not with the last box passed in, so slow drift
    // adds up until the kept box is replaced. For a box 100 pixels wide, a sideways move of 5
    // gives about 95/105 = 0.905 and keeps the old box; a move of 6 gives 94/106 = 0.887 and takes
    // the new one.
    if (aligner->first_call || handsdk::inclusive_iou(*box, aligner->kept_box) <= 0.9)
      aligner->kept_box = *box;
    vizov::landmarks_result result;
    if (const int code = aligner->Run(used, aligner->kept_box, &result)) return code;
    std::unique_ptr<cv_landmarks_t> record(new cv_landmarks_t());
    if (!result.points.empty()) {
      // Without points the array stays null and point_count 0, the pairing the release function
      // relies on.
      record->points = new float[3 * result.points.size()];
      for (size_t i = 0; i < result.points.size(); ++i) {
        record->points[3 * i] = result.points[i].x;
        record->points[3 * i + 1] = result.points[i].y;
        record->points[3 * i + 2] = result.points[i].z;
      }
    }
    record->point_count = static_cast<int>(result.points.size());
    // The two values travel as floats; value1 is the field from which MakeDynamicGestureFrame
    // reads its finger bits.
    record->value0 = result.aux3;
    record->value1 = result.aux4;
    *out = record.release();
    return 0;
  });
}

void cv_common_fingertip_multipoint_release_result(cv_landmarks_t* result) {
  if (result == nullptr) return;
  if (result->point_count > 0) delete[] result->points;
  delete result;
}

}  // extern "C"
