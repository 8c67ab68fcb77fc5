// A landmark aligner made of two: the first searches each new face's
// orientation over four quarter turns, the second refines the landmarks and
// does all frame-to-frame alignment. For faces at any rotation.
#pragma once

#include <memory>
#include <vector>

#include "vizov/Common/AlignerBase.h"

namespace vizov {

class TwoCombinedAlignment : public AlignerBase {
 public:
  // The search order of the first aligner, in degrees.
  static constexpr int ROTATION_SEARCH_ORDER[4] = {0, 90, 270, 180};

  // Takes both. Aligners that share no pixel format or report different
  // point counts: CV_Common_Exception (-8), the failed check printed.
  TwoCombinedAlignment(std::unique_ptr<AlignerBase> first, std::unique_ptr<AlignerBase> second);
  ~TwoCombinedAlignment() override;

  // Rotation search with the first aligner (ties go to the later rotation;
  // a rectangle leaves the search once a result scores above the
  // threshold), then the second aligner's Align on every result.
  void AlignBatch(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                  landmarks_result** results, int angle) override;
  void Align(const cv_image_t* image, landmarks_result** results, int count) override;
  // The held crops are the second aligner's.
  void AlignInCrops(const cv_image_t* image, landmarks_result** results, int count) override {
    aligner2_->AlignInCrops(image, results, count);
  }
  int GetAlignmentPointCount() override;
  int GetOutputPointCount() override { return GetAlignmentPointCount(); }
  float GetAlignThreshold() override;
  float GetQualityThreshold() override { return 9.5f; }
  float GetRollSmoothThreshold() override { return 0.5f; }
  std::vector<imgbase::Point2f> GetMeanPose() override;
  std::vector<int> GetSupportedFormats() override { return supported_format_; }
  void RectsFromPoints(const std::vector<landmark_point>* const* points, cv_rect_t* const* rects,
                       int count, int width, int height) override;
  std::vector<int> GetOrientations() override { return orientations_; }

  float GetScoreThreshold() const { return score_threshold_; }
  void SetScoreThreshold(float t) { score_threshold_ = t; }
  AlignerBase* first() const { return aligner1_.get(); }
  AlignerBase* second() const { return aligner2_.get(); }

 private:
  std::unique_ptr<AlignerBase> aligner1_;
  std::unique_ptr<AlignerBase> aligner2_;
  std::vector<int> supported_format_;
  float score_threshold_ = 1.0f;
  std::vector<int> orientations_;
};

std::shared_ptr<AlignerBase> make_combined_alignment(std::unique_ptr<AlignerBase> first,
                                                     std::unique_ptr<AlignerBase> second);

}  // namespace vizov
