#include "TrackerTemplateFacial.h"

#include <cmath>
#include <utility>

#include "imgproc/cv_common_exception.h"
#include "utils/log.h"
#include "vizov/compact_track/restore_coordinates.h"

namespace vizov {

mapped_detections MapNewDetections(const cv_image_t* detect_image,
                                   const cv_detection_result_t* results, int count,
                                   cv_orientation orientation, float scale, const cv_rect_t* roi,
                                   const std::function<bool(const cv_rect_t&)>& duplicate) {
  mapped_detections out;
  if (detect_image == nullptr || results == nullptr || count <= 0) return out;
  const int origin[2] = {roi != nullptr ? roi->left : 0, roi != nullptr ? roi->top : 0};
  for (int i = 0; i < count; ++i) {
    cv_rect_t box = results[i].rect;
    restore_target_coordinates(&box, nullptr, 0, detect_image->width, detect_image->height,
                               orientation, roi != nullptr ? origin : nullptr, scale);
    if (duplicate(box)) continue;
    out.boxes.push_back(box);
    out.records.push_back(results[i]);
  }
  return out;
}

bool TrackerTemplateFacial::FaceBoxOf(const landmarks_result& landmarks, rotated_face_box* out) {
  // Landmarks short of the mean shape (a failed alignment that still passed
  // the score threshold) cannot place a face: the target is lost.
  try {
    *out = aligner->RotatedRectFromPoints(landmarks);
    return true;
  } catch (const CV_Common_Exception&) {
    DZ_LOGW("facial template tracker: %zu landmarks place no face", landmarks.points.size());
    return false;
  }
}

TrackerTemplateFacial::TrackerTemplateFacial(std::shared_ptr<AlignerBase> a,
                                             std::shared_ptr<TemplateCore> c)
    : aligner(std::move(a)), core(std::move(c)) {
  if (!aligner || !core) throw CV_Common_Exception("facial template tracker without models", -1);
  align_threshold = aligner->GetAlignThreshold();
  iou_smooth_threshold = core->iou_smooth_threshold;
  quality_threshold = aligner->GetQualityThreshold();
  roll_smooth_threshold = aligner->GetRollSmoothThreshold();
  use_bilateral_smooth = core->use_bilateral_smooth;
  duplicate_iou = 0.2f;
  rotation_estimate = true;
  next_id = 0;
}

void TrackerTemplateFacial::ExtendPreviousLists(size_t from) {
  prev_rects.resize(std::min(prev_rects.size(), from));
  prev_bboxes.resize(std::min(prev_bboxes.size(), from));
  for (size_t i = prev_rects.size(); i < targets.size(); ++i) {
    prev_rects.push_back(targets[i].result.state.rect);
    prev_bboxes.push_back(targets[i].detect_result.rect);
  }
}

int TrackerTemplateFacial::AddTargets(const cv_image_t* detect_image,
                                      cv_detection_result_t* results, int count, int max_targets,
                                      const cv_image_t* frame, cv_orientation orientation,
                                      float scale, const cv_rect_t* roi) {
  const mapped_detections found =
      MapNewDetections(detect_image, results, count, orientation, scale, roi,
                       [this](const cv_rect_t& box) { return OverlapsHeld(box); });
  if (found.boxes.empty()) return 0;
  const size_t n = found.boxes.size();
  const float start = 360.f - 90.f * static_cast<float>(orientation);
  std::vector<float> refined(n, start);
  if (core->RefineAngle(frame, found.boxes, refined) != 0) return 0;
  const std::vector<float>& angles = rotation_estimate ? refined : std::vector<float>(n, start);

  target_list fresh(n);
  std::vector<landmarks_result*> marks(n);
  for (size_t k = 0; k < n; ++k) {
    fresh[k].detect_result = found.records[k];
    marks[k] = &fresh[k].result.landmarks;
  }
  aligner->AlignRects(frame, found.boxes, angles, marks.data());

  target_list kept;
  std::vector<cv_rect_t> boxes, point_boxes;
  std::vector<float> kept_angles;
  for (size_t k = 0; k < n; ++k) {
    rotated_face_box geo;
    if (fresh[k].result.landmarks.score < align_threshold ||
        !FaceBoxOf(fresh[k].result.landmarks, &geo))
      continue;
    boxes.push_back(geo.upright);
    point_boxes.push_back(geo.bounds);
    kept_angles.push_back(geo.roll);
    kept.push_back(std::move(fresh[k]));
  }
  if (kept.empty()) return 0;
  std::vector<track_state> states;
  if (core->InitTemplate(frame, boxes, kept_angles, states) != 0) return 0;

  // The previous-box lists grow only for the targets appended.
  return AppendNewTargets(kept, max_targets, [&](size_t k, target_type& t) {
    t.result.state = std::move(states[k]);
    t.detect_result.rect = point_boxes[k];
    prev_rects.push_back(t.result.state.rect);
    prev_bboxes.push_back(point_boxes[k]);
  });
}

void TrackerTemplateFacial::RemoveTargets(const std::set<int64_t>& ids) {
  std::vector<cv_rect_t> rects, bboxes;
  target_list rest;
  for (size_t i = 0; i < targets.size(); ++i) {
    if (ids.count(targets[i].id) != 0) continue;
    rest.push_back(std::move(targets[i]));
    if (i < prev_rects.size()) rects.push_back(prev_rects[i]);
    if (i < prev_bboxes.size()) bboxes.push_back(prev_bboxes[i]);
  }
  targets.swap(rest);
  prev_rects.swap(rects);
  prev_bboxes.swap(bboxes);
  ExtendPreviousLists(targets.size());
}

void TrackerTemplateFacial::MergeTargets(const target_list& incoming, const cv_image_t* frame) {
  const size_t held = targets.size();
  TrackerTemplateBase::MergeTargets(incoming, frame);
  ExtendPreviousLists(held);
}

void TrackerTemplateFacial::SetTargets(target_list& incoming, const cv_image_t* frame) {
  TrackerTemplateBase::SetTargets(incoming, frame);
  ExtendPreviousLists(0);
}

void TrackerTemplateFacial::Reset() {
  targets.clear();
  prev_rects.clear();
  prev_bboxes.clear();
}

void TrackerTemplateFacial::Track(const cv_image_t* frame) {
  if (targets.empty()) return;
  ExtendPreviousLists(std::min(prev_rects.size(), prev_bboxes.size()));
  const size_t n = targets.size();
  std::vector<track_state> states(n);
  for (size_t i = 0; i < n; ++i) states[i] = targets[i].result.state;
  if (core->Track(frame, states) != 0) return;

  // Everything below works on copies: a failed re-initialisation leaves the
  // call without effect.
  target_list work = targets;
  std::vector<cv_rect_t> rects = prev_rects, bboxes = prev_bboxes;
  std::vector<cv_rect_t> boxes(n);
  std::vector<float> angles(n);
  std::vector<landmarks_result*> marks(n);
  for (size_t i = 0; i < n; ++i) {
    const cv_rect_t& r = states[i].rect;
    const cv_rect_t& u = states[i].upright_rect;
    if (!use_bilateral_smooth && template_box_overlap(bboxes[i], u) > iou_smooth_threshold) {
      boxes[i] = rects[i];
    } else {
      boxes[i] = r;
      rects[i] = r;
      bboxes[i] = u;
    }
    angles[i] = states[i].angle;
    marks[i] = &work[i].result.landmarks;
  }
  aligner->AlignRects(frame, boxes, angles, marks.data());

  target_list next;
  std::vector<cv_rect_t> next_rects, next_bboxes;
  std::vector<size_t> queued;  // indices into next
  std::vector<cv_rect_t> queued_boxes;
  std::vector<float> queued_angles;
  std::vector<track_state> queued_states;
  for (size_t i = 0; i < n; ++i) {
    target_type& t = work[i];
    if (t.result.landmarks.score < align_threshold) continue;
    if (OverlapsAny(t.detect_result.rect, next)) continue;
    rotated_face_box geo;
    if (!FaceBoxOf(t.result.landmarks, &geo)) continue;
    float a = states[i].angle;
    if (std::fabs(a - geo.roll) >= roll_smooth_threshold) a = geo.roll;
    t.detect_result.rect = geo.bounds;
    if (t.result.landmarks.score > quality_threshold) {
      queued.push_back(next.size());
      queued_boxes.push_back(geo.upright);
      queued_angles.push_back(a);
      queued_states.push_back(states[i]);
    } else {
      track_state& s = t.result.state;
      s.rect = geo.upright;
      s.score = states[i].score;
      s.angle = a;
      s.filter = states[i].filter;
    }
    next.push_back(std::move(t));
    next_rects.push_back(rects[i]);
    next_bboxes.push_back(bboxes[i]);
  }
  if (!queued.empty()) {
    if (core->InitTemplate(frame, queued_boxes, queued_angles, queued_states) != 0) {
      DZ_LOGW("facial template tracker: re-initialisation failed; the frame is not applied");
      return;
    }
    for (size_t q = 0; q < queued.size(); ++q)
      next[queued[q]].result.state = std::move(queued_states[q]);
  }
  targets.swap(next);
  prev_rects.swap(next_rects);
  prev_bboxes.swap(next_bboxes);
}

}  // namespace vizov
