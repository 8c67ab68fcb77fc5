// Per-frame calls of the template handles, their C records and box
// refinement.
#include "cv_common_tracking_template.h"

#include <cstdint>
#include <memory>
#include <set>
#include <utility>

#include "Pose.h"
#include "TrackerTemplateFacial.h"
#include "imgproc/cv_common_guard.h"
#include "landmark_records.h"
#include "tracking_handle_options.h"

namespace {

using vizov::landmarks_result;
using vizov::template_facial_result;
using vizov::track_state;
using Detection = cv_detection_result_t;
using FacialList = vizov::tracked_target_list<Detection, template_facial_result>;
using UniversalList = vizov::tracked_target_list<Detection, track_state>;

int LowId(int64_t id) { return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(id))); }

template <typename Record>
void FillCommon(const Detection& detection, int64_t id, const track_state& s, Record& r) {
  r.detection = detection;
  r.id = LowId(id);
  r.track_rect = s.rect;
  r.track_score = s.score;
  r.angle = s.angle;
}

void ReleaseFacialRecord(cv_template_target_t& r) {
  vizov::release_landmarks_record(r.landmarks);
  delete[] r.features;
  r.features = nullptr;
}

// A new array of the targets' records (null for none); nothing is kept when
// a conversion fails part-way.
cv_template_target_t* ToFacialRecords(const FacialList& targets) {
  const size_t n = targets.size();
  if (n == 0) return nullptr;
  std::unique_ptr<cv_template_target_t[]> records(new cv_template_target_t[n]());
  size_t done = 0;
  try {
    for (; done < n; ++done) {
      const auto& t = targets[done];
      cv_template_target_t& r = records[done];
      FillCommon(t.detect_result, t.id, t.result.state, r);
      const std::vector<float>& f = t.result.state.template_feature;
      r.features = new float[f.size()];
      std::copy(f.begin(), f.end(), r.features);
      r.feature_count = static_cast<int>(f.size());
      vizov::fill_landmarks_record(t.result.landmarks, vizov::EmptyTransform::kZeros, &r.landmarks);
    }
  } catch (...) {
    for (size_t i = 0; i <= done && i < n; ++i) ReleaseFacialRecord(records[i]);
    throw;
  }
  return records.release();
}

cv_template_universal_target_t* ToUniversalRecords(const UniversalList& targets) {
  const size_t n = targets.size();
  if (n == 0) return nullptr;
  std::unique_ptr<cv_template_universal_target_t[]> records(new cv_template_universal_target_t[n]());
  for (size_t i = 0; i < n; ++i) FillCommon(targets[i].detect_result, targets[i].id, targets[i].result, records[i]);
  return records.release();
}

// The records a caller hands back: -1 unless every array their counts
// promise is there and every template is `length` values long.
bool FacialRecordsUsable(const cv_template_target_t* records, int count, size_t length) {
  if (count < 0 || (count > 0 && records == nullptr)) return false;
  for (int i = 0; i < count; ++i) {
    const cv_template_target_t& r = records[i];
    if (r.feature_count < 0 || static_cast<size_t>(r.feature_count) != length ||
        (r.feature_count > 0 && r.features == nullptr) ||
        !vizov::landmarks_record_is_complete(r.landmarks))
      return false;
  }
  return true;
}

FacialList FromFacialRecords(const cv_template_target_t* records, int count) {
  FacialList list;
  list.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const cv_template_target_t& r = records[i];
    vizov::tracked_target<Detection, template_facial_result> t;
    t.detect_result = r.detection;
    t.id = r.id;  // widened with its sign
    landmarks_result& l = t.result.landmarks;
    l = vizov::result_from_landmarks_record(r.landmarks);
    // What the aligner's crop was and the eye and mouth scores are not
    // carried back.
    const landmarks_result defaults;
    l.input_width = defaults.input_width;
    l.eye_score_1 = defaults.eye_score_1;
    l.eye_score_2 = defaults.eye_score_2;
    l.mouth_score = defaults.mouth_score;
    if (r.landmarks.extra == nullptr) l.matrix.clear();
    track_state& s = t.result.state;
    s.rect = r.track_rect;
    s.score = r.track_score;
    s.angle = r.angle;
    if (r.feature_count > 0) s.template_feature.assign(r.features, r.features + r.feature_count);
    list.push_back(std::move(t));
  }
  return list;
}

// The template length the handle's trackers use (0 when it has none).
size_t TemplateLengthOf(cv_template_tracker_t* handle) {
  const auto trackers = handle->GetTrackers();
  if (trackers.empty()) return 0;
  auto* facial = dynamic_cast<vizov::TrackerTemplateFacial*>(trackers.front());
  if (facial == nullptr || facial->GetCore() == nullptr) return 0;
  const std::array<int, 4>& s = facial->GetCore()->shared_tensor_shape;
  return static_cast<size_t>(s[1]) * static_cast<size_t>(s[2]) * static_cast<size_t>(s[3]);
}

bool FrameUsable(const cv_image_t* image) { return image != nullptr && image->data != nullptr; }

vizov::detect_info InfoOf(cv_orientation orientation, const cv_rect_t* region) {
  vizov::detect_info info;
  info.orientation = orientation;
  info.detect_size = 0;
  if (region != nullptr) info.roi = *region;
  return info;
}

int TrackFacial(cv_template_tracker_t* handle, const cv_image_t* image, cv_orientation orientation,
                const cv_rect_t* region, cv_template_target_t** targets, cv_template_target_t** out,
                int* out_count) {
  if (handle == nullptr) return CV_E_HANDLE;
  if (!FrameUsable(image) || out == nullptr || out_count == nullptr) return CV_E_INVALIDARG;
  if (targets != nullptr && !FacialRecordsUsable(*targets, *out_count, TemplateLengthOf(handle)))
    return CV_E_INVALIDARG;
  return cv_common_guarded("cv_common_tracking_template_track", [&] {
    if (targets != nullptr) {
      FacialList list = FromFacialRecords(*targets, *out_count);
      handle->SetTargets(list);
      if (vizov::as_two_thread(handle) != nullptr) handle->ResetDetection();
    }
    const vizov::detect_info info = InfoOf(orientation, region);
    const FacialList& result = handle->Track(image, &info);
    *out = ToFacialRecords(result);
    *out_count = static_cast<int>(result.size());
    return handle->GetStatus();
  });
}

int TrackUniversal(cv_template_universal_tracker_t* handle, const cv_image_t* image,
                   cv_orientation orientation, const cv_rect_t* region,
                   cv_template_universal_target_t** out, int* out_count) {
  if (handle == nullptr) return CV_E_HANDLE;
  if (!FrameUsable(image) || out == nullptr || out_count == nullptr) return CV_E_INVALIDARG;
  return cv_common_guarded("cv_common_tracking_template_universal_track", [&] {
    const vizov::detect_info info = InfoOf(orientation, region);
    const UniversalList& result = handle->Track(image, &info);
    *out = ToUniversalRecords(result);
    *out_count = static_cast<int>(result.size());
    return handle->GetStatus();
  });
}

template <typename R>
void ResetHandle(vizov::TrackerAbstract<Detection, R>* handle, int force_detect) {
  if (handle == nullptr) return;
  cv_common_guarded("cv_common_tracking_template_reset", [&] {
    handle->Reset();
    if (force_detect != 0) handle->ResetDetection();
    return CV_OK;
  });
}

template <typename R>
int RemoveFromHandle(vizov::TrackerAbstract<Detection, R>* handle, int force_detect,
                     const int* ids, int count) {
  if (handle == nullptr) return CV_E_HANDLE;
  if (count < 0 || (count > 0 && ids == nullptr)) return CV_E_INVALIDARG;
  return cv_common_guarded("cv_common_tracking_template_remove_targets", [&] {
    std::set<int64_t> set;
    for (int i = 0; i < count; ++i) set.insert(ids[i]);
    handle->RemoveTargets(set);
    if (force_detect != 0) handle->ResetDetection();
    return CV_OK;
  });
}

template <typename R>
int SetFilter(vizov::TrackerAbstract<Detection, R>* handle, cv_tracking_detect_filter_t filter) {
  if (handle == nullptr) return CV_E_HANDLE;
  return cv_common_guarded("cv_common_tracking_template_set_detect_filter", [&] {
    handle->SetDetectFilter(filter != nullptr ? vizov::DetectFilter<Detection>(filter)
                                              : vizov::DetectFilter<Detection>());
    return CV_OK;
  });
}

template <typename R>
int SetReleaseHook(vizov::TrackerAbstract<Detection, R>* handle,
                   cv_tracking_image_release_t release) {
  if (handle == nullptr) return CV_E_HANDLE;
  auto* two = vizov::as_two_thread(handle);
  if (two == nullptr) return CV_E_HANDLE;
  if (release == nullptr) return CV_E_INVALIDARG;
  return cv_common_guarded("cv_common_tracking_template_set_image_release_callback", [&] {
    two->SetReleaseHook(release);
    return CV_OK;
  });
}

}  // namespace

extern "C" {

int cv_common_tracking_template_track(cv_template_tracker_t* handle, const cv_image_t* image,
                                      cv_orientation orientation, cv_template_target_t** out,
                                      int* out_count) {
  return TrackFacial(handle, image, orientation, nullptr, nullptr, out, out_count);
}

int cv_common_tracking_template_track_roi(cv_template_tracker_t* handle, const cv_image_t* image,
                                          cv_orientation orientation, const cv_rect_t* region,
                                          cv_template_target_t** out, int* out_count) {
  return TrackFacial(handle, image, orientation, region, nullptr, out, out_count);
}

int cv_common_tracking_template_track_with_targets(cv_template_tracker_t* handle,
                                                   const cv_image_t* image,
                                                   cv_orientation orientation,
                                                   cv_template_target_t** targets,
                                                   cv_template_target_t** out, int* out_count) {
  return TrackFacial(handle, image, orientation, nullptr, targets, out, out_count);
}

int cv_common_tracking_template_track_with_targets_roi(cv_template_tracker_t* handle,
                                                       const cv_image_t* image,
                                                       cv_orientation orientation,
                                                       const cv_rect_t* region,
                                                       cv_template_target_t** targets,
                                                       cv_template_target_t** out,
                                                       int* out_count) {
  return TrackFacial(handle, image, orientation, region, targets, out, out_count);
}

void cv_common_tracking_template_reset(cv_template_tracker_t* handle, int force_detect) {
  ResetHandle(handle, force_detect);
}

int cv_common_tracking_template_remove_targets(cv_template_tracker_t* handle, int force_detect,
                                               const int* ids, int count) {
  return RemoveFromHandle(handle, force_detect, ids, count);
}

int cv_common_tracking_template_set_detect_filter(cv_template_tracker_t* handle,
                                                  cv_tracking_detect_filter_t filter) {
  return SetFilter(handle, filter);
}

int cv_common_tracking_template_set_image_release_callback(cv_template_tracker_t* handle,
                                                           cv_tracking_image_release_t release) {
  return SetReleaseHook(handle, release);
}

void cv_common_tracking_template_release_result(cv_template_target_t* targets, int count) {
  if (targets == nullptr) return;
  for (int i = 0; i < count; ++i) ReleaseFacialRecord(targets[i]);
  delete[] targets;
}

int cv_common_tracking_template_universal_track(cv_template_universal_tracker_t* handle,
                                                const cv_image_t* image,
                                                cv_orientation orientation,
                                                cv_template_universal_target_t** out,
                                                int* out_count) {
  return TrackUniversal(handle, image, orientation, nullptr, out, out_count);
}

int cv_common_tracking_template_universal_track_roi(cv_template_universal_tracker_t* handle,
                                                    const cv_image_t* image,
                                                    cv_orientation orientation,
                                                    const cv_rect_t* region,
                                                    cv_template_universal_target_t** out,
                                                    int* out_count) {
  return TrackUniversal(handle, image, orientation, region, out, out_count);
}

void cv_common_tracking_template_universal_reset(cv_template_universal_tracker_t* handle,
                                                 int force_detect) {
  ResetHandle(handle, force_detect);
}

int cv_common_tracking_template_universal_remove_targets(cv_template_universal_tracker_t* handle,
                                                         int force_detect, const int* ids,
                                                         int count) {
  return RemoveFromHandle(handle, force_detect, ids, count);
}

int cv_common_tracking_template_universal_set_detect_filter(
    cv_template_universal_tracker_t* handle, cv_tracking_detect_filter_t filter) {
  return SetFilter(handle, filter);
}

int cv_common_tracking_template_universal_set_image_release_callback(
    cv_template_universal_tracker_t* handle, cv_tracking_image_release_t release) {
  return SetReleaseHook(handle, release);
}

void cv_common_tracking_template_universal_release_result(cv_template_universal_target_t* targets,
                                                          int count) {
  if (targets == nullptr) return;
  for (int i = 0; i < count; ++i) delete[] targets[i].features;
  delete[] targets;
}

int cv_common_tracking_template_refine_create(cv_common_model_t roll, cv_common_model_t refine,
                                              cv_template_refine_t** out) {
  if (roll == nullptr || refine == nullptr || out == nullptr) return CV_E_INVALIDARG;
  return cv_common_guarded("cv_common_tracking_template_refine_create", [&] {
    *out = new vizov::PoseRefine(static_cast<ModelPackage*>(roll), static_cast<ModelPackage*>(refine));
    return CV_OK;
  });
}

int cv_common_tracking_template_refine_detect(cv_template_refine_t* handle,
                                              const cv_image_t* image, cv_orientation orientation,
                                              const cv_detection_result_t* boxes, int count,
                                              vizov::refined_box** out, int* out_count) {
  if (handle == nullptr) return CV_E_HANDLE;
  if (!FrameUsable(image) || boxes == nullptr || count <= 0 || out == nullptr ||
      out_count == nullptr)
    return CV_E_INVALIDARG;
  return cv_common_guarded("cv_common_tracking_template_refine_detect", [&] {
    return handle->Detect(image, orientation, boxes, count, out, out_count);
  });
}

void cv_common_tracking_template_refine_destroy(cv_template_refine_t* handle) {
  cv_common_guarded("cv_common_tracking_template_refine_destroy", [&] {
    delete handle;
    return CV_OK;
  });
}

void cv_common_tracking_template_refine_release_result(vizov::refined_box* boxes, int) {
  delete[] boxes;
}

}  // extern "C"
