/*
 * Finds and follows feet in one shared list, targets_. AddTargets aligns detections, maps the
 * accepted ones to frame coordinates and lets Settle weigh them against held feet; Track re-aligns
 * the held feet in place and drops those that score too badly. MergeTargets and SetTargets bring
 * in feet from elsewhere. Adding, tracking and merging finish with ReducePair, which cuts the list
 * down, so list order matters: later entries are the ones cut.
 */
#include "foot/track/FootTrackerAlignment.h"

#include <algorithm>
#include <utility>

#include "aligner_image.h"
#include "compact_track/TrackerAlignment.h"
#include "imgproc/cv_common_exception.h"
#include "vizov/compact_track/restore_coordinates.h"
#include "wrist/AlignerWrist.h"

namespace vizov {

namespace {

bool FootLabel(int label) { return label == 1 || label == 2; }

}  // namespace

FootTrackerAligner::FootTrackerAligner(std::shared_ptr<AlignerFoot> aligner)
    : aligner_(std::move(aligner)) {
  if (!aligner_) throw CV_Common_Exception("no foot aligner", -1);
  score_threshold_ = aligner_->GetAlignThreshold();
}

// Labels play no part here. Of an overlapping pair the lower score moves to the front and
// survives: 0.4 and 0.2 are swapped and 0.2 stays, while a tie keeps the first. Feet from the
// third on go whatever their score.
void FootTrackerAligner::ReducePair() {
  if (targets_.size() < 2) return;
  target_type& a = targets_[0];
  target_type& b = targets_[1];
  if (rect_intersection_over_union(a.detect_result.rect, b.detect_result.rect) > 0.5f) {
    if (!(a.result.score <= b.result.score)) std::swap(a, b);
    targets_.resize(1);
  } else {
    targets_.resize(2);
  }
}

// A held foot of the same label stays, and the new one is dropped, if it scores strictly lower or
// overlaps the new one by more than 0.5. Held 0.3 against new 0.2 is replaced when they lie apart,
// but stays at an IoU of 0.6 and so keeps its id.
void FootTrackerAligner::Settle(target_type&& foot, size_t held) {
  target_list settled;
  bool dropped = false;
  // An earlier foot of the same call may have replaced two held ones, leaving the list shorter
  // than held.
  const size_t n = std::min(held, targets_.size());
  for (size_t i = 0; i < n; ++i) {
    target_type& t = targets_[i];
    if (t.detect_result.label != foot.detect_result.label) {
      settled.push_back(std::move(t));
    } else if (foot.result.score > t.result.score ||
               rect_intersection_over_union(foot.detect_result.rect, t.detect_result.rect) >
                   0.5f) {
      settled.push_back(std::move(t));
      dropped = true;
    }
    // Otherwise the held foot scores no better and lies elsewhere: it goes.
  }
  if (!dropped) settled.push_back(std::move(foot));
  targets_.swap(settled);
}

int FootTrackerAligner::AddTargets(const cv_image_t* detect_image,
                                   cv_detection_result_t* results, int count, int max_targets,
                                   const cv_image_t* /*frame*/, cv_orientation orientation,
                                   float scale, const cv_rect_t* roi) {
  if (detect_image == nullptr) return 0;
  has_size_ = true;
  width_ = detect_image->width;
  height_ = detect_image->height;
  const size_t held = targets_.size();
  // The net change in list size, not the number of accepted feet: one foot replacing another gives
  // 0, and two held feet reduced to one give -1.
  const auto gained = [&] {
    return static_cast<int>(static_cast<int64_t>(targets_.size()) - static_cast<int64_t>(held));
  };
  if (count < 1 || results == nullptr) {
    if (held >= 2) ReducePair();
    return gained();
  }
  AlignerImage work;
  bool prepared = false;
  const int width = detect_image->width, height = detect_image->height;
  int origin_store[2];
  const int* origin = roi_origin(roi, origin_store);
  const FootAlignerParams& params = aligner_->params();
  // A list already at max_targets stops the loop, so no detection is aligned and no held foot can
  // be replaced.
  for (int k = 0; k < count && static_cast<int64_t>(targets_.size()) < max_targets; ++k) {
    const cv_detection_result_t& det = results[k];
    if (!FootLabel(det.label)) continue;
    if (!prepared) {
      // Done once, at the first detection with a foot label. Failure can only happen before any
      // foot is added, so 0 is the true gain.
      if (PrepareWristImage(detect_image, &work) != CV_OK) return 0;
      prepared = true;
    }
    landmarks_result aligned;
    landmarks_result* pointer = &aligned;
    std::vector<float> first_scores;
    aligner_->AlignNewTargets(work.image, {det.rect}, {det.label}, &pointer, &first_scores);
    // The negated comparison refuses a NaN score too.
    if (!(aligned.score < params.cls_threshold)) continue;
    if (params.use_rotate_threshold &&
        !(!first_scores.empty() && first_scores[0] < params.rotate_threshold))
      continue;
    target_type foot;
    foot.detect_result = det;
    foot.detect_result.reserved[1] = 1;
    foot.result = std::move(aligned);
    foot.id = static_cast<int64_t>(next_id_);
    raise_next_id(&next_id_, foot.id);
    landmarks_result* r = &foot.result;
    cv_rect_t* rect = &foot.detect_result.rect;
    // Has to run before the restore calls: the points are still in detection-image pixels here,
    // matching the extent they are clamped by.
    AlignerFoot::BoundingRects(&r, &rect, 1, work.image->width, work.image->height);
    // The points are passed as a flat float array, so this depends on the memory layout of
    // landmark_point.
    restore_target_coordinates(rect, reinterpret_cast<float*>(r->points.data()),
                               static_cast<int>(r->points.size()), width, height, orientation,
                               origin, scale);
    if (r->matrix.size() >= 9)
      restore_affine_coordinates(r->matrix.data(), width, height, orientation, origin, scale);
    Settle(std::move(foot), held);
  }
  ReducePair();
  return gained();
}

void FootTrackerAligner::Track(const cv_image_t* frame) {
  if (targets_.empty() || frame == nullptr) return;
  AlignerImage work;
  if (PrepareWristImage(frame, &work) != CV_OK) return;
  const size_t n = targets_.size();
  std::vector<cv_rect_t*> rects(n);
  std::vector<int> labels(n);
  std::vector<landmarks_result*> results(n);
  // These pointers reach into targets_, so the list must not change size until the aligner has
  // returned.
  for (size_t i = 0; i < n; ++i) {
    targets_[i].detect_result.reserved[1] = 1;
    rects[i] = &targets_[i].detect_result.rect;
    labels[i] = targets_[i].detect_result.label;
    results[i] = &targets_[i].result;
  }
  aligner_->AlignTrackedTargets(work.image, rects.data(), labels, results.data(),
                                static_cast<int>(n));
  const float cls_threshold = aligner_->params().cls_threshold;
  // Erased before ReducePair, so a lost foot does not take one of the two places from a good one
  // behind it.
  targets_.erase(std::remove_if(targets_.begin(), targets_.end(),
                                [&](const target_type& t) {
                                  return !(t.result.score < cls_threshold);
                                }),
                 targets_.end());
  ReducePair();
}

void FootTrackerAligner::RemoveTargets(const std::set<int64_t>& ids) {
  targets_.erase(std::remove_if(targets_.begin(), targets_.end(),
                                [&](const target_type& t) { return ids.count(t.id) != 0; }),
                 targets_.end());
}

void FootTrackerAligner::MergeTargets(const target_list& incoming, const cv_image_t* /*frame*/) {
  const size_t held = targets_.size();
  for (const target_type& t : incoming) {
    if (!FootLabel(t.detect_result.label)) continue;
    bool clash = false;
    // Stricter than ReducePair: an IoU of 0.4 is refused here, though ReducePair would leave such
    // a pair alone.
    for (size_t k = 0; k < held && !clash; ++k)
      clash = targets_[k].detect_result.label == t.detect_result.label ||
              rect_intersection_over_union(t.detect_result.rect, targets_[k].detect_result.rect) >
                  0.3f;
    if (clash) continue;
    targets_.push_back(t);
    // Merged feet keep their ids, so the counter has to move past them; RemoveTargets would drop
    // both feet if two shared an id.
    raise_next_id(&next_id_, t.id);
  }
  ReducePair();
}

void FootTrackerAligner::SetTargets(target_list& targets, const cv_image_t* /*frame*/) {
  // The caller gets the former list back. Labels and overlaps are not checked here.
  targets_.swap(targets);
  for (const target_type& t : targets_) raise_next_id(&next_id_, t.id);
}

FootTrackerAligner::target_type* FootTrackerAligner::GetTarget(int index) {
  if (index < 0 || static_cast<size_t>(index) >= targets_.size()) return nullptr;
  // Points into targets_, so it is valid only until the list next changes.
  return &targets_[static_cast<size_t>(index)];
}

void FootTrackerAligner::Reset() {
  targets_.clear();
  has_size_ = false;
  width_ = height_ = 0;
}

std::unique_ptr<FootTrackerBase> TrackerFootFactory::Create() {
  auto aligner = std::make_shared<AlignerFoot>(package_, reserved_);
  return std::make_unique<FootTrackerAligner>(std::move(aligner));
}

}  // namespace vizov
