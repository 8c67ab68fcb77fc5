/*
 * Keeps a list of tracked targets in step with a cascade model that predicts one box per target.
 * Detections enter through AddTargets, which matches them to held targets, hands the new boxes to
 * the model and runs Track once. Track filters the predictions by score and overlap, updates the
 * survivors and gives their boxes back to the model. Predictions and targets are paired by index
 * alone, so every change of the list must be followed by a refresh of the model's boxes. A frame
 * of another size or format than the cached one empties everything first.
 */
#include "compact_track/August/TrackerBasedAugust.h"

#include <algorithm>
#include <utility>

#include "dz/saturate.h"
#include "imgproc/cv_common_exception.h"
#include "utils/log.h"
#include "vizov/compact_track/restore_coordinates.h"

namespace vizov {

namespace {

using august::august_box;

constexpr float kConfirmIou = 0.6f;
constexpr float kSuppressIou = 0.3f;
// At or above this overlap Track leaves the reported box as it was, which hides small jitter.
constexpr float kKeepIou = 0.95f;

float Iou(const cv_rect_t& a, const august_box& b) {
  return august_box_iou(static_cast<float>(a.left), static_cast<float>(a.top),
                        static_cast<float>(a.right), static_cast<float>(a.bottom), b.left, b.top,
                        b.right, b.bottom);
}

float Iou(const cv_rect_t& a, const cv_rect_t& b) {
  return august_box_iou(static_cast<float>(a.left), static_cast<float>(a.top),
                        static_cast<float>(a.right), static_cast<float>(a.bottom),
                        static_cast<float>(b.left), static_cast<float>(b.top),
                        static_cast<float>(b.right), static_cast<float>(b.bottom));
}

void ClampToFrame(august_box& b, int width, int height) {
  b.left = std::max(b.left, 0.f);
  b.top = std::max(b.top, 0.f);
  if (b.right >= static_cast<float>(width)) b.right = static_cast<float>(width - 1);
  if (b.bottom >= static_cast<float>(height)) b.bottom = static_cast<float>(height - 1);
}

}  // namespace

// Boxes 0..9 and 5..14 on the same ten rows share 5 * 10 = 50 of 150 pixels, so the result is 1/3,
// just above kSuppressIou.
float august_box_iou(float l0, float t0, float r0, float b0, float l1, float t1, float r1,
                     float b1) {
  const float a0 = (r0 - l0 + 1.f) * (b0 - t0 + 1.f);
  const float a1 = (r1 - l1 + 1.f) * (b1 - t1 + 1.f);
  const float iw = std::max(0.f, std::min(r0, r1) - std::max(l0, l1) + 1.f);
  const float ih = std::max(0.f, std::min(b0, b1) - std::max(t0, t1) + 1.f);
  const float inter = iw * ih;
  const float uni = a0 + a1 - inter;
  // A union that is not positive, as inverted boxes can give, yields 0 instead of a division by
  // it.
  return uni > 0.f ? inter / uni : 0.f;
}

TrackerBasedAugust::TrackerBasedAugust(std::shared_ptr<august::August> august)
    : august_(std::move(august)) {
  if (!august_) throw CV_Common_Exception("cascade tracker without a model", -1);
  score_threshold_ = august_->GetScoreThreshold();
}

// The pointer refers to an element of current_targets; do not hold it across a call that changes
// the list.
LandmarkTrackerBase::target_type* TrackerBasedAugust::GetTarget(int index) {
  return index >= 0 && static_cast<size_t>(index) < current_targets.size()
             ? &current_targets[static_cast<size_t>(index)]
             : nullptr;
}

// Box i belongs to target i; Track relies on this order when it pairs predictions with targets.
std::vector<august_box> TrackerBasedAugust::to_august_boxes() const {
  std::vector<august_box> boxes;
  boxes.reserve(current_targets.size());
  for (const target_type& t : current_targets) {
    august_box b;
    b.left = static_cast<float>(t.detect_result.rect.left);
    b.top = static_cast<float>(t.detect_result.rect.top);
    b.right = static_cast<float>(t.detect_result.rect.right);
    b.bottom = static_cast<float>(t.detect_result.rect.bottom);
    b.score = t.detect_result.score;
    b.label = 0;
    b.reserved = -1;
    boxes.push_back(b);
  }
  return boxes;
}

void TrackerBasedAugust::RefreshBoxes(bool force) { august_->set_box_cache(to_august_boxes(), force); }

void TrackerBasedAugust::CacheImage(const cv_image_t* frame) {
  // Size and format are recorded only when the model reports that it took the image, so they
  // describe the last frame it accepted.
  if (frame == nullptr || !august_->update_image_cache(frame)) return;
  cached_ = true;
  cached_width_ = frame->width;
  cached_height_ = frame->height;
  cached_format_ = frame->pixel_format;
}

void TrackerBasedAugust::ResetOnFrameChange(const cv_image_t* frame) {
  // With nothing cached there is nothing to compare, so the first frame after construction or
  // Reset is accepted at any size.
  if (!cached_ || frame == nullptr) return;
  if (frame->width == cached_width_ && frame->height == cached_height_ &&
      frame->pixel_format == cached_format_)
    return;
  DZ_LOGW("cascade tracker: the frame changed from %dx%d format %d to %dx%d format %d; targets "
          "dropped",
          cached_width_, cached_height_, cached_format_, frame->width, frame->height,
          frame->pixel_format);
  Reset();
}

// next_id_ is left alone, so ids given out before a reset do not come back for new targets.
void TrackerBasedAugust::Reset() {
  current_targets.clear();
  august_->Reset();
  cached_ = false;
}

void TrackerBasedAugust::RaiseNextId(int64_t id) {
  // Unassigned ids (negative) never move the counter.
  if (id >= 0 && static_cast<uint64_t>(id) >= next_id_) next_id_ = static_cast<uint64_t>(id) + 1;
}

int TrackerBasedAugust::AddTargets(const cv_image_t* detect_image, cv_detection_result_t* results,
                                   int count, int max_targets, const cv_image_t* frame,
                                   cv_orientation orientation, float scale, const cv_rect_t* roi) {
  if (detect_image == nullptr || frame == nullptr) return 0;
  ResetOnFrameChange(frame);
  // Counted after the possible reset, so targets dropped for a changed frame are not part of the
  // difference. The result is negative when more targets are lost than added.
  const int before = static_cast<int>(current_targets.size());
  std::vector<cv_detection_result_t> kept;
  const int origin[2] = {roi != nullptr ? roi->left : 0, roi != nullptr ? roi->top : 0};
  for (int i = 0; results != nullptr && i < count; ++i) {
    cv_detection_result_t d = results[i];
    const cv_rect_t& r = d.rect;
    // Checked while the rectangle is still in detect_image coordinates; the mapping to the frame
    // and its clamping come after.
    if (!(r.right > r.left && r.bottom > r.top && r.left >= 0 && r.top >= 0 &&
          r.right <= detect_image->width && r.bottom <= detect_image->height))
      continue;
    restore_target_coordinates(&d.rect, nullptr, 0, detect_image->width, detect_image->height,
                               orientation, roi != nullptr ? origin : nullptr, scale);
    d.rect.left = std::max(d.rect.left, 0);
    d.rect.top = std::max(d.rect.top, 0);
    if (d.rect.right >= frame->width) d.rect.right = frame->width - 1;
    if (d.rect.bottom >= frame->height) d.rect.bottom = frame->height - 1;
    kept.push_back(d);
  }
  std::vector<bool> used(kept.size(), false);
  target_list next;
  for (target_type& t : current_targets) {
    // The first detection above kConfirmIou wins, not the best one. The target keeps its id and
    // rectangle and takes only score, label and rotation. The break is required because t has been
    // moved from. Targets that match no detection are not carried into next and so end here.
    for (size_t j = 0; j < kept.size(); ++j) {
      if (Iou(t.detect_result.rect, kept[j].rect) > kConfirmIou) {
        t.detect_result.score = kept[j].score;
        t.detect_result.label = kept[j].label;
        t.detect_result.rotation = kept[j].rotation;
        used[j] = true;
        next.push_back(std::move(t));
        break;
      }
    }
  }
  for (size_t j = 0; j < kept.size(); ++j) {
    // The limit holds back new targets only; confirmed ones stay even beyond it. A negative
    // max_targets counts as 0.
    if (next.size() >= static_cast<size_t>(std::max(max_targets, 0))) break;
    if (used[j]) continue;
    target_type t;
    t.detect_result = kept[j];
    // -1 marks a target that has no prediction yet, which makes Track take the first one whatever
    // its overlap.
    t.result.aux1 = -1;
    t.result.aux2 = kept[j].score;
    t.result.score = kept[j].score;
    t.id = static_cast<int64_t>(next_id_++);
    next.push_back(std::move(t));
  }
  current_targets.swap(next);
  // The model must hold the new list before Track runs, or its predictions would not line up with
  // the targets.
  RefreshBoxes(true);
  CacheImage(frame);
  Track(frame);
  return static_cast<int>(current_targets.size()) - before;
}

void TrackerBasedAugust::Track(const cv_image_t* frame) {
  if (current_targets.empty() || frame == nullptr) return;
  ResetOnFrameChange(frame);
  // The reset may just have emptied the list.
  if (current_targets.empty()) return;
  std::vector<std::vector<float>> landmarks;
  const std::vector<august_box> predicted = august_->Track(frame, &landmarks);
  // Without equal sizes the pairing by index means nothing, so no target is touched.
  if (predicted.size() != current_targets.size()) {
    DZ_LOGW("cascade tracker: %zu predictions for %zu targets; targets kept", predicted.size(),
            current_targets.size());
    return;
  }
  // Score filter (a score above 1 is a percentage) and clamping.
  std::vector<august_box> clamped = predicted;
  std::vector<size_t> order;
  for (size_t i = 0; i < predicted.size(); ++i) {
    const float s = predicted[i].score;
    // With a threshold of 0.5, a score of 0.6 passes as a fraction and 80 passes because it
    // exceeds 50, while 40 fails. A NaN score fails both comparisons.
    const bool keep = s <= 1.f ? s > score_threshold_ : s > 100.f * score_threshold_;
    if (!keep) continue;
    ClampToFrame(clamped[i], frame->width, frame->height);
    order.push_back(i);
  }
  // Overlap suppression, highest score first.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return predicted[a].score > predicted[b].score; });
  std::vector<bool> alive(predicted.size(), false);
  for (size_t i : order) alive[i] = true;
  for (size_t x = 0; x < order.size(); ++x) {
    // A box that was itself suppressed does not suppress others.
    if (!alive[order[x]]) continue;
    const august_box& a = clamped[order[x]];
    for (size_t y = x + 1; y < order.size(); ++y) {
      const august_box& b = clamped[order[y]];
      if (alive[order[y]] &&
          august_box_iou(a.left, a.top, a.right, a.bottom, b.left, b.top, b.right, b.bottom) >
              kSuppressIou)
        alive[order[y]] = false;
    }
  }
  target_list next;
  std::vector<august_box> boxes;
  // Walks in target order, not score order, so the survivors keep their places in the list.
  for (size_t i = 0; i < predicted.size(); ++i) {
    if (!alive[i]) continue;
    target_type& t = current_targets[i];
    const august_box& c = clamped[i];
    // A 100 x 100 box shifted by 1 pixel overlaps 9900 / 10100 = 0.98 and is left as it is;
    // shifted by 3 it overlaps 9700 / 10300 = 0.94 and is replaced. When the box stays, the old
    // score and points stay with it, so the three always belong together.
    if (t.result.aux1 == -1 || Iou(t.detect_result.rect, c) < kKeepIou) {
      t.result.aux1 = 1;
      t.result.aux2 = c.score;
      t.result.score = c.score;
      t.detect_result.rect = {dz::saturate_f32_to_i32(c.left), dz::saturate_f32_to_i32(c.top),
                              dz::saturate_f32_to_i32(c.right), dz::saturate_f32_to_i32(c.bottom)};
      if (i < landmarks.size() && !landmarks[i].empty()) {
        const std::vector<float>& l = landmarks[i];
        t.result.points.clear();
        // The list is flat x, y pairs; a last value without a partner is ignored.
        for (size_t p = 0; p + 1 < l.size(); p += 2) t.result.points.push_back({l[p], l[p + 1], 0.f});
      }
    }
    next.push_back(std::move(t));
    // The model gets its own unclamped box back, so a face leaving the frame is not cut smaller on
    // each pass. Only the reported rectangle is clamped.
    boxes.push_back(predicted[i]);
  }
  current_targets.swap(next);
  // Forced only when a target was lost.
  august_->set_box_cache(boxes, boxes.size() < predicted.size());
  CacheImage(frame);
}

void TrackerBasedAugust::RemoveTargets(const std::set<int64_t>& ids) {
  current_targets.erase(std::remove_if(current_targets.begin(), current_targets.end(),
                                       [&](const target_type& t) { return ids.count(t.id) != 0; }),
                        current_targets.end());
  RefreshBoxes(true);
}

void TrackerBasedAugust::MergeTargets(const target_list& incoming, const cv_image_t* frame) {
  ResetOnFrameChange(frame);
  // Fixed before the loop, so incoming targets are compared with those held at the start and not
  // with one another.
  const size_t held = current_targets.size();
  bool appended = false;
  for (const target_type& t : incoming) {
    bool skip = false;
    for (size_t i = 0; i < held && !skip; ++i)
      skip = current_targets[i].id == t.id ||
             Iou(current_targets[i].detect_result.rect, t.detect_result.rect) > kSuppressIou;
    if (skip) continue;
    current_targets.push_back(t);
    // Keeps ids assigned later from colliding with the one just taken over.
    RaiseNextId(t.id);
    appended = true;
  }
  RefreshBoxes(true);
  if (appended) CacheImage(frame);
}

void TrackerBasedAugust::SetTargets(target_list& incoming, const cv_image_t* frame) {
  if (frame != nullptr) ResetOnFrameChange(frame);
  // The caller's list receives the targets held until now, which is an empty list if the frame
  // change reset them.
  current_targets.swap(incoming);
  for (const target_type& t : current_targets) RaiseNextId(t.id);
  RefreshBoxes(true);
  if (frame != nullptr) CacheImage(frame);
}

}  // namespace vizov
