#include "cv_common_tracking_compact_common.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>

#include "compact_track/TrackerAlignment.h"
#include "dz/saturate.h"
#include "imgproc/cv_common_guard.h"
#include "landmark_records.h"
#include "tracking_handle_options.h"
#include "vizov/compact_track/sample_strategies.h"

namespace {

using vizov::landmarks_result;
using Detection = cv_detection_result_t;
using Handle = cv_compact_tracker_t;
using TwoThread = vizov::TrackerTwoThread<Detection, landmarks_result>;
using PerTarget = vizov::LandmarkTrackerBase;
using TargetList = Handle::target_list;

constexpr int kMaxThousandths = 10000;

TwoThread* AsTwoThread(Handle* handle) { return vizov::as_two_thread(handle); }

// Runs `change` on every per-target tracker (under the handle's worker
// guard) while each is a TrackerBasedAligner; the trackers before one of
// another kind keep their change. CV_E_HANDLE when one is not.
template <typename F>
int ChangeAligningTrackers(Handle* handle, F&& change) {
  bool all = true;
  handle->ConfigureTrackers([&](PerTarget* tracker) {
    auto* aligning = dynamic_cast<vizov::TrackerBasedAligner*>(tracker);
    if (!all || aligning == nullptr) {
      all = false;
      return;
    }
    change(*aligning);
  });
  return all ? CV_OK : CV_E_HANDLE;
}

int SetParam(Handle* handle, int option, int value, int* out) {
  int written = value;
  int code = CV_OK;
  if (vizov::is_handle_option(option)) {
    code = vizov::set_handle_option(handle, option, value, &written);
    if (code != CV_OK) return code;
    if (out != nullptr) *out = written;
    return CV_OK;
  }
  switch (option) {
    case CV_TRACKING_COMPACT_SCORE_THRESHOLD: {
      if (value < 0 || value > kMaxThousandths) return CV_E_INVALIDARG;
      const float threshold = static_cast<float>(value) / 1000.0f;
      handle->ConfigureTrackers([&](PerTarget* t) { t->SetScoreThreshold(threshold); });
      break;
    }
    case CV_TRACKING_COMPACT_ALIGN_INTERVAL:
      if (value < 0) return CV_E_INVALIDARG;
      code = ChangeAligningTrackers(handle, [&](vizov::TrackerBasedAligner& t) {
        if (value >= 1) t.SetAlignInterval(value);
      });
      break;
    case CV_TRACKING_COMPACT_ALIGN_ONLY:
      if (value < 0) return CV_E_INVALIDARG;
      code = ChangeAligningTrackers(handle, [&](vizov::TrackerBasedAligner& t) {
        t.AddAlignOnlyId(value);
      });
      break;
    case CV_TRACKING_COMPACT_SKIP:
      if (value < 0) return CV_E_INVALIDARG;
      code = ChangeAligningTrackers(handle,
                                    [&](vizov::TrackerBasedAligner& t) { t.AddSkipId(value); });
      break;
    case CV_TRACKING_COMPACT_DUPLICATE_MODE:
      if (value != 0 && value != 1) return CV_E_INVALIDARG;
      handle->ConfigureTrackers([&](PerTarget* t) { t->SetDuplicateRemovalMode(value); });
      break;
    default:
      return CV_E_INVALIDARG;
  }
  if (code != CV_OK) return code;
  if (out != nullptr) *out = written;
  return CV_OK;
}

int GetParam(Handle* handle, int option, int* out) {
  if (vizov::is_handle_option(option)) return vizov::get_handle_option(handle, option, out);
  switch (option) {
    case CV_TRACKING_COMPACT_SCORE_THRESHOLD:
    case CV_TRACKING_COMPACT_DUPLICATE_MODE: {
      // The calling thread's per-target tracker comes first and is never
      // used by the worker.
      const std::vector<PerTarget*> trackers = handle->GetTrackers();
      if (trackers.empty() || trackers.front() == nullptr) return CV_E_HANDLE;
      PerTarget* first = trackers.front();
      *out = option == CV_TRACKING_COMPACT_DUPLICATE_MODE
                 ? first->GetDuplicateRemovalMode()
                 : dz::saturate_f32_to_i32(std::trunc(first->GetScoreThreshold() * 1000.0f));
      return CV_OK;
    }
    default:  // 11 to 13 are set-only
      return CV_E_INVALIDARG;
  }
}

bool RecordsUsable(const cv_target_t* targets, int count) {
  if (count < 0 || (count > 0 && targets == nullptr)) return false;
  for (int i = 0; i < count; ++i) {
    if (!vizov::landmarks_record_is_complete(targets[i].landmarks)) return false;
  }
  return true;
}

TargetList TargetsFromRecords(const cv_target_t* records, int count) {
  TargetList list;
  list.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    Handle::target_list::value_type t;
    t.detect_result = records[i].detection;
    t.id = records[i].id;  // widened with its sign: -1 stays unassigned
    t.result = vizov::result_from_landmarks_record(records[i].landmarks);
    list.push_back(std::move(t));
  }
  return list;
}

// A new array of the targets' records (null for none) in *out and their
// number in *out_count; on a failure part-way nothing is kept.
void RecordsFromTargets(const TargetList& targets, cv_target_t** out, int* out_count) {
  const size_t n = targets.size();
  std::unique_ptr<cv_target_t[]> records(n > 0 ? new cv_target_t[n]() : nullptr);
  size_t done = 0;
  try {
    for (; done < n; ++done) {
      const auto& t = targets[done];
      cv_target_t& r = records[done];
      r.detection = t.detect_result;
      r.id = static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(t.id)));
      vizov::fill_landmarks_record(t.result, vizov::EmptyTransform::kZeros, &r.landmarks);
    }
  } catch (...) {
    for (size_t i = 0; i < done; ++i) vizov::release_landmarks_record(records[i].landmarks);
    throw;
  }
  *out = records.release();
  *out_count = static_cast<int>(n);
}

int TrackAndConvert(Handle* handle, const cv_image_t* image, cv_orientation orientation,
                    const cv_rect_t* roi, cv_target_t** out, int* out_count) {
  vizov::detect_info info;
  info.orientation = orientation;
  info.detect_size = 0;
  if (roi != nullptr) info.roi = *roi;
  const TargetList& targets = handle->Track(image, &info);
  RecordsFromTargets(targets, out, out_count);
  return handle->GetStatus();
}

bool FrameUsable(const cv_image_t* image) { return image != nullptr && image->data != nullptr; }

}  // namespace

extern "C" {

void cv_common_tracking_compact_destroy(cv_compact_tracker_t* handle) {
  cv_common_guarded("cv_common_tracking_compact_destroy", [&] {
    delete handle;
    return CV_OK;
  });
}

int cv_common_tracking_compact_set_param(cv_compact_tracker_t* handle, int option, int value,
                                         int* out) {
  if (handle == nullptr) return CV_E_HANDLE;
  return cv_common_guarded("cv_common_tracking_compact_set_param",
                           [&] { return SetParam(handle, option, value, out); });
}

int cv_common_tracking_compact_set_param_alt(cv_compact_tracker_t* handle, int option, int value,
                                             int* out) {
  return cv_common_tracking_compact_set_param(handle, option, value, out);
}

int cv_common_tracking_compact_get_param(cv_compact_tracker_t* handle, int option, int* out) {
  if (handle == nullptr) return CV_E_HANDLE;
  if (out == nullptr) return CV_E_INVALIDARG;
  return cv_common_guarded("cv_common_tracking_compact_get_param",
                           [&] { return GetParam(handle, option, out); });
}

void cv_common_tracking_compact_reset(cv_compact_tracker_t* handle, int force_detect) {
  if (handle == nullptr) return;
  cv_common_guarded("cv_common_tracking_compact_reset", [&] {
    handle->Reset();
    if (force_detect != 0) handle->ResetDetection();
    return CV_OK;
  });
}

int cv_common_tracking_compact_remove_targets(cv_compact_tracker_t* handle, int force_detect,
                                              const int* ids, int count) {
  if (handle == nullptr) return CV_E_HANDLE;
  if (count < 0 || (count > 0 && ids == nullptr)) return CV_E_INVALIDARG;
  return cv_common_guarded("cv_common_tracking_compact_remove_targets", [&] {
    std::set<int64_t> set;
    for (int i = 0; i < count; ++i) set.insert(ids[i]);
    handle->RemoveTargets(set);
    if (force_detect != 0) handle->ResetDetection();
    return CV_OK;
  });
}

int cv_common_tracking_compact_set_targets(cv_compact_tracker_t* handle, int force_detect,
                                           const cv_target_t* targets, int count) {
  if (handle == nullptr) return CV_E_HANDLE;
  if (!RecordsUsable(targets, count)) return CV_E_INVALIDARG;
  return cv_common_guarded("cv_common_tracking_compact_set_targets", [&] {
    TargetList list = TargetsFromRecords(targets, count);
    handle->SetTargets(list);
    if (force_detect != 0) handle->ResetDetection();
    return CV_OK;
  });
}

int cv_common_tracking_compact_set_detect_filter(cv_compact_tracker_t* handle,
                                                 cv_tracking_detect_filter_t filter) {
  if (handle == nullptr) return CV_E_HANDLE;
  return cv_common_guarded("cv_common_tracking_compact_set_detect_filter", [&] {
    handle->SetDetectFilter(filter != nullptr ? vizov::DetectFilter<Detection>(filter)
                                              : vizov::DetectFilter<Detection>());
    return CV_OK;
  });
}

int cv_common_tracking_compact_set_image_release_callback(cv_compact_tracker_t* handle,
                                                          cv_tracking_image_release_t release) {
  if (handle == nullptr) return CV_E_HANDLE;
  TwoThread* two = AsTwoThread(handle);
  if (two == nullptr) return CV_E_HANDLE;
  if (release == nullptr) return CV_E_INVALIDARG;
  return cv_common_guarded("cv_common_tracking_compact_set_image_release_callback", [&] {
    two->SetReleaseHook(release);
    return CV_OK;
  });
}

int cv_common_tracking_compact_track(cv_compact_tracker_t* handle, const cv_image_t* image,
                                     cv_orientation orientation, cv_target_t** out,
                                     int* out_count) {
  return cv_common_tracking_compact_track_roi(handle, image, orientation, nullptr, out,
                                              out_count);
}

int cv_common_tracking_compact_track_roi(cv_compact_tracker_t* handle, const cv_image_t* image,
                                         cv_orientation orientation, const cv_rect_t* roi,
                                         cv_target_t** out, int* out_count) {
  if (handle == nullptr) return CV_E_HANDLE;
  if (!FrameUsable(image) || out == nullptr || out_count == nullptr) return CV_E_INVALIDARG;
  return cv_common_guarded("cv_common_tracking_compact_track", [&] {
    return TrackAndConvert(handle, image, orientation, roi, out, out_count);
  });
}

int cv_common_tracking_compact_track_with_targets(cv_compact_tracker_t* handle,
                                                  const cv_image_t* image,
                                                  cv_orientation orientation,
                                                  cv_target_t** targets, cv_target_t** out,
                                                  int* count) {
  if (handle == nullptr) return CV_E_HANDLE;
  if (!FrameUsable(image) || out == nullptr || count == nullptr) return CV_E_INVALIDARG;
  if (targets != nullptr && !RecordsUsable(*targets, *count)) return CV_E_INVALIDARG;
  return cv_common_guarded("cv_common_tracking_compact_track_with_targets", [&] {
    if (targets != nullptr) {
      TargetList list = TargetsFromRecords(*targets, *count);
      handle->SetTargets(list);
    }
    return TrackAndConvert(handle, image, orientation, nullptr, out, count);
  });
}

void cv_common_tracking_compact_release_result(cv_target_t* targets, int count) {
  if (targets == nullptr) return;
  for (int i = 0; i < count; ++i) vizov::release_landmarks_record(targets[i].landmarks);
  delete[] targets;
}

}  // extern "C"
