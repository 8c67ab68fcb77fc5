/*
 * Loads the foot detector and tracking handle from a package and turns tracked targets into
 * gx_foot_record_t entries. addModel replaces an earlier model and undoes a failed load; trackImpl
 * fills records_ and points_, and results hands out the records. The records point into points_,
 * so the next trackImpl call may overwrite what a caller still holds.
 */
#include "human_action/GXTrackerFoot.h"

#include "utils/log.h"

namespace dovoradad {

GXTrackerFoot::GXTrackerFoot(uint32_t config)
    : GXTrackerBase(config), creators_(&gx_foot_creators()) {
  name = "foot";
  imageKind = 5;
  targetLimit = 2;
}

GXTrackerFoot::~GXTrackerFoot() {
  std::lock_guard<std::mutex> lock(mutex);
  releaseTrackResults();
  // The base version is called by name because the class's own destroyHandles would lock the mutex
  // a second time.
  GXTrackerBase::destroyHandles();
}

int GXTrackerFoot::destroyHandles() {
  std::lock_guard<std::mutex> lock(mutex);
  releaseTrackResults();
  GXTrackerBase::destroyHandles();
  return 0;
}

int GXTrackerFoot::addModel(cv_common_model_t package) {
  if (package == nullptr) return -1;
  // destroyHandles locks the same non-recursive mutex, so it must run before the lock below is
  // taken.
  if (created) destroyHandles();
  std::lock_guard<std::mutex> lock(mutex);
  int rc = gx_make_tracker_handles(*creators_, package, "foot_detect.model", "foot_track.model",
                                   "failed to create foot detect: %d\n",
                                   "failed to create foot tracking: %d\n", trackingFlags,
                                   &detector, &tracking);
  if (rc == 0) {
    rc = applyTrackingOptions();
    if (rc != 0) DZ_LOGE("failed to config foot tracking: %d\n", rc);
  }
  return gx_finish_tracker_load(calls(), rc, &detector, &tracking, &created);
}

const void* GXTrackerFoot::results() {
  return resultCount > 0 && !records_.empty() ? records_.data() : nullptr;
}

int GXTrackerFoot::trackImpl(const cv_image_t*, cv_target_t* targets, int count, uint64_t) {
  resultCount = 0;
  if (targets == nullptr || count < 1) return 0;
  if (records_.size() < static_cast<size_t>(count)) {
    records_.resize(count);
    points_.resize(count);
  }
  int k = 0;
  for (int j = 0; j < count; ++j) {
    const cv_target_t& t = targets[j];
    const int m = t.landmarks.point_count;
    if (m < 1 || t.landmarks.points == nullptr) continue;
    // Each position in the tracking results keeps its own buffer.
    std::vector<gx_pointf_t>& buffer = points_[j];
    if (buffer.size() < static_cast<size_t>(m)) buffer.resize(m);
    // Points lie three floats apart and the third is left out: point 2 is read from floats 6 and
    // 7.
    for (int p = 0; p < m; ++p) {
      buffer[p] = gx_pointf_t{t.landmarks.points[3 * p], t.landmarks.points[3 * p + 1]};
    }
    // k counts only targets with key points, so the records have no gaps: if target 0 has none and
    // target 1 has some, record 0 points into points_[1].
    gx_foot_record_t& r = records_[k++];
    r = gx_foot_record_t{};
    r.id = t.id;
    r.score = t.landmarks.score;
    r.rect = gx_rect_t{t.detection.rect.left, t.detection.rect.top, t.detection.rect.right,
                       t.detection.rect.bottom};
    r.p_key_points = buffer.data();
    r.key_points_count = m;
    r.left_right = t.detection.label == 2 ? 2 : (t.detection.label == 1 ? 1 : 0);
    r.p_pose = nullptr;
  }
  resultCount = k;
  return 0;
}

}  // namespace dovoradad
