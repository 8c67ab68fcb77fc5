/*
 * Tracks faces on top of GXTrackerBase, calling the face library through the table in face_.
 * loadLocked builds a detector, one landmark back end and a head pose handle from a model package;
 * the back end is either the compact handle tracking or the template handle template_. The backend
 * methods go to the template entries while template_ is set and to the base class otherwise.
 * Template results are converted to the base's target type, and templateArrays_ pairs each
 * converted array with its original so that both can be found and released. Methods named Locked
 * run with the mutex held, which addModel, reset and the setters take themselves.
 */
#include "track106/GXTracker106.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AlignmentDeep.h"
#include "DetectionHunter.h"
#include "dz/saturate.h"
#include "utils/log.h"
#include "utils/model_part_log.h"

namespace dovoradad {

namespace {

constexpr uint64_t kBitExtra = 1ull << 24;

bool NameHas(const char* name, const char* part) { return std::strstr(name, part) != nullptr; }

}  // namespace

// The call table is taken once here, so a table installed later does not affect this tracker. The
// base constructor must already have set imageMode, which decides the pose hold and the detection
// interval.
GXTracker106::GXTracker106(uint32_t config, bool advanced)
    : GXTrackerBase(config), face_(&gx_face_calls()), advanced_(advanced), holdPose_(!imageMode) {
  name = "face";
  imageKind = 0;
  targetLimit = 32;
  if (!imageMode) detectInterval = 9;
  thresholds_.fill(0.5f);
  faces_.reserve(10);
  extraPoints_.reserve(10);
}

GXTracker106::~GXTracker106() {
  std::lock_guard<std::mutex> lock(mutex);
  releaseTrackResults();
  templateFilters_.clear();
  // Not destroyHandles, which would lock the mutex already held here.
  destroyLocked();
}

int GXTracker106::addModel(cv_common_model_t package) {
  if (package == nullptr) return -1;
  std::lock_guard<std::mutex> lock(mutex);
  // The old model goes before the new one is opened, so a failed load leaves the tracker without a
  // model.
  if (created) destroyLocked();
  return loadLocked(package);
}

int GXTracker106::loadLocked(cv_common_model_t package) {
  static const char* const kEntries[3] = {"face_detect.model", "face_align.model",
                                          "face_pose.model"};
  cv_common_model_t parts[3] = {nullptr, nullptr, nullptr};
  // All three required parts are opened before any handle is created, so a missing one returns -8
  // with nothing to undo. The handles from get_sub_package are not destroyed here, unlike the one
  // createLandmarkTracker opens with open_sub_package.
  for (int i = 0; i < 3; ++i) {
    const int opened = face_->get_sub_package(package, kEntries[i], &parts[i]);
    if (opened != 0 || parts[i] == nullptr) {
      LogMissingModelPart(package, face_->get_name, kEntries[i], opened);
      return -8;
    }
  }
  cv_common_model_t post = nullptr;
  if (face_->get_sub_package(package, "face_align_post.model", &post) == 0 && post != nullptr) {
    // A post aligner left by an earlier failed load is replaced, not leaked.
    face_->destroy_aligner(postAligner_);
    postAligner_ = nullptr;
    // The post aligner is optional: if it cannot be made the pointer is null and the load goes on.
    if (face_->aligner_create(post, &postAligner_) != 0) postAligner_ = nullptr;
  }
  cv_detector_hunter_t* hunter = nullptr;
  int rc = face_->detector_create(parts[0], &hunter);
  if (rc != 0 || hunter == nullptr) {
    DZ_LOGE("failed cv_common_detection_hunter_create %d", rc);
    // A zero code with a null handle becomes -8, so the caller does not take it for success.
    return rc != 0 ? rc : -8;
  }
  // A video's detection frames share the larger scales' work, a strip each;
  // a still picture is searched whole.
  hunter->SetSpreadScales(!imageMode);
  // Stored before the landmark tracker is made, because createLandmarkTracker passes this member
  // to the create calls.
  detector = hunter;
  fillExtra_ = advanced_;
  fillContour_ = true;
  fillCentre_ = true;

  // Undoes a partial load and hands back the code. The landmark handles go before the detector,
  // which they were created with.
  auto fail = [this](int code) {
    calls().destroy(tracking);
    tracking = nullptr;
    face_->template_destroy(template_);
    template_ = nullptr;
    templatePose_ = false;
    calls().destroy_detector(detector);
    detector = nullptr;
    face_->pose_destroy(pose_);
    pose_ = nullptr;
    return code;
  };

  rc = createLandmarkTracker(parts[0], parts[1], package);
  if (rc != 0 || (tracking == nullptr && template_ == nullptr)) {
    DZ_LOGE("failed to create face track: %d\n", rc);
    return fail(rc != 0 ? rc : -8);
  }
  // Zero-filled and ended by force, so the strstr search stays inside the buffer even if the name
  // fills it.
  char pose_name[256] = {};
  face_->get_name(parts[2], pose_name);
  pose_name[255] = '\0';
  rc = NameHas(pose_name, "106") ? face_->pose_106_create(parts[2], &pose_)
                                 : face_->head_pose_create(parts[2], &pose_);
  if (rc != 0) {
    pose_ = nullptr;
    DZ_LOGE("create head pose handle failed: %d\n", rc);
    return fail(rc);
  }
  rc = applyOptions();
  if (rc != 0) return fail(rc);
  // Set last, so reset does nothing on a tracker whose load did not finish.
  created = true;
  return 0;
}

int GXTracker106::createLandmarkTracker(cv_common_model_t detect, cv_common_model_t align,
                                        cv_common_model_t package) {
  char detect_name[256] = {}, align_name[256] = {};
  face_->get_name(detect, detect_name);
  face_->get_name(align, align_name);
  detect_name[255] = align_name[255] = '\0';
  const int flags = static_cast<int>(trackingFlags);
  // strstr is case-sensitive, hence both spellings.
  const bool occlusion = NameHas(align_name, "occlusion") || NameHas(align_name, "Occlusion");
  roiModel_ = false;
  // The names decide in a fixed order: 360 in the detector's name, then occlusion or ROI in the
  // aligner's, then August, then the deep tracker. An aligner named with both ROI and August
  // therefore never reaches the August branch.
  if (NameHas(detect_name, "360")) {
    cv_common_model_t second = nullptr;
    int rc = face_->open_sub_package(package, "face_align.model", &second);
    if (rc != 0) return rc;
    rc = occlusion ? face_->combined_occlusion_create(second, align, detector, flags, &tracking)
                   : face_->combined_deep_create(second, align, detector, flags, &tracking);
    // This second handle on the aligner entry is owned here and is destroyed whether or not the
    // create call succeeded.
    face_->destroy_package(second);
    return rc;
  }
  roiModel_ = NameHas(align_name, "ROI");
  if (occlusion || roiModel_) {
    // Only a template entry named for pose tracking selects the template
    // tracker; without the entry the landmark package's name is not read.
    cv_common_model_t templ = nullptr;
    bool track_pose = false;
    if (face_->get_sub_package(package, "face_template.model", &templ) == 0 && templ != nullptr) {
      char templ_name[256] = {};
      face_->get_name(templ, templ_name);
      templ_name[255] = '\0';
      track_pose = NameHas(templ_name, "TrackPose");
    }
    // The template path leaves tracking null, and loadLocked accepts either handle.
    if (track_pose) {
      templatePose_ = true;
      return face_->template_create(align, templ, detector, flags, &template_);
    }
    const int rc = face_->occlusion_create(align, detector, flags, &tracking);
    if (rc == 0 && tracking != nullptr && roiModel_ && roiSwitch_) {
      face_->occlusion_set_param(tracking, CV_TRACKING_FACE_PARTIAL_RUN, 1, nullptr);
      roiSwitch_ = false;
    }
    return rc;
  }
  if (NameHas(align_name, "August")) {
    august_ = true;
    reidentify_ = true;
    return face_->august_create(align, detector, flags, &tracking);
  }
  return face_->deep_create(align, detector, flags, &tracking);
}

// Sends the stored options to the new handle, so it must run after the handle exists. Only one
// result decides the load: that of the detection interval on a compact handle, or of the layer
// list on a template handle. The other results are dropped.
int GXTracker106::applyOptions() {
  appliedDetectInterval = detectInterval;
  if (tracking != nullptr) {
    calls().set_param(tracking, CV_TRACKING_COMPACT_TARGET_LIMIT, targetLimit, nullptr);
    const int rc =
        calls().set_param(tracking, CV_TRACKING_COMPACT_DETECT_INTERVAL, detectInterval, nullptr);
    // 1000 unless the caller set a threshold, before this load or an earlier one.
    applyStoredScoreThreshold(1000);
    return rc;
  }
  face_->template_set_param(template_, CV_TRACKING_COMPACT_TARGET_LIMIT, targetLimit, nullptr);
  face_->template_set_param(template_, CV_TRACKING_COMPACT_DETECT_INTERVAL, detectInterval,
                            nullptr);
  face_->template_set_param(template_, CV_TRACKING_FACE_NO_ROTATION, 0, nullptr);
  // A new handle starts with the mesh off.
  meshOption_ = false;
  // The option is the inverse of the mesh: 1 runs the layer list with the mesh off, as in
  // setMeshOption.
  return face_->template_set_param(template_, CV_TRACKING_FACE_LAYER_LIST_RUN, 1, nullptr);
}

void GXTracker106::destroyLocked() {
  releaseTrackResults();
  face_->template_destroy(template_);
  template_ = nullptr;
  templatePose_ = false;
  // The qualified call matters: this class's own destroyHandles would lock the mutex a second
  // time.
  GXTrackerBase::destroyHandles();
  august_ = false;
  reidentify_ = false;
  face_->pose_destroy(pose_);
  pose_ = nullptr;
  face_->destroy_aligner(postAligner_);
  postAligner_ = nullptr;
  actions_.clear();
}

int GXTracker106::destroyHandles() {
  std::lock_guard<std::mutex> lock(mutex);
  destroyLocked();
  return 0;
}

// Forgets the faces but keeps the handles and the loaded model. A pending handover is dropped too,
// so targets given before the reset are not tracked after it.
void GXTracker106::reset() {
  std::lock_guard<std::mutex> lock(mutex);
  if (!created) return;
  if (tracking != nullptr) calls().reset(tracking, 1);
  if (template_ != nullptr) face_->template_reset(template_, 1);
  forgetTargetHistoriesLocked();
  templateHandover_ = nullptr;
  templateHandoverCount_ = 0;
  forgetFramesLocked();
}

// Image mode measures no face against an earlier picture either: the
// landmark filters and pose holds are not used there, and the blinks, brow
// raises and head turns (changes over time) start over with every picture.
void GXTracker106::forgetTargetHistoriesLocked() {
  templateFilters_.clear();
  filterEntries_.clear();
  holds_.clear();
  actions_.clear();
}

// The pointer leads into faces_ and is valid only until that vector changes.
const void* GXTracker106::results() {
  return !faces_.empty() && resultCount > 0 ? faces_.data() : nullptr;
}

// An unchanged value returns 0 without a library call. Loading a template model turns the mesh off
// again, so a caller who wants it must set it after addModel.
int GXTracker106::setMeshOption(bool on) {
  std::lock_guard<std::mutex> lock(mutex);
  if (on == meshOption_) return 0;
  meshOption_ = on;
  if (template_ == nullptr) return 0;
  return face_->template_set_param(template_, CV_TRACKING_FACE_LAYER_LIST_RUN, on ? 0 : 1, nullptr);
}

bool GXTracker106::setActionThreshold(int slot, float value) {
  // Slots run from 0 to kFaceActionScoreCount - 1. The value itself is stored unchecked, and
  // actionThreshold answers 0 for a slot outside the range.
  if (slot < 0 || slot >= kFaceActionScoreCount) return false;
  std::lock_guard<std::mutex> lock(mutex);
  thresholds_[slot] = value;
  return true;
}

float GXTracker106::actionThreshold(int slot) {
  if (slot < 0 || slot >= kFaceActionScoreCount) return 0.0f;
  std::lock_guard<std::mutex> lock(mutex);
  return thresholds_[slot];
}

// Keeps the pointer without copying, so the array must stay valid until the track call that uses
// it. A null array or a count of 0 or less cancels a pending handover.
void GXTracker106::setTemplateHandover(cv_template_target_t* targets, int count) {
  std::lock_guard<std::mutex> lock(mutex);
  templateHandover_ = count > 0 ? targets : nullptr;
  templateHandoverCount_ = templateHandover_ != nullptr ? count : 0;
  handoverPending = templateHandover_ != nullptr;
}

bool GXTracker106::templateResultsLocked(cv_template_target_t** out, int* count) const {
  *out = nullptr;
  *count = 0;
  if (template_ == nullptr || trackResults == nullptr || trackResultCount <= 0) return false;
  // Finds the original template array behind the current results by pointer. The count is the
  // smaller of the two, so 5 stored targets with a trackResultCount of 3 give 3.
  for (const auto& entry : templateArrays_) {
    if (entry.first != trackResults) continue;
    *out = entry.second.first;
    *count = std::min(entry.second.second, static_cast<int>(trackResultCount));
    return true;
  }
  return false;
}

const cv_landmarks_extra_t* GXTracker106::extraRecord(int slot) const {
  if (slot < 0 || static_cast<size_t>(slot) >= extraCopies_.size()) return nullptr;
  return &extraCopies_[slot].record;
}

// The ROI aligners run whole only while the extra points are wanted; the
// switch happens under the tracker's mutex, so a model load on another
// thread cannot destroy the handle in between.
void GXTracker106::beforeTrackLocked(uint64_t config) {
  if (!roiModel_ || tracking == nullptr || template_ != nullptr) return;
  // The partial run is the inverse of the bit, and only a change is sent: the first frame with the
  // bit set sends 0, and the following ones send nothing until it is cleared.
  const bool bit = (config & kBitExtra) != 0;
  if (bit == roiSwitch_) return;
  face_->occlusion_set_param(tracking, CV_TRACKING_FACE_PARTIAL_RUN, bit ? 0 : 1, nullptr);
  roiSwitch_ = bit;
}

// ---- template back end ----

int GXTracker106::templateTrackConverted(cv_template_target_t* results, int n, int rc,
                                         cv_target_t** out, int32_t* count) {
  *out = nullptr;
  *count = 0;
  // An empty result that still comes with an array is released at once, since no converted array
  // would lead to it later; a negative count is passed as 0.
  if (results == nullptr || n <= 0) {
    if (results != nullptr) face_->template_release(results, std::max(0, n));
    return rc;
  }
  cv_target_t* targets = new cv_target_t[n]();
  for (int i = 0; i < n; ++i) {
    targets[i].detection = results[i].detection;
    targets[i].landmarks = results[i].landmarks;
    targets[i].id = results[i].id;
  }
  // The original must outlive the converted array, because templateResultsLocked hands it out.
  // backendRelease ends both together.
  templateArrays_.emplace_back(targets, std::make_pair(results, n));
  *out = targets;
  *count = n;
  return rc;
}

int GXTracker106::backendTrack(const cv_image_t* image, cv_orientation orientation,
                               cv_target_t** out, int32_t* count) {
  if (template_ == nullptr) return GXTrackerBase::backendTrack(image, orientation, out, count);
  cv_template_target_t* results = nullptr;
  int n = 0;
  const int rc = face_->template_track(template_, image, orientation, &results, &n);
  return templateTrackConverted(results, n, rc, out, count);
}

int GXTracker106::backendTrackWithTargets(const cv_image_t* image, cv_orientation orientation,
                                          cv_target_t* given, int32_t given_count,
                                          cv_target_t** out, int32_t* count) {
  if (template_ == nullptr) {
    return GXTrackerBase::backendTrackWithTargets(image, orientation, given, given_count, out,
                                                  count);
  }
  // Without a handover the given targets are ignored and the frame is tracked normally.
  if (templateHandover_ == nullptr) return backendTrack(image, orientation, out, count);
  cv_template_target_t* handed = templateHandover_;
  int n = templateHandoverCount_;
  // Cleared before the call, so a handover is used once even when tracking fails. The filters are
  // dropped as well, so no state kept for earlier targets is applied to the handed ones.
  templateHandover_ = nullptr;
  templateHandoverCount_ = 0;
  templateFilters_.clear();
  cv_template_target_t* results = nullptr;
  const int rc =
      face_->template_track_with_targets(template_, image, orientation, &handed, &results, &n);
  return templateTrackConverted(results, n, rc, out, count);
}

void GXTracker106::backendReset(int force_detect) {
  if (template_ == nullptr) return GXTrackerBase::backendReset(force_detect);
  face_->template_reset(template_, force_detect);
}

int GXTracker106::backendRemoveTargets(const int* ids, int count) {
  if (template_ == nullptr) return GXTrackerBase::backendRemoveTargets(ids, count);
  // The 0 is force_detect: removing targets does not ask for a new detection.
  return face_->template_remove_targets(template_, 0, ids, count);
}

void GXTracker106::backendRelease(cv_target_t* targets, int count) {
  // The pointer decides, not template_: arrays recorded by templateTrackConverted are released
  // here and others go to the base. The original is released with its recorded count, not the one
  // passed in, which may differ.
  auto it = std::find_if(templateArrays_.begin(), templateArrays_.end(),
                         [&](const auto& entry) { return entry.first == targets; });
  if (it == templateArrays_.end()) return GXTrackerBase::backendRelease(targets, count);
  face_->template_release(it->second.first, it->second.second);
  delete[] it->first;
  templateArrays_.erase(it);
}

int GXTracker106::backendSetParam(int option, int value) {
  if (template_ == nullptr) return GXTrackerBase::backendSetParam(option, value);
  return face_->template_set_param(template_, option, value, nullptr);
}

}  // namespace dovoradad

void du_zadero_set_smooth_threshold(float) {}
