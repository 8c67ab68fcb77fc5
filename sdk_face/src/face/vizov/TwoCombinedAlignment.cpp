#include "TwoCombinedAlignment.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "dz/assert.h"
#include "imgproc/cv_common_exception.h"
#include "utils/log.h"

namespace vizov {

namespace {

[[noreturn]] void Refuse(const char* check) {
  dz::assert_print(__FILE__, __LINE__, check);
  DZ_LOGE("combined alignment refused: %s", check);
  throw CV_Common_Exception(check, -8);
}

// Non-negative remainder.
int Mod360(int v) { return ((v % 360) + 360) % 360; }

}  // namespace

constexpr int TwoCombinedAlignment::ROTATION_SEARCH_ORDER[4];

TwoCombinedAlignment::TwoCombinedAlignment(std::unique_ptr<AlignerBase> first,
                                           std::unique_ptr<AlignerBase> second)
    : aligner1_(std::move(first)), aligner2_(std::move(second)) {
  if (!aligner1_ || !aligner2_) Refuse("aligner1_ && aligner2_");
  const std::vector<int> second_formats = aligner2_->GetSupportedFormats();
  const std::vector<int> first_formats = aligner1_->GetSupportedFormats();
  for (int f : first_formats)
    if (std::find(second_formats.begin(), second_formats.end(), f) != second_formats.end())
      supported_format_.push_back(f);
  if (supported_format_.empty()) Refuse("supported_format_.size() > 0");
  if (aligner1_->GetAlignmentPointCount() != aligner2_->GetAlignmentPointCount())
    Refuse("aligner1_->GetAlignmentPointCount() == aligner2_->GetAlignmentPointCount()");
}

TwoCombinedAlignment::~TwoCombinedAlignment() {
  aligner2_.reset();
  aligner1_.reset();
}

void TwoCombinedAlignment::AlignBatch(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                                      landmarks_result** results, int angle) {
  const size_t n = rects.size();
  orientations_.resize(n, 0);
  std::vector<size_t> working(n);
  for (size_t k = 0; k < n; ++k) working[k] = k;
  std::vector<float> best_score(n, -1.f);
  std::vector<std::optional<landmarks_result>> best(n);
  for (int r : ROTATION_SEARCH_ORDER) {
    if (working.empty()) break;
    std::vector<cv_rect_t> search;
    search.reserve(working.size());
    for (size_t k : working) search.push_back(rects[k]);
    aligner1_->AlignBatch(image, search, results, Mod360(720 - angle - r));
    for (size_t j = working.size(); j-- > 0;) {
      const size_t k = working[j];
      const float s = results[j]->score;
      if (s >= best_score[k]) {
        best[k] = *results[j];
        best_score[k] = s;
        orientations_[k] = Mod360(r + angle) / 90;
      }
      if (s > score_threshold_) working.erase(working.begin() + static_cast<std::ptrdiff_t>(j));
    }
  }
  for (size_t k = 0; k < n; ++k)
    if (best[k]) *results[k] = std::move(*best[k]);
  aligner2_->Align(image, results, static_cast<int>(n));
}

void TwoCombinedAlignment::Align(const cv_image_t* image, landmarks_result** results, int count) {
  aligner2_->Align(image, results, count);
}

int TwoCombinedAlignment::GetAlignmentPointCount() { return aligner1_->GetAlignmentPointCount(); }

float TwoCombinedAlignment::GetAlignThreshold() { return aligner2_->GetAlignThreshold(); }

std::vector<imgbase::Point2f> TwoCombinedAlignment::GetMeanPose() {
  return aligner2_->GetMeanPose();
}

void TwoCombinedAlignment::RectsFromPoints(const std::vector<landmark_point>* const* points,
                                           cv_rect_t* const* rects, int count, int width,
                                           int height) {
  aligner2_->RectsFromPoints(points, rects, count, width, height);
}

std::shared_ptr<AlignerBase> make_combined_alignment(std::unique_ptr<AlignerBase> first,
                                                     std::unique_ptr<AlignerBase> second) {
  return std::make_shared<TwoCombinedAlignment>(std::move(first), std::move(second));
}

}  // namespace vizov
