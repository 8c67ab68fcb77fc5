#include "wrist/cv_common_wrist.h"

#include <memory>
#include <utility>

#include "imgproc/cv_common_guard.h"
#include "model_package.h"
#include "vizov/compact_track/tracker_builder.h"
#include "wrist/AlignerWrist.h"
#include "wrist/WristTrackerAligner.h"
#include "wrist/pose/WristPoseFittingIPPE.h"
#include "wrist/pose/WristPoseFittingIPPEDelay.h"

namespace {

using vizov::WristTrackerAligner;
using PerTarget = vizov::WristTrackerBase;

ModelPackage* AsPackage(cv_common_model_t handle) { return static_cast<ModelPackage*>(handle); }

// Loads the package of a from-file entry, runs `create` on it and releases
// it in every case.
template <typename F>
int WithPackageFile(const char* path, F&& create) {
  cv_common_model_t package = nullptr;
  const int code = cv_common_model_load(path, &package);
  if (code != CV_OK) return code;
  const int result = package != nullptr ? create(package) : CV_E_INVALIDARG;
  cv_common_model_destroy(package);
  return result;
}

int CreateTracker(const char* what, cv_common_model_t package, cv_wrist_detector_t* detector,
                  unsigned flags, const cv_rect_t* roi, cv_compact_tracker_t** out) {
  if (package == nullptr || detector == nullptr || out == nullptr) return CV_E_INVALIDARG;
  return cv_common_guarded(what, [&] {
    vizov::TrackerWristFactory factory(AsPackage(package), roi);
    *out = vizov::create_tracker_from_factory(factory, detector, flags).release();
    return CV_OK;
  });
}

// Runs `change` on every per-target tracker of the handle under the
// handle's worker guard, in order, while each is a wrist tracker; a missing
// one or one of another kind stops the walk with CV_E_HANDLE.
template <typename F>
int ChangeWristTrackers(const char* what, cv_compact_tracker_t* handle, F&& change) {
  if (handle == nullptr) return CV_E_HANDLE;
  return cv_common_guarded(what, [&] {
    bool stopped = false;
    handle->ConfigureTrackers([&](PerTarget* tracker) {
      auto* wrist = dynamic_cast<WristTrackerAligner*>(tracker);
      if (stopped || wrist == nullptr) {
        stopped = true;
        return;
      }
      change(*wrist);
    });
    return stopped ? CV_E_HANDLE : CV_OK;
  });
}

// Copies a pose configuration from the aligner of the handle's first
// per-target tracker (under the worker guard); false when that tracker is
// missing or not a wrist tracker.
template <typename Record>
bool CopyPoseRecord(cv_compact_tracker_t* handle,
                    const Record& (vizov::AlignerWrist::*get)() const, Record* out) {
  bool first = true, found = false;
  handle->ConfigureTrackers([&](PerTarget* tracker) {
    if (!first) return;
    first = false;
    auto* wrist = dynamic_cast<WristTrackerAligner*>(tracker);
    if (wrist == nullptr) return;
    *out = (wrist->GetAligner()->*get)();
    found = true;
  });
  return found;
}

bool ScaleUsable(float scale) { return scale > 0.0f && scale <= 1.0f; }

// wrist_label 0 is the model's side 1.
int SideOf(int wrist_label) { return wrist_label == 0 ? 1 : 0; }

}  // namespace

extern "C" {

int cv_common_wrist_aligner_create(cv_common_model_t package, vizov::AlignerWrist** out) {
  if (package == nullptr || out == nullptr) return CV_E_INVALIDARG;
  return cv_common_guarded("cv_common_wrist_aligner_create", [&] {
    *out = new vizov::AlignerWrist(AsPackage(package), nullptr);
    return CV_OK;
  });
}

int cv_common_wrist_aligner_create_from_file(const char* path, vizov::AlignerWrist** out) {
  return WithPackageFile(path, [&](cv_common_model_t package) {
    return cv_common_wrist_aligner_create(package, out);
  });
}

void cv_common_wrist_aligner_release_net(vizov::AlignerWrist* aligner) {
  if (aligner == nullptr) return;
  cv_common_guarded("cv_common_wrist_aligner_release_net", [&] {
    aligner->ReleaseNet();
    return CV_OK;
  });
}

int cv_common_wrist_tracker_create(cv_common_model_t package, cv_wrist_detector_t* detector,
                                   unsigned flags, cv_compact_tracker_t** out) {
  return CreateTracker("cv_common_wrist_tracker_create", package, detector, flags, nullptr, out);
}

int cv_common_wrist_tracker_create_with_roi(cv_common_model_t package,
                                            cv_wrist_detector_t* detector, unsigned flags,
                                            const cv_rect_t* roi, cv_compact_tracker_t** out) {
  return CreateTracker("cv_common_wrist_tracker_create_with_roi", package, detector, flags, roi,
                       out);
}

int cv_common_wrist_tracker_create_with_roi_rect(cv_common_model_t package,
                                                 cv_wrist_detector_t* detector, unsigned flags,
                                                 cv_rect_t roi, cv_compact_tracker_t** out) {
  return CreateTracker("cv_common_wrist_tracker_create_with_roi_rect", package, detector, flags,
                       &roi, out);
}

int cv_common_wrist_tracker_create_from_file(const char* path, cv_wrist_detector_t* detector,
                                             unsigned flags, cv_compact_tracker_t** out) {
  return WithPackageFile(path, [&](cv_common_model_t package) {
    return cv_common_wrist_tracker_create(package, detector, flags, out);
  });
}

int cv_common_wrist_tracker_set_roi(cv_compact_tracker_t* handle, cv_rect_t roi) {
  return ChangeWristTrackers("cv_common_wrist_tracker_set_roi", handle,
                             [&](WristTrackerAligner& t) { t.SetRoi(roi); });
}

int cv_common_wrist_tracker_disable_roi(cv_compact_tracker_t* handle) {
  return ChangeWristTrackers("cv_common_wrist_tracker_disable_roi", handle,
                             [](WristTrackerAligner& t) { t.DisableRoi(); });
}

int cv_common_wrist_pose_fitting_create(vizov::WristPoseFittingIPPE** out,
                                        cv_compact_tracker_t* handle,
                                        const cv_wrist_pose_fitting_config_t* config) {
  if (out == nullptr || config == nullptr) return CV_E_INVALIDARG;
  if (handle == nullptr) return CV_E_HANDLE;
  return cv_common_guarded("cv_common_wrist_pose_fitting_create", [&] {
    vizov::WristPoseParam param;
    if (!CopyPoseRecord(handle, &vizov::AlignerWrist::pose_param, &param)) return CV_E_HANDLE;
    *out = new vizov::WristPoseFittingIPPE(config->image_width, config->image_height, param,
                                           config->fov_y, config->axis_offset);
    return CV_OK;
  });
}

int cv_common_wrist_pose_fitting_delay_create(vizov::WristPoseFittingIPPEDelay** out,
                                              cv_compact_tracker_t* handle,
                                              const cv_wrist_pose_fitting_config_t* config,
                                              int half_window) {
  if (out == nullptr || config == nullptr) return CV_E_INVALIDARG;
  if (handle == nullptr) return CV_E_HANDLE;
  return cv_common_guarded("cv_common_wrist_pose_fitting_delay_create", [&] {
    vizov::WristPoseDelayParam param;
    if (!CopyPoseRecord(handle, &vizov::AlignerWrist::pose_delay_param, &param))
      return CV_E_HANDLE;
    *out = new vizov::WristPoseFittingIPPEDelay(config->image_width, config->image_height,
                                                half_window, param, config->fov_y,
                                                config->axis_offset);
    return CV_OK;
  });
}

void cv_common_wrist_pose_fitting_destroy(vizov::WristPoseFittingIPPE* fitter) {
  cv_common_guarded("cv_common_wrist_pose_fitting_destroy", [&] {
    delete fitter;
    return CV_OK;
  });
}

void cv_common_wrist_pose_fitting_delay_destroy(vizov::WristPoseFittingIPPEDelay* fitter) {
  cv_common_guarded("cv_common_wrist_pose_fitting_delay_destroy", [&] {
    delete fitter;
    return CV_OK;
  });
}

int cv_common_wrist_pose_fitting_estimate(vizov::WristPoseFittingIPPE* fitter, const float* points,
                                          int wrist_label, float* rotation, float* translation,
                                          float scale) {
  if (fitter == nullptr) return CV_E_HANDLE;
  if (points == nullptr || rotation == nullptr || translation == nullptr || !ScaleUsable(scale))
    return CV_E_INVALIDARG;
  return cv_common_guarded("cv_common_wrist_pose_fitting_estimate", [&] {
    fitter->Estimate(points, SideOf(wrist_label), rotation, translation, scale);
    return CV_OK;
  });
}

int cv_common_wrist_pose_fitting_estimate_unscaled(vizov::WristPoseFittingIPPE* fitter,
                                                   const float* points, int wrist_label,
                                                   float* rotation, float* translation) {
  return cv_common_wrist_pose_fitting_estimate(fitter, points, wrist_label, rotation, translation,
                                               1.0f);
}

int cv_common_wrist_pose_fitting_delay_estimate(vizov::WristPoseFittingIPPEDelay* fitter,
                                                const float* points, int wrist_label,
                                                float* rotation, float* translation,
                                                unsigned char* ready, float scale) {
  if (fitter == nullptr) return CV_E_HANDLE;
  if (points == nullptr || rotation == nullptr || translation == nullptr || ready == nullptr ||
      !ScaleUsable(scale))
    return CV_E_INVALIDARG;
  return cv_common_guarded("cv_common_wrist_pose_fitting_delay_estimate", [&] {
    fitter->Estimate(points, SideOf(wrist_label), rotation, translation, ready, scale);
    return CV_OK;
  });
}

}  // extern "C"
