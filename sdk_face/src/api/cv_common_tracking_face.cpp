// Creation and options of the face tracking handles.
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "AlignerOcclusion.h"
#include "TwoCombinedAlignment.h"
#include "cv_common_tracking_template.h"
#include "face_tracker_factories.h"
#include "imgproc/cv_common_guard.h"
#include "model_package.h"
#include "tracking_handle_options.h"
#include "vizov/compact_track/tracker_builder.h"

namespace {

using vizov::landmarks_result;
using vizov::template_facial_result;
using vizov::track_state;
using Detection = cv_detection_result_t;

ModelPackage* PackageOf(cv_common_model_t handle) { return static_cast<ModelPackage*>(handle); }

// Builds a handle from the factory `make` returns; the factory lives for the
// call only.
template <typename Handle, typename MakeFactory>
int Build(const char* what, cv_tracking_detector_t* detector, int flags, Handle** out,
          MakeFactory make) {
  return cv_common_guarded(what, [&] {
    auto factory = make();
    auto handle = vizov::create_tracker_from_factory(factory, detector, static_cast<unsigned>(flags));
    *out = handle.release();
    return CV_OK;
  });
}

// Packages a from-file entry loaded; every one is released with the entry.
class LoadedPackages {
 public:
  ~LoadedPackages() {
    for (cv_common_model_t p : packages_) cv_common_model_destroy(p);
  }
  // 0, or the code of the first load that fails (later paths are not tried).
  int Load(std::initializer_list<const char*> paths) {
    for (const char* path : paths) {
      cv_common_model_t p = nullptr;
      const int code = cv_common_model_load(path, &p);
      if (code != CV_OK) return code;
      packages_.push_back(p);
    }
    return CV_OK;
  }
  cv_common_model_t operator[](size_t i) const { return packages_[i]; }

 private:
  std::vector<cv_common_model_t> packages_;
};

// ---- per-tracker options ----

constexpr int kMaxThousandths = 10000;

vizov::AlignerOcclusion* OcclusionOf(vizov::AlignerBase* aligner) {
  return dynamic_cast<vizov::AlignerOcclusion*>(aligner);
}

vizov::AlignerOcclusion* OcclusionOf(vizov::TrackerBase<Detection, landmarks_result>* t) {
  auto* aligning = dynamic_cast<vizov::TrackerBasedAligner*>(t);
  return aligning != nullptr ? OcclusionOf(aligning->GetAligner()) : nullptr;
}

vizov::AlignerOcclusion* OcclusionOf(vizov::TrackerBase<Detection, template_facial_result>* t) {
  auto* facial = dynamic_cast<vizov::TrackerTemplateFacial*>(t);
  return facial != nullptr ? OcclusionOf(facial->GetAligner()) : nullptr;
}

vizov::AlignerOcclusion* OcclusionOf(vizov::TrackerBase<Detection, track_state>*) { return nullptr; }

vizov::TwoCombinedAlignment* CombinedOf(vizov::TrackerBase<Detection, landmarks_result>* t) {
  auto* aligning = dynamic_cast<vizov::TrackerBasedAligner*>(t);
  return aligning != nullptr ? dynamic_cast<vizov::TwoCombinedAlignment*>(aligning->GetAligner())
                             : nullptr;
}

bool IsOcclusionOption(int option) {
  return option == CV_TRACKING_FACE_STABILISATION || option == CV_TRACKING_FACE_PARTIAL_RUN ||
         option == CV_TRACKING_FACE_LAYER_LIST_RUN;
}

bool OcclusionValueInRange(int option, int value) {
  switch (option) {
    case CV_TRACKING_FACE_STABILISATION: return value >= 1 && value <= 999;
    case CV_TRACKING_FACE_LAYER_LIST_RUN: return value == 0 || value == 1;
    default: return true;  // partial run: anything, stored as 0 unless 0 or 1
  }
}

// Applies an occlusion option; the value stored.
int ApplyOcclusion(vizov::AlignerOcclusion& a, int option, int value) {
  switch (option) {
    case CV_TRACKING_FACE_STABILISATION:
      a.set_stabilisation_threshold(static_cast<float>(value) / 1000.f);
      return value;
    case CV_TRACKING_FACE_PARTIAL_RUN: {
      const int mode = (value == 0 || value == 1) ? value : 0;
      a.set_partial_run_mode(mode);
      return mode;
    }
    default:
      a.set_layer_list_run(value == 1);
      return value;
  }
}

int ReadOcclusion(vizov::AlignerOcclusion& a, int option) {
  switch (option) {
    case CV_TRACKING_FACE_STABILISATION:
      return static_cast<int>(a.stabilisation_threshold() * 1000.f);
    case CV_TRACKING_FACE_PARTIAL_RUN:
      return a.partial_run_mode();
    default:
      return a.layer_list_run() ? 1 : 0;
  }
}

// Walks the handle's per-target trackers under its worker guard: `change`
// returns a code and the walk stops at the first failure (earlier trackers
// keep their change).
template <typename R, typename F>
int WalkTrackers(vizov::TrackerAbstract<Detection, R>* handle, F&& change) {
  int code = CV_OK;
  handle->ConfigureTrackers([&](vizov::TrackerBase<Detection, R>* t) {
    if (code == CV_OK) code = change(t);
  });
  return code;
}

// Option 8, 9 or 16 on every per-target tracker over an occlusion aligner.
template <typename R>
int SetOcclusionOption(vizov::TrackerAbstract<Detection, R>* handle, int option, int value,
                       int* written) {
  *written = value;
  return WalkTrackers(handle, [&](vizov::TrackerBase<Detection, R>* t) {
    vizov::AlignerOcclusion* a = OcclusionOf(t);
    if (a == nullptr) return CV_E_HANDLE;
    if (!OcclusionValueInRange(option, value)) return CV_E_INVALIDARG;
    *written = ApplyOcclusion(*a, option, value);
    return CV_OK;
  });
}

template <typename R>
int SetRotationOption(vizov::TrackerAbstract<Detection, R>* handle, int value, bool binary) {
  return WalkTrackers(handle, [&](vizov::TrackerBase<Detection, R>* t) {
    auto* templ = dynamic_cast<vizov::TrackerTemplateBase<R>*>(t);
    if (templ == nullptr) return CV_E_HANDLE;
    if (binary && value != 0 && value != 1) return CV_E_INVALIDARG;
    templ->EnableRotationEstimate(value == 0);
    return CV_OK;
  });
}

// Reads a per-tracker option from the last per-target tracker; with none,
// 0 and *out unchanged.
template <typename R, typename F>
int ReadLastTracker(vizov::TrackerAbstract<Detection, R>* handle, int* out, F&& read) {
  int code = CV_OK;
  bool any = false;
  int value = 0;
  handle->ConfigureTrackers([&](vizov::TrackerBase<Detection, R>* t) {
    if (code != CV_OK) return;
    any = true;
    code = read(t, &value);
  });
  if (code == CV_OK && any) *out = value;
  return code;
}

// The template handles' setters: handle options, then the listed
// per-tracker options.
template <typename R>
int SetTemplateParam(vizov::TrackerAbstract<Detection, R>* handle, int option, int value, int* out,
                     bool facial) {
  int written = value;
  int code = CV_OK;
  if (vizov::is_handle_option(option)) {
    code = vizov::set_handle_option(handle, option, value, &written);
  } else if (option == CV_TRACKING_FACE_NO_ROTATION) {
    code = SetRotationOption(handle, value, facial);
  } else if (facial && IsOcclusionOption(option)) {
    code = SetOcclusionOption(handle, option, value, &written);
  } else {
    return CV_E_INVALIDARG;
  }
  if (code == CV_OK && out != nullptr) *out = written;
  return code;
}

template <typename R>
int GetTemplateParam(vizov::TrackerAbstract<Detection, R>* handle, int option, int* out,
                     bool facial) {
  if (vizov::is_handle_option(option)) return vizov::get_handle_option(handle, option, out);
  if (option == CV_TRACKING_FACE_NO_ROTATION) {
    return ReadLastTracker(handle, out, [](vizov::TrackerBase<Detection, R>* t, int* v) {
      auto* templ = dynamic_cast<vizov::TrackerTemplateBase<R>*>(t);
      if (templ == nullptr) return CV_E_HANDLE;
      *v = templ->IsRotationEstimateEnabled() ? 0 : 1;
      return CV_OK;
    });
  }
  if (facial && IsOcclusionOption(option)) {
    return ReadLastTracker(handle, out, [&](vizov::TrackerBase<Detection, R>* t, int* v) {
      vizov::AlignerOcclusion* a = OcclusionOf(t);
      if (a == nullptr) return CV_E_HANDLE;
      *v = ReadOcclusion(*a, option);
      return CV_OK;
    });
  }
  return CV_E_INVALIDARG;
}

// The landmark handles' aligner setters: with no per-target trackers any
// option succeeds without effect; another option or a value out of range is
// -1 when the first tracker is of the kind, -2 when it is not.
template <typename IsKind, typename Apply>
int SetLandmarkAlignerParam(cv_compact_tracker_t* handle, int option, int value, int* out,
                            bool option_known, bool in_range, IsKind is_kind, Apply apply) {
  const std::vector<vizov::TrackerBase<Detection, landmarks_result>*> trackers =
      handle->GetTrackers();
  if (trackers.empty()) {
    if (out != nullptr) *out = value;
    return CV_OK;
  }
  if (!option_known || !in_range) return is_kind(trackers.front()) ? CV_E_INVALIDARG : CV_E_HANDLE;
  int written = value;
  const int code = WalkTrackers(handle, [&](vizov::TrackerBase<Detection, landmarks_result>* t) {
    if (!is_kind(t)) return CV_E_HANDLE;
    written = apply(t);
    return CV_OK;
  });
  if (code == CV_OK && out != nullptr) *out = written;
  (void)option;
  return code;
}

int SetCombinedParam(const char* what, cv_compact_tracker_t* handle, int option, int value,
                     int* out) {
  if (handle == nullptr) return CV_E_HANDLE;
  return cv_common_guarded(what, [&] {
    return SetLandmarkAlignerParam(
        handle, option, value, out, option == CV_TRACKING_FACE_COMBINED_SCORE,
        value >= 0 && value <= kMaxThousandths,
        [](vizov::TrackerBase<Detection, landmarks_result>* t) { return CombinedOf(t) != nullptr; },
        [&](vizov::TrackerBase<Detection, landmarks_result>* t) {
          CombinedOf(t)->SetScoreThreshold(static_cast<float>(value) / 1000.f);
          return value;
        });
  });
}

}  // namespace

extern "C" {

// ---- landmark handles ----

int cv_common_tracking_deep_create_direct(cv_common_model_t package,
                                          cv_tracking_detector_t* detector, int flags,
                                          cv_compact_tracker_t** out) {
  if (package == nullptr || detector == nullptr || out == nullptr) return CV_E_INVALIDARG;
  return Build("cv_common_tracking_deep_create_direct", detector, flags, out,
               [&] { return vizov::TrackerDeepFactory(PackageOf(package)); });
}

int cv_common_tracking_deep_create(cv_common_model_t package, cv_tracking_detector_t* detector,
                                   int flags, cv_compact_tracker_t** out) {
  return cv_common_tracking_deep_create_direct(package, detector, flags, out);
}

int cv_common_tracking_deep_create_from_file(const char* path, cv_tracking_detector_t* detector,
                                             int flags, cv_compact_tracker_t** out) {
  LoadedPackages loaded;
  const int code = loaded.Load({path});
  if (code != CV_OK) return code;
  return cv_common_tracking_deep_create(loaded[0], detector, flags, out);
}

int cv_common_tracking_occlusion_create_direct(cv_common_model_t package,
                                               cv_tracking_detector_t* detector, int flags,
                                               cv_compact_tracker_t** out) {
  if (package == nullptr || detector == nullptr || out == nullptr) return CV_E_INVALIDARG;
  return Build("cv_common_tracking_occlusion_create", detector, flags, out,
               [&] { return vizov::TrackerOcclusionFactory(PackageOf(package), 0); });
}

int cv_common_tracking_occlusion_create(cv_common_model_t package,
                                        cv_tracking_detector_t* detector, int flags,
                                        cv_compact_tracker_t** out) {
  return cv_common_tracking_occlusion_create_direct(package, detector, flags, out);
}

int cv_common_tracking_occlusion_create_from_file(const char* path,
                                                  cv_tracking_detector_t* detector, int flags,
                                                  cv_compact_tracker_t** out) {
  LoadedPackages loaded;
  const int code = loaded.Load({path});
  if (code != CV_OK) return code;
  return cv_common_tracking_occlusion_create(loaded[0], detector, flags, out);
}

int cv_common_tracking_combined_occlusion_create_direct(cv_common_model_t first,
                                                        cv_common_model_t second,
                                                        cv_tracking_detector_t* detector,
                                                        int flags, cv_compact_tracker_t** out) {
  if (first == nullptr || second == nullptr || detector == nullptr || out == nullptr)
    return CV_E_INVALIDARG;
  return Build("cv_common_tracking_combined_occlusion_create", detector, flags, out, [&] {
    return vizov::TrackerCombinedFactory_Occlusion_Occlusion(PackageOf(first), PackageOf(second));
  });
}

int cv_common_tracking_combined_occlusion_create(cv_common_model_t first, cv_common_model_t second,
                                                 cv_tracking_detector_t* detector, int flags,
                                                 cv_compact_tracker_t** out) {
  return cv_common_tracking_combined_occlusion_create_direct(first, second, detector, flags, out);
}

int cv_common_tracking_combined_deep_create_direct(cv_common_model_t first,
                                                   cv_common_model_t second,
                                                   cv_tracking_detector_t* detector, int flags,
                                                   cv_compact_tracker_t** out) {
  if (first == nullptr || second == nullptr || detector == nullptr || out == nullptr)
    return CV_E_INVALIDARG;
  return Build("cv_common_tracking_combined_deep_create", detector, flags, out, [&] {
    return vizov::TrackerCombinedFactory_Deep_Deep(PackageOf(first), PackageOf(second));
  });
}

int cv_common_tracking_combined_deep_create(cv_common_model_t first, cv_common_model_t second,
                                            cv_tracking_detector_t* detector, int flags,
                                            cv_compact_tracker_t** out) {
  return cv_common_tracking_combined_deep_create_direct(first, second, detector, flags, out);
}

int cv_common_tracking_august_create_direct(cv_common_model_t package,
                                            cv_tracking_detector_t* detector, int flags,
                                            cv_compact_tracker_t** out) {
  if (package == nullptr || detector == nullptr || out == nullptr) return CV_E_INVALIDARG;
  return Build("cv_common_tracking_august_create", detector, flags, out,
               [&] { return vizov::TrackerAugustFactory(PackageOf(package)); });
}

int cv_common_tracking_august_create(cv_common_model_t package, cv_tracking_detector_t* detector,
                                     int flags, cv_compact_tracker_t** out) {
  return cv_common_tracking_august_create_direct(package, detector, flags, out);
}

int cv_common_tracking_occlusion_set_param(cv_compact_tracker_t* handle, int option, int value,
                                           int* out) {
  if (handle == nullptr) return CV_E_HANDLE;
  return cv_common_guarded("cv_common_tracking_occlusion_set_param", [&] {
    return SetLandmarkAlignerParam(
        handle, option, value, out, IsOcclusionOption(option),
        OcclusionValueInRange(option, value),
        [](vizov::TrackerBase<Detection, landmarks_result>* t) { return OcclusionOf(t) != nullptr; },
        [&](vizov::TrackerBase<Detection, landmarks_result>* t) {
          return ApplyOcclusion(*OcclusionOf(t), option, value);
        });
  });
}

int cv_common_tracking_combined_deep_set_param(cv_compact_tracker_t* handle, int option,
                                               int value, int* out) {
  return SetCombinedParam("cv_common_tracking_combined_deep_set_param", handle, option, value, out);
}

int cv_common_tracking_combined_occlusion_set_param(cv_compact_tracker_t* handle, int option,
                                                    int value, int* out) {
  return SetCombinedParam("cv_common_tracking_combined_occlusion_set_param", handle, option, value,
                          out);
}

// ---- facial template handles ----

int cv_common_tracking_template_facial_create_direct(cv_common_model_t align,
                                                     cv_common_model_t templ,
                                                     cv_tracking_detector_t* detector, int flags,
                                                     cv_template_tracker_t** out) {
  if (align == nullptr || templ == nullptr || detector == nullptr || out == nullptr)
    return CV_E_INVALIDARG;
  return Build("cv_common_tracking_template_facial_create", detector, flags, out, [&] {
    return vizov::TrackerTemplateFacialFactory(PackageOf(align), PackageOf(templ), 0);
  });
}

int cv_common_tracking_template_facial_create(cv_common_model_t align, cv_common_model_t templ,
                                              cv_tracking_detector_t* detector, int flags,
                                              cv_template_tracker_t** out) {
  return cv_common_tracking_template_facial_create_direct(align, templ, detector, flags, out);
}

int cv_common_tracking_template_facial_create_from_file(const char* align_path,
                                                        const char* template_path,
                                                        cv_tracking_detector_t* detector,
                                                        int flags, cv_template_tracker_t** out) {
  LoadedPackages loaded;
  const int code = loaded.Load({align_path, template_path});
  if (code != CV_OK) return code;
  return cv_common_tracking_template_facial_create(loaded[0], loaded[1], detector, flags, out);
}

void cv_common_tracking_template_destroy(cv_template_tracker_t* handle) {
  cv_common_guarded("cv_common_tracking_template_destroy", [&] {
    delete handle;
    return CV_OK;
  });
}

int cv_common_tracking_template_set_param(cv_template_tracker_t* handle, int option, int value,
                                          int* out) {
  if (handle == nullptr) return CV_E_HANDLE;
  return cv_common_guarded("cv_common_tracking_template_set_param",
                           [&] { return SetTemplateParam(handle, option, value, out, true); });
}

int cv_common_tracking_template_get_param(cv_template_tracker_t* handle, int option, int* out) {
  if (handle == nullptr) return CV_E_HANDLE;
  if (out == nullptr) return CV_E_INVALIDARG;
  return cv_common_guarded("cv_common_tracking_template_get_param",
                           [&] { return GetTemplateParam(handle, option, out, true); });
}

// ---- universal template handles ----

int cv_common_tracking_template_universal_create_direct(cv_common_model_t pose,
                                                        cv_common_model_t refine,
                                                        cv_common_model_t templ,
                                                        cv_tracking_detector_t* detector,
                                                        int flags,
                                                        cv_template_universal_tracker_t** out) {
  if (pose == nullptr || refine == nullptr || templ == nullptr || detector == nullptr ||
      out == nullptr)
    return CV_E_INVALIDARG;
  return Build("cv_common_tracking_template_universal_create", detector, flags, out, [&] {
    return vizov::TrackerTemplateUniversalFactory(PackageOf(pose), PackageOf(refine),
                                                  PackageOf(templ));
  });
}

int cv_common_tracking_template_universal_create(cv_common_model_t pose, cv_common_model_t refine,
                                                 cv_common_model_t templ,
                                                 cv_tracking_detector_t* detector, int flags,
                                                 cv_template_universal_tracker_t** out) {
  return cv_common_tracking_template_universal_create_direct(pose, refine, templ, detector, flags,
                                                             out);
}

int cv_common_tracking_template_universal_create_from_file(const char* pose_path,
                                                           const char* refine_path,
                                                           const char* template_path,
                                                           cv_tracking_detector_t* detector,
                                                           int flags,
                                                           cv_template_universal_tracker_t** out) {
  LoadedPackages loaded;
  const int code = loaded.Load({pose_path, refine_path, template_path});
  if (code != CV_OK) return code;
  return cv_common_tracking_template_universal_create(loaded[0], loaded[1], loaded[2], detector,
                                                      flags, out);
}

void cv_common_tracking_template_universal_destroy(cv_template_universal_tracker_t* handle) {
  cv_common_guarded("cv_common_tracking_template_universal_destroy", [&] {
    delete handle;
    return CV_OK;
  });
}

int cv_common_tracking_template_universal_set_param(cv_template_universal_tracker_t* handle,
                                                    int option, int value, int* out) {
  if (handle == nullptr) return CV_E_HANDLE;
  return cv_common_guarded("cv_common_tracking_template_universal_set_param",
                           [&] { return SetTemplateParam(handle, option, value, out, false); });
}

int cv_common_tracking_template_universal_get_param(cv_template_universal_tracker_t* handle,
                                                    int option, int* out) {
  if (handle == nullptr) return CV_E_HANDLE;
  if (out == nullptr) return CV_E_INVALIDARG;
  return cv_common_guarded("cv_common_tracking_template_universal_get_param",
                           [&] { return GetTemplateParam(handle, option, out, false); });
}

}  // extern "C"
