// The plain neural landmark aligner: one normalised patch per face (from a
// rectangle or from the face's current points), one network run over all of
// them, and per face the points in image and patch coordinates, the
// image-to-patch matrix and a quality score.
#pragma once

#include <memory>
#include <vector>

#include "caffe_model.h"
#include "landmark_helpers.h"
#include "vizov/Common/AlignerBase.h"

class ModelPackage;

namespace vizov {

class AlignerDeep : public AlignerBase {
 public:
  // Settings from the custom entry "param", the network "align". Throws
  // CV_Common_Exception (-8) for a missing or unparsable settings entry, a
  // missing network or shapes that cannot run.
  explicit AlignerDeep(ModelPackage* package);
  ~AlignerDeep() override;

  // One rotation for every rectangle; each is first made square.
  void AlignBatch(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                  landmarks_result** results, int degree) override;
  // Crops from the faces' current points aligned onto the mean pose.
  void Align(const cv_image_t* image, landmarks_result** results, int count) override;
  // One rotation per rectangle, no squaring.
  void AlignRects(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                  const std::vector<float>& degrees, landmarks_result** results) override;
  void AlignInCrops(const cv_image_t* image, landmarks_result** results, int count) override;
  int GetAlignmentPointCount() override { return point_count_; }
  float GetAlignThreshold() override { return align_threshold_; }
  float GetQualityThreshold() override { return quality_threshold_; }
  std::vector<imgbase::Point2f> GetMeanPose() override { return mean_pose_; }
  std::vector<int> GetSupportedFormats() override { return {0}; }

  float crop_ratio() const { return crop_ratio_; }
  int input_c() const { return input_c_; }
  int input_h() const { return input_h_; }
  int input_w() const { return input_w_; }

 private:
  void RunAndWrite(float* patches, const std::vector<AlignTransform>& transforms,
                   landmarks_result** results);

  std::unique_ptr<protector::CaffeModel> net_;
  std::vector<imgbase::Point2f> mean_pose_;
  float crop_ratio_ = 0.f;
  float align_threshold_ = 0.01f;
  float quality_threshold_ = 9.5f;
  int point_count_ = -1;
  int input_c_ = -1, input_h_ = -1, input_w_ = -1;
};

}  // namespace vizov
