// Mouth, tongue and expression-coefficient aligners.
#include <algorithm>
#include <cmath>

#include "AlignmentLandmarkParts.h"
#include "face_records.h"
#include "json_params.h"
#include "json_read.h"
#include "model_package.h"

namespace vizov {

bool AlignmentLandmarkMouth::Init(ModelPackage* package) {
  if (!AlignmentLandmarkBase::Init(package)) return false;
  stab_threshold_.push_back(0.1f);
  SetRegionParams(0, 1.5f);
  return true;
}

void AlignmentLandmarkMouth::SetRegionParams(int min_part_size, float region_scale) {
  min_part_size_ = min_part_size;
  region_scale_ = region_scale;
}

bool AlignmentLandmarkMouth::GetPartRegion(int, float* left, float* top, float* scale,
                                           std::vector<imgbase::Point2f>* reference) {
  const auto& P = face_points_;
  const float width = std::fabs(P[90].x - P[84].x), height = std::fabs(P[93].y - P[87].y);
  const float size = std::max(width, height);
  if (size < static_cast<float>(min_part_size_)) return false;
  const float cx = (P[84].x + P[90].x) / 2, cy = (P[87].y + P[93].y) / 2;
  const float s = size * region_scale_;
  *left = cx - s / 2;
  *top = cy - s / 2;
  *scale = static_cast<float>(input_width_) / s;
  reference->push_back({*left, *top});
  reference->push_back({cx, cy});
  return true;
}

bool AlignmentLandmarkMouth::DecodeOutput(PartAlignResult& result) {
  DecodePoints(result);
  return true;
}

bool AlignmentLandmarkTongue::Init(ModelPackage* package) {
  if (!AlignmentLandmarkBase::Init(package)) return false;
  if (!package->ReadCustomModelFiles(
          "param",
          [](const char*, std::istream& in, void* user) {
            const nlohmann::json doc = protector::ParseJsonDocument(in);
            const nlohmann::json& score = hunter_json::Member(doc, "use_tongue_score");
            const nlohmann::json& occ = hunter_json::Member(doc, "use_tongue_occ");
            if (!score.is_boolean() || !occ.is_boolean()) return false;
            auto* self = static_cast<AlignmentLandmarkTongue*>(user);
            self->use_tongue_score_ = score.get<bool>();
            self->use_tongue_occ_ = occ.get<bool>();
            return true;
          },
          this))
    return false;
  stab_threshold_.push_back(0.f);
  min_part_size_ = 0;
  region_scale_ = 1.5f;
  return true;
}

bool AlignmentLandmarkTongue::GetPartRegion(int, float* left, float* top, float* scale,
                                            std::vector<imgbase::Point2f>*) {
  const auto& P = face_points_;
  // Signed: swapped corners give a negative size, which is refused.
  const float size = std::max(P[90].x - P[84].x, P[93].y - P[87].y);
  if (size < static_cast<float>(min_part_size_)) return false;
  const float s = size * region_scale_;
  *left = (P[84].x + P[90].x) / 2 - s / 2;
  *top = (P[87].y + P[93].y) / 2 - s / 2;
  *scale = static_cast<float>(input_width_) / s;
  return true;
}

bool AlignmentLandmarkTongue::DecodeOutput(PartAlignResult& result) {
  DecodePoints(result);
  if (use_tongue_score_) {
    const float* v = OutputValues(1, 2);
    if (v != nullptr) result.scores.push_back(v[1]);
  }
  if (use_tongue_occ_ && !outputs_.empty()) {
    const std::array<int, 4>& shape = outputs_[0].shape_;
    const int64_t c = static_cast<int64_t>(std::max(shape[1], 0)) * std::max(shape[2], 0) *
                      std::max(shape[3], 0);
    const int64_t pairs = (c + 1) / 2;
    const float* v = OutputValues(2, 2 * pairs);
    if (v != nullptr) {
      result.flags.assign(static_cast<size_t>(c), 0);
      for (int64_t k = 0; k < pairs; ++k) result.flags[static_cast<size_t>(k)] = v[2 * k] <= v[2 * k + 1] ? 1 : 0;
    }
  }
  return true;
}

bool AlignmentLandmarkArkit::Init(ModelPackage* package) {
  return LoadNetwork(package, "arkit") && CheckRunnable();
}

bool AlignmentLandmarkArkit::Align(const cv_image_t* image, const cv_landmarks_extra_t* face,
                                   int face_id, cv_landmarks_t* out) {
  PartAlignResult result;
  if (out == nullptr || !RunPipeline(image, face, face_id, &result)) return false;
  RecordContents contents;
  contents.xyz.assign(result.scores.size() * 3, 0.f);
  contents.per_point = result.scores;
  FillRecord(contents, out);
  return true;
}

bool AlignmentLandmarkArkit::GetPartRegion(int, float* left, float* top, float* scale,
                                           std::vector<imgbase::Point2f>*) {
  *left = 0.f;
  *top = 0.f;
  *scale = static_cast<float>(input_width_) / face_crop_size_;
  return true;
}

bool AlignmentLandmarkArkit::DecodeOutput(PartAlignResult& result) {
  if (outputs_.empty() || outputs_[0].shape_[0] != item_count_) return false;
  const int64_t c = std::max(outputs_[0].shape_[1], 0);
  const float* v = OutputValues(0, c);
  if (v == nullptr) return false;
  result.scores.assign(v, v + c);
  return true;
}

}  // namespace vizov
