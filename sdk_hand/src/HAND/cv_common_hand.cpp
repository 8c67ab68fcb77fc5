/*
 * Puts a C interface over the hand detector and the hand trackers. A tracker is built from a
 * package and an existing detector, through a factory that decides its kind. A track call checks
 * its arguments, runs the tracker and copies the targets, which the tracker owns, into new records
 * for the caller. The three ways of tracking differ in what they copy: the first target with its
 * whole point array, every target with one point, or every target with all points and finger
 * values. Until a record is complete a local owner holds it, so a failure midway leaks nothing and
 * leaves *out unwritten.
 */
#include "cv_common_hand.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "hand_config.h"
#include "hand_entry_helpers.h"
#include "hand_detector.h"
#include "hand_tracker.h"
#include "model_package.h"
#include "vizov/compact_track/tracker_builder.h"

namespace {

using handsdk::HandTrackerBaseFactory;
using handsdk::AsPackage;
using handsdk::WithPackageFile;
using Target = vizov::tracked_target<cv_detection_result_t, vizov::landmarks_result>;

// Shared body of the tracker create entries, which differ only in Factory and in the name given to
// the guard. The factory lives only for this call, whereas the detector is passed on as a plain
// pointer and stays the caller's.
template <typename Factory>
int CreateTracker(const char* what, cv_common_model_t package, cv_hand_detector_t* detector,
                  int flags, cv_hand_tracker_t** out) {
  if (package == nullptr || detector == nullptr || out == nullptr) return CV_E_INVALIDARG;
  return cv_common_guarded(what, [&] {
    Factory factory(AsPackage(package));
    std::unique_ptr<cv_hand_tracker_t> tracker = vizov::create_tracker_from_factory(
        factory, detector, static_cast<unsigned>(flags));
    *out = tracker.release();
    return 0;
  });
}

bool TrackableFormat(int format) {
  switch (format) {
    case CV_PIX_FMT_GRAY8:
    case CV_PIX_FMT_NV21:
    case CV_PIX_FMT_BGRA8888:
    case CV_PIX_FMT_BGR888:
    case CV_PIX_FMT_RGBA8888:
    case CV_PIX_FMT_RGB888:
      return true;
    default:
      return false;
  }
}

// Returns a reference to the tracker's own target list, so callers copy what they need before they
// return. With a null roi, info keeps its default region.
const std::vector<Target>& RunTracker(cv_hand_tracker_t* tracker, const cv_image_t* image,
                                      const cv_rect_t* roi) {
  vizov::detect_info info;
  if (roi != nullptr) info.roi = *roi;
  return tracker->Track(image, &info);
}

// The named fields of a hand record; the rest stays zero.
void FillHandRecord(const Target& t, cv_target_t* record) {
  record->detection.rect = t.detect_result.rect;
  record->detection.label = t.detect_result.label;
  // For a multi-key-point target aux1 is the class label and aux2 that label's score, as
  // DecodeOutput stores them; score comes from a separate output.
  record->landmarks.label = t.result.aux1;
  record->landmarks.score = t.result.score;
  record->landmarks.label_score = t.result.aux2;
  record->id = static_cast<int>(t.id);
}

// Copies at most count points as x, y, z triples. The array is zeroed first, so asking for 1 point
// of an empty list gives 0, 0, 0, and asking for 2 of 5 gives the first two in 6 floats.
float* PointArray(const std::vector<vizov::landmark_point>& points, size_t count) {
  float* out = new float[3 * count]();
  for (size_t i = 0; i < count && i < points.size(); ++i) {
    out[3 * i] = points[i].x;
    out[3 * i + 1] = points[i].y;
    out[3 * i + 2] = points[i].z;
  }
  return out;
}

// Zeroed records, one per target, released unless handed out.
struct RecordArray {
  // With n = 0 nothing is allocated and records stays null, which release() hands on and the
  // destructor accepts.
  explicit RecordArray(size_t n) {
    if (n == 0) return;
    records = new cv_target_t[n]();
    count = static_cast<int>(n);
  }
  cv_target_t* records = nullptr;
  int count = 0;
  // Frees the point arrays already attached as well as the records. Those not reached yet hold
  // null from the zeroing, which delete[] ignores.
  ~RecordArray() { cv_common_hand_tracker_release_results(records, count); }
  cv_target_t* release() {
    cv_target_t* r = records;
    records = nullptr;
    count = 0;
    return r;
  }
};

// The handle is tested first, so a call with several bad arguments reports the null tracker.
int CheckTrackArguments(cv_hand_tracker_t* tracker, const cv_image_t* image, const void* out) {
  if (tracker == nullptr) return CV_E_HANDLE;
  if (image == nullptr || image->data == nullptr || out == nullptr) return CV_E_INVALIDARG;
  return 0;
}

}  // namespace

extern "C" {

int cv_common_hand_detector_create(cv_common_model_t package, cv_hand_detector_t** out) {
  if (package == nullptr || out == nullptr) return CV_E_INVALIDARG;
  return cv_common_guarded("cv_common_hand_detector_create", [&] {
    *out = new handsdk::HandDetector(AsPackage(package));
    return 0;
  });
}

int cv_common_hand_detector_create_from_file(const char* path, cv_hand_detector_t** out) {
  if (path == nullptr || out == nullptr) return CV_E_INVALIDARG;
  return WithPackageFile(path, [&](cv_common_model_t package) {
    return cv_common_hand_detector_create(package, out);
  });
}

void cv_common_hand_detector_destroy(cv_hand_detector_t* detector) {
  handsdk::GuardedDelete("cv_common_hand_detector_destroy", detector);
}

int cv_common_hand_tracker_create(cv_common_model_t package, cv_hand_detector_t* detector,
                                  int flags, cv_hand_tracker_t** out) {
  return CreateTracker<HandTrackerBaseFactory>("cv_common_hand_tracker_create", package, detector,
                                               flags, out);
}

int cv_common_hand_tracker_create_from_file(const char* path, cv_hand_detector_t* detector,
                                            int flags, cv_hand_tracker_t** out) {
  if (path == nullptr || detector == nullptr || out == nullptr) return CV_E_INVALIDARG;
  // The inner create repeats the null checks; testing here as well avoids loading a package for a
  // call that cannot succeed.
  return WithPackageFile(path, [&](cv_common_model_t package) {
    return cv_common_hand_tracker_create(package, detector, flags, out);
  });
}

int cv_common_hand_multi_key_points_tracker_create(cv_common_model_t package,
                                                   cv_hand_detector_t* detector, int flags,
                                                   cv_hand_tracker_t** out) {
  return CreateTracker<handsdk::HandMultiKeyPointsTrackerBaseFactory>(
      "cv_common_hand_multi_key_points_tracker_create", package, detector, flags, out);
}

int cv_common_hand_tracker_package_info(cv_common_model_t package, int* label_kind,
                                        int* skeleton_points) {
  if (package == nullptr || label_kind == nullptr || skeleton_points == nullptr) return CV_E_INVALIDARG;
  try {
    nlohmann::json doc;
    if (!handsdk::ReadParametersDocument(static_cast<ModelPackage*>(package), "parameters", &doc)) return -8;
    // A missing key, a value that is not a string and a document that is not an object all read
    // alike, so an absent setting selects 0 instead of an error.
    auto text = [&](const char* key) {
      const auto it = doc.is_object() ? doc.find(key) : doc.end();
      return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    *label_kind = text("label_kind") == "handedness" ? 1 : 0;
    *skeleton_points = text("layer_name_skeleton").empty() ? 0 : 1;
    return CV_OK;
  } catch (...) {
    return -8;
  }
}

void cv_common_hand_tracker_destroy(cv_hand_tracker_t* tracker) {
  handsdk::GuardedDelete("cv_common_hand_tracker_destroy", tracker);
}

int cv_common_hand_tracker_track(cv_hand_tracker_t* tracker, const cv_image_t* image,
                                 cv_target_t** out) {
  return cv_common_hand_tracker_track_roi(tracker, image, nullptr, out);
}

int cv_common_hand_tracker_track_roi(cv_hand_tracker_t* tracker, const cv_image_t* image,
                                     const cv_rect_t* roi, cv_target_t** out) {
  if (const int code = CheckTrackArguments(tracker, image, out)) return code;
  if (!TrackableFormat(image->pixel_format)) return CV_E_INVALID_PIXEL_FORMAT;
  return cv_common_guarded("cv_common_hand_tracker_track", [&] {
    const std::vector<Target>& targets = RunTracker(tracker, image, roi);
    std::unique_ptr<cv_target_t> record(new cv_target_t());
    if (targets.empty()) {
      // The array is allocated even without a target, so a caller can read points[0] to points[2]
      // in either case; point_count stays 0 here.
      record->landmarks.points = new float[3]();
      record->detection.label = -1;
      record->landmarks.label = -1;
      record->id = -1;
    } else {
      const Target& t = targets.front();
      // The array holds all the target's points, and at least one, though point_count below is set
      // to 1. A target with 22 points gets 66 floats, the further points following the first.
      record->landmarks.points =
          PointArray(t.result.points, std::max<size_t>(t.result.points.size(), 1));
      FillHandRecord(t, record.get());
      record->landmarks.point_count = 1;
    }
    *out = record.release();
    return 0;
  });
}

void cv_common_hand_tracker_release_result(cv_target_t* result) {
  if (result == nullptr) return;
  delete[] result->landmarks.points;
  delete result;
}

int cv_common_hand_tracker_track_all(cv_hand_tracker_t* tracker, const cv_image_t* image,
                                     cv_target_t** out, int* count) {
  return cv_common_hand_tracker_track_all_roi(tracker, image, nullptr, out, count);
}

int cv_common_hand_tracker_track_all_roi(cv_hand_tracker_t* tracker, const cv_image_t* image,
                                         const cv_rect_t* roi, cv_target_t** out, int* count) {
  if (const int code = CheckTrackArguments(tracker, image, out)) return code;
  if (count == nullptr) return CV_E_INVALIDARG;
  if (!TrackableFormat(image->pixel_format)) return CV_E_INVALID_PIXEL_FORMAT;
  return cv_common_guarded("cv_common_hand_tracker_track_all", [&] {
    const std::vector<Target>& targets = RunTracker(tracker, image, roi);
    // Owns the records while the loop allocates point arrays; if one of those allocations throws,
    // its destructor frees everything made so far.
    RecordArray made(targets.size());
    if (!targets.empty()) {
      for (size_t i = 0; i < targets.size(); ++i) {
        cv_target_t& r = made.records[i];
        FillHandRecord(targets[i], &r);
        r.landmarks.points = PointArray(targets[i].result.points, 1);
        // Only x and y of the point are passed on here, while the single-target entry keeps the
        // third value as well.
        r.landmarks.points[2] = 0.f;
        r.landmarks.point_count = 1;
      }
      *out = made.release();
    }
    *count = static_cast<int>(targets.size());
    return 0;
  });
}

// count must be the number the track call returned: the array does not carry its length, and each
// record's point array is freed separately before the records themselves.
void cv_common_hand_tracker_release_results(cv_target_t* results, int count) {
  if (results == nullptr) return;
  for (int i = 0; i < count; ++i) delete[] results[i].landmarks.points;
  delete[] results;
}

int cv_common_hand_multi_key_points_tracker_track(cv_hand_tracker_t* tracker,
                                                  const cv_image_t* image, cv_target_t** out,
                                                  int* count) {
  if (const int code = CheckTrackArguments(tracker, image, out)) return code;
  if (count == nullptr) return CV_E_INVALIDARG;
  return cv_common_guarded("cv_common_hand_multi_key_points_tracker_track", [&] {
    const std::vector<Target>& targets = RunTracker(tracker, image, nullptr);
    RecordArray made(targets.size());
    if (!targets.empty()) {
      for (size_t i = 0; i < targets.size(); ++i) {
        const Target& t = targets[i];
        // A skipped target keeps its zeroed record, so records[i] still belongs to targets[i] and
        // *count includes it. With three targets of which the second has label -1, the caller gets
        // three records, the middle one all zero.
        if (t.detect_result.label < 0) continue;
        cv_target_t& r = made.records[i];
        FillHandRecord(t, &r);
        // A target without points keeps a null array with point_count 0, unlike the other track
        // entries, which always supply one point's room.
        if (!t.result.points.empty())
          r.landmarks.points = PointArray(t.result.points, t.result.points.size());
        r.landmarks.point_count = static_cast<int>(t.result.points.size());
        r.landmarks.value0 = t.result.aux3;
        r.landmarks.value1 = t.result.aux4;
      }
    }
    *out = made.release();
    *count = static_cast<int>(targets.size());
    return 0;
  });
}

}  // extern "C"
