// The face key-point aligner of the occlusion, combined and template face
// trackers: one network (package entry "align") with optional score,
// occlusion, eye, mouth and region outputs, settings from the entry "param".
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "AlignerOcclusionParam.h"
#include "caffe_model.h"
#include "landmark_helpers.h"
#include "vizov/Common/AlignerBase.h"

class ModelPackage;

namespace vizov {

class AlignerOcclusion : public AlignerBase {
 public:
  // Throws CV_Common_Exception (-8) for a package without usable settings or
  // network, or whose settings and network shapes do not fit together.
  AlignerOcclusion(ModelPackage* package, int mode);
  ~AlignerOcclusion() override;

  void AlignBatch(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                  landmarks_result** results, int degree) override;
  void Align(const cv_image_t* image, landmarks_result** results, int count) override;
  void AlignRects(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                  const std::vector<float>& degrees, landmarks_result** results) override;
  void AlignInCrops(const cv_image_t* image, landmarks_result** results, int count) override;
  int GetAlignmentPointCount() override { return total_point_count_; }
  int GetOutputPointCount() override { return total_point_count_; }
  float GetAlignThreshold() override { return settings_.align_threshold; }
  float GetQualityThreshold() override { return settings_.quality_threshold; }
  float GetRollSmoothThreshold() override { return settings_.roll_smooth_threshold; }
  std::vector<imgbase::Point2f> GetMeanPose() override { return settings_.mean_pose; }
  std::vector<int> GetSupportedFormats() override;
  // Key points from patch to image coordinates, the patch points kept in
  // extra_points unless a second point set filled them, and the matrix the
  // next Align starts from.
  virtual void ApplyTransforms(const std::vector<AlignTransform>& transforms,
                               landmarks_result** results);

  // Tracker options 8, 9 and 16; a two-thread tracker's worker may be
  // aligning while they change.
  void set_stabilisation_threshold(float v) { stabilisation_threshold_.store(v); }
  float stabilisation_threshold() const { return stabilisation_threshold_.load(); }
  void set_partial_run_mode(int v) { partial_run_mode_.store(v); }
  int partial_run_mode() const { return partial_run_mode_.load(); }
  void set_layer_list_run(bool v) { layer_list_run_.store(v); }
  bool layer_list_run() const { return layer_list_run_.load(); }

  int input_c() const { return input_c_; }
  int input_h() const { return input_h_; }
  int input_w() const { return input_w_; }
  int point_count() const { return point_count_; }
  const OcclusionSettings& settings() const { return settings_; }

 private:
  struct RunPlan;
  void CheckShapes();
  void RunAndParse(float* patches, int count, landmarks_result** results);
  void ParseOutputs(const RunPlan& plan, int count, landmarks_result** results);
  void WriteNoOutputs(const RunPlan& plan, int count, landmarks_result** results);

  std::unique_ptr<protector::CaffeModel> model_;
  OcclusionSettings settings_;
  int point_count_ = 0;
  int input_c_ = 0, input_h_ = 0, input_w_ = 0;
  int total_point_count_ = 0;
  int blob_count_ = 1;
  std::vector<int> region_points_;  // points of each region output
  std::atomic<int> partial_run_mode_{0};
  std::atomic<float> stabilisation_threshold_{0.02f};
  std::atomic<bool> layer_list_run_{false};
};

}  // namespace vizov
