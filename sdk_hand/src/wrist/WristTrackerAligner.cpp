#include "wrist/WristTrackerAligner.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "compact_track/TrackerAlignment.h"
#include "dz/saturate.h"
#include "imgproc/cv_common_exception.h"
#include "vizov/compact_track/restore_coordinates.h"

namespace vizov {

namespace {

// Relative wrist widths (over the smaller image side) a detection may have.
constexpr float kMinWidth = 0.05f;
constexpr float kMaxWidth = 1.0f;
constexpr size_t kOutlinePoints = 4;

cv_rect_t RectFromP0P1(const std::vector<landmark_point>& p) {
  return {dz::saturate_f32_to_i32(p[0].x), dz::saturate_f32_to_i32(p[0].y),
          dz::saturate_f32_to_i32(p[1].x), dz::saturate_f32_to_i32(p[1].y)};
}

void MarkRefreshed(cv_detection_result_t& d) { d.reserved[1] = 1; }

// A wrist's rect is the segment across it (P0 to P1), often a line with no
// area: two wrists are compared by the squares on those segments, centred
// on the segment's middle with its length for side.
cv_rect_t WristSquare(const std::vector<landmark_point>& p) {
  const double cx = 0.5 * (double{p[0].x} + p[1].x), cy = 0.5 * (double{p[0].y} + p[1].y);
  const double half = 0.5 * std::hypot(double{p[1].x} - p[0].x, double{p[1].y} - p[0].y);
  return {dz::saturate_f64_to_i32(cx - half), dz::saturate_f64_to_i32(cy - half),
          dz::saturate_f64_to_i32(cx + half), dz::saturate_f64_to_i32(cy + half)};
}

// A wrist whose square lies more than 0.6 inside (or around) a held
// wrist's is that wrist, the rule hands are told apart by.
bool OnHeldWrist(const WristTarget& t, const std::vector<WristTarget>& held, size_t count) {
  if (t.result.points.size() < 2) return false;
  const cv_rect_t square = WristSquare(t.result.points);
  for (size_t k = 0; k < count && k < held.size(); ++k)
    if (held[k].result.points.size() >= 2 &&
        rect_containment_ratio(square, WristSquare(held[k].result.points)) > 0.6f)
      return true;
  return false;
}

}  // namespace

WristTrackerAligner::WristTrackerAligner(std::shared_ptr<AlignerWrist> aligner)
    : aligner_(std::move(aligner)) {
  if (!aligner_) throw CV_Common_Exception("no wrist aligner", -1);
  score_threshold_ = aligner_->GetAlignThreshold();
  roi_enabled_ = aligner_->has_roi();
  roi_ = aligner_->roi();
  edge_ratio_ = aligner_->params().edge_ratio;
}

bool WristTrackerAligner::CheckFrameSize(const cv_image_t* image) {
  const int64_t w = image->width, h = image->height;
  if (has_frame_size_ && w == frame_width_ && h == frame_height_) return true;
  const bool changed = has_frame_size_;
  if (changed) Reset();
  has_frame_size_ = true;
  frame_width_ = w;
  frame_height_ = h;
  const float e = edge_ratio_;
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  edge_left_ = (1 - e) * fw * 0.5f;
  edge_right_ = (1 + e) * fw * 0.5f;
  edge_top_ = (1 - e) * fh * 0.5f;
  edge_bottom_ = (1 + e) * fh * 0.5f;
  return !changed;
}

bool WristTrackerAligner::InCentralRegion(const std::vector<landmark_point>& p) const {
  const float xs[4] = {p[0].x, p[1].x, (p[0].x + p[2].x) / 2, (p[1].x + p[3].x) / 2};
  const float ys[4] = {p[0].y, p[1].y, (p[0].y + p[2].y) / 2, (p[1].y + p[3].y) / 2};
  for (int i = 0; i < 4; ++i) {
    if (!(xs[i] > edge_left_ && xs[i] < edge_right_)) return false;
    if (!(ys[i] > edge_top_ && ys[i] < edge_bottom_)) return false;
  }
  return true;
}

void WristTrackerAligner::RaiseNextId(int64_t id) {
  // An unassigned id (-1) leaves the counter alone; the largest id cannot
  // be followed.
  if (id < 0) return;
  if (id >= next_target_id_)
    next_target_id_ = id == std::numeric_limits<int64_t>::max() ? id : id + 1;
}

int WristTrackerAligner::AddTargets(const cv_image_t* detect_image,
                                    cv_detection_result_t* results, int count, int max_targets,
                                    const cv_image_t* frame, cv_orientation orientation,
                                    float scale, const cv_rect_t* roi) {
  if (detect_image == nullptr) return 0;
  const int64_t start = static_cast<int64_t>(targets_.size());
  // Targets live in frame coordinates: the frame's size is the one kept (a
  // shrunk or turned detection image is mapped back below).
  if (!CheckFrameSize(frame != nullptr ? frame : detect_image)) return static_cast<int>(-start);
  if (count <= 0 || results == nullptr || start >= max_targets) return 0;
  AlignerImage work;
  if (PrepareWristImage(detect_image, &work) != CV_OK) return 0;

  const int width = detect_image->width, height = detect_image->height;
  const float smaller = static_cast<float>(std::min(width, height));
  const int roi_origin[2] = {roi != nullptr ? roi->left : 0, roi != nullptr ? roi->top : 0};
  const int* origin = roi != nullptr ? roi_origin : nullptr;
  const float cls_threshold = aligner_->params().cls_threshold;
  // The detections go through the network in batches as large as the room
  // left (one run when enough of them are confirmed), then are taken in
  // order.
  int64_t next = 0;
  while (next < count && static_cast<int64_t>(targets_.size()) < max_targets) {
    const int64_t room = int64_t{max_targets} - static_cast<int64_t>(targets_.size());
    const size_t n = static_cast<size_t>(std::min<int64_t>(room, count - next));
    cv_detection_result_t* batch = results + next;
    next += static_cast<int64_t>(n);
    std::vector<cv_rect_t> rects(n);
    std::vector<int> labels(n);
    std::vector<landmarks_result> aligned(n);
    std::vector<landmarks_result*> pointers(n);
    for (size_t i = 0; i < n; ++i) {
      rects[i] = batch[i].rect;
      labels[i] = batch[i].label;
      pointers[i] = &aligned[i];
    }
    aligner_->AlignDetections(work.image, rects, labels, pointers.data());
    for (size_t i = 0; i < n && static_cast<int64_t>(targets_.size()) < max_targets; ++i) {
      landmarks_result& r = aligned[i];
      if (r.points.size() < kOutlinePoints) continue;  // no patch could be placed
      if (!(r.score < cls_threshold)) continue;
      const float d =
          std::hypot(r.points[1].x - r.points[0].x, r.points[1].y - r.points[0].y) / smaller;
      if (!(d >= kMinWidth && d <= kMaxWidth)) continue;
      target_type target;
      target.detect_result = batch[i];
      MarkRefreshed(target.detect_result);
      target.result = std::move(r);
      target.detect_result.rect = RectFromP0P1(target.result.points);
      landmarks_result& lm = target.result;
      restore_target_coordinates(&target.detect_result.rect,
                                 reinterpret_cast<float*>(lm.points.data()),
                                 static_cast<int>(lm.points.size()), width, height, orientation,
                                 origin, scale);
      // A detection pass runs while fewer wrists than the limit are held,
      // and finds the held ones again: aligned onto one of them (or onto a
      // wrist this pass already added) it is that wrist, not a second one
      // under a new id.
      if (OnHeldWrist(target, targets_, targets_.size())) continue;
      target.id = next_target_id_;
      RaiseNextId(next_target_id_);
      // The central region is the frame's, as when the target is tracked.
      if (!InCentralRegion(lm.points)) continue;
      if (lm.matrix.size() >= 9)
        restore_affine_coordinates(lm.matrix.data(), width, height, orientation, origin, scale);
      targets_.push_back(std::move(target));
    }
  }
  return static_cast<int>(static_cast<int64_t>(targets_.size()) - start);
}

void WristTrackerAligner::Track(const cv_image_t* frame) {
  if (targets_.empty() || frame == nullptr) return;
  if (!CheckFrameSize(frame)) return;
  AlignerImage work;
  if (PrepareWristImage(frame, &work) != CV_OK) return;

  const size_t n = targets_.size();
  std::vector<int> labels(n);
  std::vector<WristTarget*> targets(n);
  std::vector<landmarks_result*> results(n);
  for (size_t i = 0; i < n; ++i) {
    MarkRefreshed(targets_[i].detect_result);
    labels[i] = targets_[i].detect_result.label;
    targets[i] = &targets_[i];
    results[i] = &targets_[i].result;
  }
  aligner_->AlignTracked(work.image, targets.data(), labels, results.data(),
                         static_cast<int>(n));

  const float cls_threshold = aligner_->params().cls_threshold;
  target_list kept;
  kept.reserve(n);
  for (target_type& t : targets_) {
    const std::vector<landmark_point>& p = t.result.points;
    if (p.size() < kOutlinePoints || !(t.result.score < cls_threshold)) continue;
    t.detect_result.rect = RectFromP0P1(p);
    if (!InCentralRegion(p)) continue;
    // Two wrists tracked onto one (after crossing) are one: the earlier
    // kept stays.
    if (OnHeldWrist(t, kept, kept.size())) continue;
    kept.push_back(std::move(t));
  }
  targets_.swap(kept);
}

void WristTrackerAligner::RemoveTargets(const std::set<int64_t>& ids) {
  targets_.erase(std::remove_if(targets_.begin(), targets_.end(),
                                [&](const target_type& t) { return ids.count(t.id) != 0; }),
                 targets_.end());
}

void WristTrackerAligner::MergeTargets(const target_list& targets, const cv_image_t* /*frame*/) {
  // The worker's wrists were found without the held ones: one already held
  // (by id, or on a held wrist) is not taken twice.
  const size_t held = targets_.size();
  for (const target_type& t : targets) {
    const bool known =
        std::any_of(targets_.begin(), targets_.begin() + static_cast<std::ptrdiff_t>(held),
                    [&](const target_type& h) { return h.id == t.id; }) ||
        OnHeldWrist(t, targets_, held);
    if (known) continue;
    targets_.push_back(t);
    RaiseNextId(t.id);
  }
}

void WristTrackerAligner::SetTargets(target_list& targets, const cv_image_t* /*frame*/) {
  targets_.swap(targets);
  for (const target_type& t : targets_) RaiseNextId(t.id);
}

WristTrackerAligner::target_type* WristTrackerAligner::GetTarget(int index) {
  if (index < 0 || static_cast<size_t>(index) >= targets_.size()) return nullptr;
  return &targets_[static_cast<size_t>(index)];
}

void WristTrackerAligner::Reset() {
  targets_.clear();
  has_frame_size_ = false;
  frame_width_ = frame_height_ = 0;
}

std::unique_ptr<WristTrackerBase> TrackerWristFactory::Create() {
  auto aligner = std::make_shared<AlignerWrist>(package_, roi_);
  return std::make_unique<WristTrackerAligner>(std::move(aligner));
}

}  // namespace vizov
