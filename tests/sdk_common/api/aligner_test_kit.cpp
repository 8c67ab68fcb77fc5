#include "aligner_test_kit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cv_common_detection.h"

namespace vizov {
namespace testkit {

std::vector<cv_rect_t> World::Visible(const cv_image_t* image) const {
  std::vector<cv_rect_t> out;
  for (const cv_rect_t& f : faces(image->timestamp_sec)) {
    if (f.right > 0 && f.bottom > 0 && f.left < image->width && f.top < image->height)
      out.push_back(f);
  }
  return out;
}

void PlaceOn(landmarks_result& result, const cv_rect_t& face, float score) {
  const float l = static_cast<float>(face.left), t = static_cast<float>(face.top);
  const float r = static_cast<float>(face.right), b = static_cast<float>(face.bottom);
  result.points = {{l, t, 0.f}, {r, b, 0.f}, {(l + r) / 2, (t + b) / 2, 0.f}};
  result.score = score;
}

void ScriptedAligner::AlignBatch(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                                 landmarks_result** results, int degree) {
  batch_calls.push_back(Call{image, image->pixel_format, rects, degree, {}, {}});
  if (image->pixel_format == CV_PIX_FMT_GRAY8)
    batch_calls.back().row.assign(image->data, image->data + image->width);
  for (size_t i = 0; i < rects.size(); ++i) {
    float score = 0.9f;
    if (!batch_scores.empty()) {
      score = batch_scores.front();
      batch_scores.pop_front();
    }
    PlaceOn(*results[i], rects[i], score);
    results[i]->matrix = batch_matrix;
    if (on_batch) on_batch(*results[i]);
  }
}

std::vector<imgbase::Point2f> ScriptedAligner::GetMeanPose() {
  return mean_pose.empty() ? AlignerBase::GetMeanPose() : mean_pose;
}

void ScriptedAligner::AlignRects(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                                 const std::vector<float>& degrees, landmarks_result** results) {
  AlignBatch(image, rects, results, 0);
  batch_calls.back().first_x = degrees;
}

void ScriptedAligner::AlignInCrops(const cv_image_t* image, landmarks_result** results, int count) {
  if (!on_crops) return AlignerBase::AlignInCrops(image, results, count);
  for (int i = 0; i < count; ++i) {
    crop_inputs.push_back(*results[i]);
    on_crops(*results[i]);
  }
}

void ScriptedAligner::Align(const cv_image_t* image, landmarks_result** results, int count) {
  Call call{image, image->pixel_format, {}, 0, {}, {}};
  for (int i = 0; i < count; ++i) {
    landmarks_result& r = *results[i];
    align_inputs.push_back(r);
    call.first_x.push_back(r.points.empty() ? -1.f : r.points[0].x);
    if (on_align) {
      on_align(r);
      continue;
    }
    if (!world || r.points.empty()) continue;
    float cx = 0.f, cy = 0.f;
    for (const landmark_point& p : r.points) {
      cx += p.x / static_cast<float>(r.points.size());
      cy += p.y / static_cast<float>(r.points.size());
    }
    const cv_rect_t* best = nullptr;
    float best_d = std::numeric_limits<float>::max();
    const std::vector<cv_rect_t> faces = world->Visible(image);
    for (const cv_rect_t& f : faces) {
      if (cx < f.left || cx > f.right || cy < f.top || cy > f.bottom) continue;
      const float d = std::hypot(cx - (f.left + f.right) / 2.f, cy - (f.top + f.bottom) / 2.f);
      if (d < best_d) {
        best_d = d;
        best = &f;
      }
    }
    if (best != nullptr) {
      const cv_rect_t face = *best;
      PlaceOn(r, face);
    } else {
      r.score = 0.f;
    }
  }
  align_calls.push_back(std::move(call));
}

void ScriptedAligner::RectsFromPoints(const std::vector<landmark_point>* const* points,
                                      cv_rect_t* const* rects, int count, int, int) {
  for (int i = 0; i < count; ++i) {
    const auto& p = *points[i];
    if (p.empty()) continue;
    float l = p[0].x, t = p[0].y, r = p[0].x, b = p[0].y;
    for (const landmark_point& q : p) {
      l = std::min(l, q.x);
      t = std::min(t, q.y);
      r = std::max(r, q.x);
      b = std::max(b, q.y);
    }
    *rects[i] = {static_cast<int>(l), static_cast<int>(t), static_cast<int>(r),
                 static_cast<int>(b)};
  }
}

int WorldDetector::Detect(const cv_image_t* image, cv_detection_result_t** out, int* count) {
  const std::vector<cv_rect_t> faces = world_->Visible(image);
  *count = static_cast<int>(faces.size());
  *out = nullptr;
  if (faces.empty()) return 0;
  *out = new cv_detection_result_t[faces.size()]();
  for (size_t i = 0; i < faces.size(); ++i) {
    (*out)[i].rect = faces[i];
    (*out)[i].score = 0.9f;
  }
  return 0;
}

std::unique_ptr<TrackerBase<cv_detection_result_t, landmarks_result>> AligningFactory::Create() {
  auto aligner = std::make_shared<ScriptedAligner>();
  if (configure) configure(*aligner);
  aligners.push_back(aligner.get());
  return std::make_unique<TrackerBasedAligner>(aligner);
}

}  // namespace testkit
}  // namespace vizov
