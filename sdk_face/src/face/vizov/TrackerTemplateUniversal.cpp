#include "TrackerTemplateUniversal.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <utility>

#include "TrackerTemplateFacial.h"
#include "imgproc/cv_common_exception.h"
#include "utils/log.h"

namespace vizov {

namespace {

// The refine records of one call, released with the call.
struct RefineOutput {
  refined_box* records = nullptr;
  ~RefineOutput() { delete[] records; }
};

}  // namespace

TrackerTemplateUniversal::TrackerTemplateUniversal(std::shared_ptr<Pose> p,
                                                   std::shared_ptr<Refine> r,
                                                   std::shared_ptr<TemplateCore> c)
    : pose(std::move(p)), refine(std::move(r)), core(std::move(c)) {
  if (!pose || !refine || !core)
    throw CV_Common_Exception("universal template tracker without models", -1);
  low_threshold = refine->low_threshold;
  high_threshold = refine->high_threshold;
  iou_smooth_threshold = core->iou_smooth_threshold;
  roll_smooth_threshold = refine->roll_smooth_threshold;
  angle_step = refine->rotate_type == "cls" ? refine->class_step : 0.f;
  duplicate_iou = 0.2f;
  rotation_estimate = false;
  next_id = 0;
}

int TrackerTemplateUniversal::AddTargets(const cv_image_t* detect_image,
                                         cv_detection_result_t* results, int count,
                                         int max_targets, const cv_image_t* frame,
                                         cv_orientation orientation, float scale,
                                         const cv_rect_t* roi) {
  const mapped_detections found =
      MapNewDetections(detect_image, results, count, orientation, scale, roi,
                       [this](const cv_rect_t& box) { return OverlapsHeld(box); });
  if (found.boxes.empty()) return 0;
  const size_t n = found.boxes.size();
  std::vector<float> angles(n, orientation == 0 ? 0.f : 360.f - 90.f * static_cast<float>(orientation));
  if (rotation_estimate && pose->GetRoll(frame, found.boxes, angles) != 0) return 0;
  RefineOutput refined;
  if (refine->GetRefine(frame, found.boxes, angles, &refined.records) != 0 ||
      refined.records == nullptr)
    return 0;

  target_list kept;
  std::vector<cv_rect_t> boxes;
  std::vector<float> kept_angles;
  for (size_t k = 0; k < n; ++k) {
    const refined_box& r = refined.records[k];
    if (r.score < low_threshold) continue;
    target_type t;
    t.detect_result = found.records[k];
    t.detect_result.rect = r.rotated_box;
    kept.push_back(std::move(t));
    boxes.push_back(r.box);
    kept_angles.push_back(r.roll);
  }
  if (kept.empty()) return 0;
  std::vector<track_state> states;
  if (core->InitTemplate(frame, boxes, kept_angles, states) != 0) return 0;
  return AppendNewTargets(kept, max_targets,
                          [&](size_t k, target_type& t) { t.result = std::move(states[k]); });
}

float TrackerTemplateUniversal::DebounceAngle(angle_history& h, float a) const {
  if (h.angles.size() < h.limit) {
    h.angles.push_back(a);
    return a;
  }
  if (!h.angles.empty()) h.angles.erase(h.angles.begin());
  h.angles.push_back(a);
  const std::set<float> distinct(h.angles.begin(), h.angles.end());
  if (distinct.size() >= 3 || h.angles.size() < 3) return a;
  const double spread = static_cast<double>(*distinct.rbegin()) - *distinct.begin();
  const double step = angle_step;
  if (spread <= step || spread >= 360.0 - step) {
    const size_t last = h.angles.size() - 1;
    const float previous = h.angles[last - 1], before = h.angles[last - 2];
    const float result = (a == previous || a == before) ? a : previous;
    h.angles[last] = result;
    return result;
  }
  return a;
}

void TrackerTemplateUniversal::Track(const cv_image_t* frame) {
  if (targets.empty()) return;
  const size_t n = targets.size();
  std::vector<track_state> states(n);
  for (size_t i = 0; i < n; ++i) states[i] = targets[i].result;
  if (core->Track(frame, states) != 0) return;
  std::vector<cv_rect_t> rects(n);
  std::vector<float> angles(n);
  for (size_t i = 0; i < n; ++i) {
    rects[i] = states[i].rect;
    angles[i] = states[i].angle;
  }
  RefineOutput refined;
  if (refine->GetRefine(frame, rects, angles, &refined.records) != 0 || refined.records == nullptr)
    return;

  // Copies: a failed re-initialisation leaves the targets as they were.
  target_list work = targets;
  std::vector<float> chosen(n);
  std::vector<cv_rect_t> boxes(n);
  for (size_t i = 0; i < n; ++i) {
    const refined_box& r = refined.records[i];
    track_state& s = states[i];
    if (std::fabs(s.angle - r.roll) >= roll_smooth_threshold) s.angle = r.roll;
    chosen[i] = s.angle;
    cv_rect_t A = r.box, B = r.rotated_box;
    if (template_box_overlap(work[i].detect_result.rect, B) > iou_smooth_threshold) {
      B = work[i].detect_result.rect;
      A = work[i].result.rect;
    }
    work[i].detect_result.rect = B;
    s.rect = A;
    boxes[i] = A;
  }

  target_list next;
  std::vector<size_t> queued;
  std::vector<cv_rect_t> queued_boxes;
  std::vector<float> queued_angles;
  std::vector<track_state> queued_states;
  for (size_t i = 0; i < n; ++i) {
    target_type& t = work[i];
    const float s = refined.records[i].score;
    states[i].score = s;
    if (s < low_threshold) continue;
    if (OverlapsAny(t.detect_result.rect, next)) continue;
    angle_history& h = histories[static_cast<int32_t>(static_cast<uint64_t>(t.id))];
    const float angle = DebounceAngle(h, chosen[i]);
    h.seen = true;
    if (s > high_threshold) {
      queued.push_back(next.size());
      queued_boxes.push_back(boxes[i]);
      queued_angles.push_back(angle);
      queued_states.push_back(states[i]);
    } else {
      t.result.rect = states[i].rect;
      t.result.score = s;
      t.result.angle = angle;
    }
    next.push_back(std::move(t));
  }
  if (!queued.empty()) {
    if (core->InitTemplate(frame, queued_boxes, queued_angles, queued_states) != 0) {
      DZ_LOGW("universal template tracker: re-initialisation failed; the frame is not applied");
      return;
    }
    for (size_t q = 0; q < queued.size(); ++q) next[queued[q]].result = std::move(queued_states[q]);
  }
  targets.swap(next);
  for (auto it = histories.begin(); it != histories.end();) {
    if (!it->second.seen) {
      it = histories.erase(it);
    } else {
      it->second.seen = false;
      ++it;
    }
  }
}

}  // namespace vizov
