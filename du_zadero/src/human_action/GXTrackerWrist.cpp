/*
 * Loads the wrist detector and tracking handle, publishes tracked wrists as gx_wrist_record_t
 * entries and fits a pose matrix to each. trackImpl keeps one fitter per target id in fitters_ and
 * rebuilds it when poseConfig_ has changed, which the setters and the frame geometry signal
 * through configChanged_. Fitters are created from the tracking handle, so they are destroyed
 * before it. Region settings made without a model are stored and applied by addModel.
 */
#include "human_action/GXTrackerWrist.h"

#include <atomic>
#include <cmath>
#include <set>

#include "detection/cv_common_bupoint.h"
#include "dz/saturate.h"
#include "trs_math.h"
#include "utils/log.h"
#include "wrist/cv_common_wrist.h"

namespace dovoradad {

namespace {

// The initializer is positional: image_height comes before image_width, and swapping them would
// compile without an error. The copy lives on the stack for the length of this call.
int WristLibFitterCreate(vizov::WristPoseFittingIPPE** out, cv_compact_tracker_t* handle,
                         const GXWristPoseConfig* config) {
  const cv_wrist_pose_fitting_config_t c{config->fov_y, config->image_height, config->image_width,
                                         config->axis_offset};
  return cv_common_wrist_pose_fitting_create(out, handle, &c);
}

int WristLibDetector(cv_common_model_t package, cv_detector_base_t** out) {
  cv_bupoint_detector_t* d = nullptr;
  const int rc = cv_common_bupoint_detector_create(package, &d);
  *out = rc == 0 ? d : nullptr;
  return rc;
}

int WristLibTracker(cv_common_model_t package, cv_detector_base_t* detector, unsigned int flags,
                    cv_compact_tracker_t** out) {
  return cv_common_wrist_tracker_create(package, detector, flags, out);
}

// Only creation needs an adapter, for the config type; the other entries are the library functions
// themselves.
const GXWristCalls kWristLibrary = {WristLibFitterCreate, cv_common_wrist_pose_fitting_destroy,
                                    cv_common_wrist_pose_fitting_estimate,
                                    cv_common_wrist_tracker_set_roi,
                                    cv_common_wrist_tracker_disable_roi};
const GXTrackerCreators kWristCreators = {cv_common_model_get_sub_package,
                                          cv_common_model_get_name, WristLibDetector,
                                          WristLibTracker, nullptr};
std::atomic<const GXWristCalls*> g_wrist_calls{nullptr};
std::atomic<const GXTrackerCreators*> g_wrist_creators{nullptr};

}  // namespace

const GXWristCalls& gx_wrist_calls() {
  const GXWristCalls* c = g_wrist_calls.load();
  return c != nullptr ? *c : kWristLibrary;
}
// Returns the earlier table, or null for the library default, so it can be put back. A tracker
// reads the table once, in its constructor, so an existing tracker keeps the one it started with.
const GXWristCalls* gx_set_wrist_calls(const GXWristCalls* calls) {
  return g_wrist_calls.exchange(calls);
}
const GXTrackerCreators& gx_wrist_creators() {
  const GXTrackerCreators* c = g_wrist_creators.load();
  return c != nullptr ? *c : kWristCreators;
}
const GXTrackerCreators* gx_set_wrist_creators(const GXTrackerCreators* creators) {
  return g_wrist_creators.exchange(creators);
}

GXTrackerWrist::GXTrackerWrist(uint32_t config)
    : GXTrackerBase(config), creators_(&gx_wrist_creators()), wrist_(&gx_wrist_calls()) {
  name = "wrist";
  imageKind = 5;
  targetLimit = 1;
}

GXTrackerWrist::~GXTrackerWrist() {
  std::lock_guard<std::mutex> lock(mutex);
  releaseTrackResults();
  // Fitters go before the base destroys the tracking handle they were created from.
  destroyFittersLocked();
  GXTrackerBase::destroyHandles();
}

void GXTrackerWrist::destroyFittersLocked() {
  for (auto& entry : fitters_) wrist_->fitter_destroy(entry.second);
  fitters_.clear();
}

int GXTrackerWrist::destroyHandles() {
  std::lock_guard<std::mutex> lock(mutex);
  releaseTrackResults();
  destroyFittersLocked();
  GXTrackerBase::destroyHandles();
  detectCounter = 0;
  return 0;
}

// The fitters are this tracker's state per target id; dropping them makes trackImpl create new
// ones. Takes no lock itself, so the caller must hold the mutex.
void GXTrackerWrist::forgetTargetHistoriesLocked() { destroyFittersLocked(); }

int GXTrackerWrist::addModel(cv_common_model_t package) {
  if (package == nullptr) return -1;
  // Runs before the lock below because destroyHandles takes the same mutex. It clears the fitters
  // too, so none outlives the handle it belongs to.
  if (created) destroyHandles();
  std::lock_guard<std::mutex> lock(mutex);
  int rc = gx_make_tracker_handles(*creators_, package, "detect_wrist.model",
                                   "wrist_alignment.model",
                                   "create wrist detect handle failed: %d\n",
                                   "Track create wrist track handle failed, ret = %d\n",
                                   trackingFlags, &detector, &tracking);
  if (rc == 0) {
    rc = applyTrackingOptions();
    if (rc != 0) DZ_LOGE("Track create wrist track handle failed, ret = %d\n", rc);
  }
  // A new tracking handle knows nothing of a region chosen earlier, so the stored one is sent
  // again. If that fails, the whole load is undone.
  if (rc == 0 && roiOn_) {
    rc = wrist_->set_roi(tracking, roi_);
    if (rc != 0) DZ_LOGE("wrist set roi error ,ret=%d", rc);
  }
  return gx_finish_tracker_load(calls(), rc, &detector, &tracking, &created);
}

const void* GXTrackerWrist::results() {
  return resultCount > 0 && !records_.empty() ? records_.data() : nullptr;
}

void GXTrackerWrist::updateFrameGeometry(int width, int height, int rotate) {
  std::lock_guard<std::mutex> lock(mutex);
  width_ = width;
  height_ = height;
  rotate_ = rotate;
}

int GXTrackerWrist::trackImpl(const cv_image_t*, cv_target_t* targets, int count, uint64_t) {
  resultCount = 0;
  if (targets == nullptr || count < 1) return 0;
  // All three vectors are sized before the loop because the records keep addresses inside them.
  // Growing poses_ later would leave the p_pose of earlier records dangling.
  if (records_.size() < static_cast<size_t>(count)) {
    records_.resize(count);
    points_.resize(count);
    poses_.resize(count);
  }
  // Rotations 1 and 3 swap the sides: a 1280 by 720 frame with rotate_ 1 is treated as w 720 and h
  // 1280.
  const bool odd = rotate_ == 1 || rotate_ == 3;
  const int w = odd ? height_ : width_, h = odd ? width_ : height_;
  std::set<int32_t> seen;
  int k = 0;
  for (int j = 0; j < count; ++j) {
    const cv_target_t& t = targets[j];
    const int m = t.landmarks.point_count;
    if (m < 1 || t.landmarks.points == nullptr) continue;
    std::vector<gx_pointf_t>& buffer = points_[k];
    if (buffer.size() < static_cast<size_t>(m)) buffer.resize(m);
    // The fitter gets the points turned by rotate_, as x, y, 0 triples, while the record keeps
    // them in frame coordinates. rotate_point_by_type takes the unswapped width_ and height_.
    std::vector<float> fit(3 * static_cast<size_t>(m));
    for (int p = 0; p < m; ++p) {
      buffer[p] = gx_pointf_t{t.landmarks.points[3 * p], t.landmarks.points[3 * p + 1]};
      const float xy[2] = {buffer[p].x, buffer[p].y};
      const std::array<float, 2> up = rotate_point_by_type(xy, rotate_, width_, height_);
      fit[3 * p] = up[0];
      fit[3 * p + 1] = up[1];
      fit[3 * p + 2] = 0.0f;
    }
    gx_wrist_record_t& r = records_[k];
    du_zadero_pose_t& pose = poses_[k];
    ++k;
    r = gx_wrist_record_t{};
    r.id = t.id;
    r.score = t.landmarks.score;
    r.rect = gx_rect_t{t.detection.rect.left, t.detection.rect.top, t.detection.rect.right,
                       t.detection.rect.bottom};
    r.p_key_points = buffer.data();
    r.key_points_count = m;
    // Label 0 becomes 2, label 1 stays 1 and anything else gives 0. The estimate call below still
    // receives the raw label.
    r.left_right = t.detection.label == 0 ? 2 : (t.detection.label == 1 ? 1 : 0);
    pose = du_zadero_pose_t{};
    r.p_pose = &pose;
    // Marked before fitting, so a wrist whose pose fails in this frame keeps its fitter for the
    // next one.
    seen.insert(t.id);

    if (h != poseConfig_.image_height || w != poseConfig_.image_width) {
      poseConfig_.image_height = h;
      poseConfig_.image_width = w;
      configChanged_ = true;
    }
    // A frame wider than tall gets 40, a tall or square one 60: 1280 by 720 gives 40 unrotated and
    // 60 with rotate_ 1.
    const float wanted = w > h ? 40.0f : 60.0f;
    if (dz::saturate_f32_to_i32(poseConfig_.fov_y - wanted) != 0) {
      poseConfig_.fov_y = wanted;
      configChanged_ = true;
    }
    auto it = fitters_.find(t.id);
    // Geometry is the same for the whole call, so the first target with points raises the flag and
    // each later one sees it and gets a new fitter as well.
    if (it == fitters_.end() || configChanged_) {
      vizov::WristPoseFittingIPPE* fresh = nullptr;
      // A failed creation keeps the fitter there was (or none).
      if (wrist_->fitter_create(&fresh, tracking, &poseConfig_) == 0 && fresh != nullptr) {
        // The old fitter is destroyed only once its replacement exists.
        if (it != fitters_.end()) wrist_->fitter_destroy(it->second);
        fitters_[t.id] = fresh;
      }
      // Looked up again because the entry may be new, or still absent if creation failed.
      it = fitters_.find(t.id);
    }
    if (it == fitters_.end()) continue;  // no fitter: no pose, the record keeps zeros
    float rotation[3] = {0, 0, 0}, translation[3] = {0, 0, 0};
    // A failed estimate leaves the zeroed matrix in the record, which is still counted and
    // published with its box and key points.
    if (wrist_->estimate(it->second, fit.data(), t.detection.label, rotation, translation,
                         zoom_) != 0) {
      continue;
    }
    // The helper takes translation first, the reverse of the order in which estimate fills the two
    // arrays.
    const std::array<float, 16> m4 = rotation_vector_to_gl_matrix(translation, rotation);
    for (int i = 0; i < 16; ++i) pose.matrix[i] = m4[i];
  }
  // Ids never come back: fitters of wrists no longer tracked go.
  for (auto it = fitters_.begin(); it != fitters_.end();) {
    if (seen.count(it->first) != 0) {
      ++it;
    } else {
      wrist_->fitter_destroy(it->second);
      it = fitters_.erase(it);
    }
  }
  // Cleared only after the loop, so that one change reaches each wrist of the frame. Targets
  // skipped for lack of points had their fitters removed above and get one with the current config
  // when they return. A call without targets leaves the flag set.
  configChanged_ = false;
  resultCount = k;
  return 0;
}

int GXTrackerWrist::setRegionOfInterest(cv_rect_t roi) {
  std::lock_guard<std::mutex> lock(mutex);
  // While the switch is off the region is refused and not stored.
  if (!roiOn_) return -4;
  roi_ = roi;
  // Without a model the region is only remembered; addModel sends it later.
  if (tracking == nullptr) return 0;
  const int rc = wrist_->set_roi(tracking, roi_);
  if (rc != 0) DZ_LOGE("wrist set roi error ,ret=%d", rc);
  return rc;
}

// Values above 0.5 switch on and anything else, NaN included, switches off. Switching on sends the
// stored roi_, so a region set before switching off takes effect again.
int GXTrackerWrist::setRegionOfInterestOn(float value) {
  std::lock_guard<std::mutex> lock(mutex);
  if (value > 0.5f) {
    roiOn_ = true;
    if (tracking == nullptr) return 0;
    const int rc = wrist_->set_roi(tracking, roi_);
    if (rc != 0) DZ_LOGE("wrist set roi error ,ret=%d", rc);
    return rc;
  }
  roiOn_ = false;
  // Without a wrist model the switch is only kept, as switching on is: a
  // handle-error code here told the caller a live handle was gone.
  if (tracking == nullptr) return 0;
  const int rc = wrist_->disable_roi(tracking);
  if (rc != 0) DZ_LOGE("disable wrist roi failed,ret=%d", rc);
  return rc;
}

int GXTrackerWrist::setZoomFactor(float value) {
  // Written as a negated range so that NaN is refused as well; 0 is refused and 1 is accepted.
  if (!(value > 0.0f && value <= 1.0f)) return -1;
  std::lock_guard<std::mutex> lock(mutex);
  // Handed to each estimate call and not part of poseConfig_, so no fitter has to be rebuilt.
  zoom_ = value;
  return 0;
}

int GXTrackerWrist::setFieldOfView(float value) {
  std::lock_guard<std::mutex> lock(mutex);
  // The difference is compared as an integer, so a change too small to survive the conversion
  // keeps both the old value and the fitters. Going from 60 to 40 gives 20 and triggers a rebuild.
  if (dz::saturate_f32_to_i32(poseConfig_.fov_y - value) != 0) {
    poseConfig_.fov_y = value;
    configChanged_ = true;
  }
  return 0;
}

int GXTrackerWrist::setScaleValue(float value) {
  std::lock_guard<std::mutex> lock(mutex);
  if (dz::saturate_f32_to_i32(poseConfig_.axis_offset - value) != 0) {
    // Part of the config a fitter is created with, so the new value takes effect when trackImpl
    // next rebuilds the fitters.
    poseConfig_.axis_offset = value;
    configChanged_ = true;
  }
  return 0;
}

// Returns the value now in use, which trackImpl also writes from the frame's shape. out must not
// be null.
int GXTrackerWrist::getFieldOfView(float* out) {
  std::lock_guard<std::mutex> lock(mutex);
  *out = poseConfig_.fov_y;
  return 0;
}

// Locks because tracking adds and removes entries in the map.
size_t GXTrackerWrist::fitterCount() {
  std::lock_guard<std::mutex> lock(mutex);
  return fitters_.size();
}

}  // namespace dovoradad
