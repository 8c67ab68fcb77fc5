// Eyebrow, eyelid and iris aligners.
#include <algorithm>
#include <cmath>

#include "AlignmentLandmarkParts.h"
#include "face_model_common.h"
#include "json_params.h"
#include "json_read.h"
#include "model_package.h"

namespace vizov {

namespace {

// Both sides as two items, the second mirrored.
void SetTwoSides(std::vector<uint8_t>& mirror) { mirror[1] = 1; }

// A square of side s about (cx, cy); the reference points are its corner
// and its centre.
void Square(float cx, float cy, float s, int W, float* left, float* top, float* scale,
            std::vector<imgbase::Point2f>* reference) {
  *left = cx - s / 2;
  *top = cy - s / 2;
  *scale = static_cast<float>(W) / s;
  if (reference != nullptr) {
    reference->push_back({*left, *top});
    reference->push_back({cx, cy});
  }
}

}  // namespace

bool AlignmentLandmarkEyebrow::Init(ModelPackage* package) {
  if (!AlignmentLandmarkBase::Init(package)) return false;
  ResizeItems(2);
  SetTwoSides(mirror_);
  stab_threshold_ = {0.2f, 0.2f};
  min_part_size_ = 0;
  region_scale_ = 1.5f;
  return true;
}

bool AlignmentLandmarkEyebrow::GetPartRegion(int item, float* left, float* top, float* scale,
                                             std::vector<imgbase::Point2f>* reference) {
  static const int kPoints[2][5] = {{33, 37, 67, 35, 34}, {42, 38, 68, 41, 40}};
  const int* k = kPoints[item == 0 ? 0 : 1];
  const auto& P = face_points_;
  const imgbase::Point2f &a = P[k[0]], &b = P[k[1]], &c = P[k[2]], &d = P[k[3]], &e = P[k[4]];
  const float x0 = a.x, x1 = (b.x + c.x) / 2;
  const float ytop = std::min(d.y, e.y), ybottom = std::max(a.y, c.y);
  const float size = std::max(std::fabs(x1 - x0), std::fabs(ybottom - ytop));
  if (size < static_cast<float>(min_part_size_)) return false;
  Square((x0 + x1) / 2, (ytop + ybottom) / 2, size * region_scale_, input_width_, left, top, scale,
         reference);
  return true;
}

bool AlignmentLandmarkEyebrow::DecodeOutput(PartAlignResult& result) {
  DecodePoints(result);
  return true;
}

bool AlignmentLandmarkEyelid::Init(ModelPackage* package) {
  if (!AlignmentLandmarkBase::Init(package)) return false;
  ResizeItems(2);
  SetTwoSides(mirror_);
  stab_threshold_ = {0.f, 0.f};
  min_part_size_ = 0;
  region_scale_ = 4.f;
  return true;
}

namespace {

// The eye of one side: width, pupil, brow height and the inner and outer
// corner x of both eyes.
struct EyeSide {
  float width;
  imgbase::Point2f pupil;
  float brow_y;
  float own_corner_x, other_corner_x;
};

EyeSide EyeOf(const std::vector<imgbase::Point2f>& P, int item) {
  if (item == 0) return {P[55].x - P[52].x, P[74], P[35].y, P[55].x, P[58].x};
  return {P[61].x - P[58].x, P[77], P[40].y, P[58].x, P[55].x};
}

}  // namespace

bool AlignmentLandmarkEyelid::GetPartRegion(int item, float* left, float* top, float* scale,
                                            std::vector<imgbase::Point2f>* reference) {
  const EyeSide e = EyeOf(face_points_, item);
  const float h = region_scale_;
  const float q = e.other_corner_x / h + e.own_corner_x * (h - 1) / h;
  const float u = item == 0 ? q - e.pupil.x : e.pupil.x - q;
  if (std::fabs(e.width) < static_cast<float>(min_part_size_)) return false;
  const float s = std::max(2 * u, e.pupil.y - e.brow_y);
  Square(e.pupil.x, e.pupil.y, s, input_width_, left, top, scale, reference);
  return true;
}

bool AlignmentLandmarkEyelid::DecodeOutput(PartAlignResult& result) {
  DecodePoints(result);
  return true;
}

bool AlignmentLandmarkIris::Init(ModelPackage* package) {
  if (!AlignmentLandmarkBase::Init(package)) return false;
  ResizeItems(2);
  SetTwoSides(mirror_);
  stab_threshold_.clear();
  iris_threshold_ = 0.8f;
  iris_target_ = 0.8f;
  return package->ReadCustomModelFiles(
      "param",
      [](const char*, std::istream& in, void* user) {
        const nlohmann::json doc = protector::ParseJsonDocument(in);
        if (doc.is_discarded()) return false;
        const nlohmann::json& t = hunter_json::Member(doc, "iris_thr_");
        if (t.is_number()) *static_cast<float*>(user) = hunter_json::Float(t);
        return true;
      },
      &iris_threshold_);
}

bool AlignmentLandmarkIris::GetPartRegion(int item, float* left, float* top, float* scale,
                                          std::vector<imgbase::Point2f>*) {
  const EyeSide e = EyeOf(face_points_, item);
  const float q = 0.75f * e.own_corner_x + 0.25f * e.other_corner_x;
  const float u = std::fabs(q - e.pupil.x);
  const float s = std::max(2 * u, e.pupil.y - e.brow_y);
  Square(e.pupil.x, e.pupil.y, s, input_width_, left, top, scale, nullptr);
  return true;
}

bool AlignmentLandmarkIris::DecodeOutput(PartAlignResult& result) {
  DecodePoints(result);
  if (outputs_.size() != 2) return true;
  // The first value of each item: positions 0 and 2.
  const float* v = OutputValues(1, 3);
  if (v == nullptr) return true;
  result.scores.push_back(RemapScore(v[0], iris_threshold_, iris_target_));
  result.scores.push_back(RemapScore(v[2], iris_threshold_, iris_target_));
  return true;
}

}  // namespace vizov
