// The foot aligner: key points, a score (lower is better), occlusion flags
// and the image-to-patch matrix of feet, from square patches cut around a
// box (new feet, first pass) or around the previous key points turned so
// the foot's axis points up (second pass and tracked feet). All feet of a
// call go through the network in one run. With single_model set, label-1
// feet are mirrored so every foot reaches the network as a label-2 foot.
//
// Made from a model package with the custom entry "param" (JSON settings),
// the network entry "model" and optionally "rotate" (the network of the
// rotation-normalised passes).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "caffe_model.h"
#include "foot/FastCropFace.h"
#include "vizov/Common/AlignerBase.h"
#include "vizov/compact_track/tracking_records.h"

class ModelPackage;

namespace vizov {

// Settings of the entry "param", applied file by file.
struct FootAlignerParams {
  bool has_occlusion = true;
  bool single_model = false;
  float crop_margin = 0.1f;      // "expand_ratio" / 2
  float det_crop_margin = 0.1f;  // "det_expand_ratio" / 2, else crop_margin
  float cls_threshold = 0.0f;    // a foot is kept while its score is below
  bool enable_smooth = true;
  bool use_rotate_threshold = false;  // "rotate_threshold" present
  float rotate_threshold = 0.0f;
};

// Applies one "param" document: booleans read true only from JSON true,
// numbers 0 from anything else; a document that is not an object has no
// keys. Absent "expand_ratio", "det_expand_ratio" and "rotate_threshold"
// reset their values; the other keys keep theirs.
void ApplyFootAlignerParams(const nlohmann::json& doc, FootAlignerParams* params);

class AlignerFoot : public AlignerBase {
 public:
  // `reserved` is stored and never read. Throws CV_Common_Exception (-8)
  // for a null package, a missing or malformed "param", no network
  // "model", a network input that is not three square planes, or fewer
  // than five key points.
  AlignerFoot(ModelPackage* package, int32_t reserved);
  ~AlignerFoot() override;

  // Every rect with the main network at `angle` degrees; no smoothing.
  void AlignBatch(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                  landmarks_result** results, int angle) override;
  void Align(const cv_image_t*, landmarks_result**, int) override {}
  void AlignRects(const cv_image_t*, const std::vector<cv_rect_t>&, const std::vector<float>&,
                  landmarks_result**) override {}
  int GetAlignmentPointCount() override { return point_count_; }
  float GetAlignThreshold() override { return 0.1f; }
  float GetQualityThreshold() override { return 9.5f; }
  std::vector<imgbase::Point2f> GetMeanPose() override { return {}; }
  std::vector<int> GetSupportedFormats() override;

  // Images outside BGR888, BGRA8888, RGB888, RGBA8888 are aligned on a
  // BGR888 copy. Network output errors throw CV_Common_Exception (-4);
  // fewer than five previous key points throw std::out_of_range.

  // Two passes over detection boxes; with use_rotate_threshold, scores
  // receives the first-pass score of each rect.
  void AlignNewTargets(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                       const std::vector<int>& labels, landmarks_result* const* results,
                       std::vector<float>* scores);
  // Re-aligns from the current points in place; each rect output receives
  // the box of the points before the call; smooths with enable_smooth.
  void AlignTrackedTargets(const cv_image_t* image, cv_rect_t* const* rects,
                           const std::vector<int>& labels, landmarks_result* const* results,
                           int count);
  void AlignDetectionBoxes(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                           const std::vector<int>& labels, landmarks_result* const* results);
  void AlignFromPointBoxes(const cv_image_t* image, cv_rect_t* const* rects,
                           landmarks_result* const* results, int count, int angle);
  // Pulls small movements of the current points back toward the previous
  // ones (x and y apart); skipped without output_point_count points in
  // both lists.
  void SmoothLandmarks(const std::vector<landmark_point>& previous, landmarks_result* current);
  void SmoothAll(const std::vector<std::vector<landmark_point>>& previous,
                 landmarks_result* const* results, int count);
  // The rect of each foot's points, clamped by the image's extent.
  static void BoundingRects(landmarks_result* const* results, cv_rect_t* const* rects, int count,
                            int width, int height);
  // Box of points, truncated (an empty list gives the int32 extremes).
  static cv_rect_t BoxOfPoints(const std::vector<landmark_point>& points);
  void ReleaseNet();

  const FootAlignerParams& params() const { return params_; }
  bool has_rotate_model() const { return rotate_model_ != nullptr; }
  int input_width() const { return input_w_; }

 private:
  enum class Net { kMain, kRotate };
  void RunNetwork(float* patches, landmarks_result* const* results, int count, Net which);
  static void MapToImage(const std::vector<CropTransform>& transforms,
                         landmarks_result* const* results, int count);
  void FirstPass(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                 const std::vector<int>& labels, landmarks_result* const* results, float margin);
  void SecondPass(const cv_image_t* image, const std::vector<cv_rect_t>& boxes,
                  const std::vector<int>& labels, landmarks_result* const* results);

  [[maybe_unused]] int32_t reserved_;
  int output_point_count_ = -1;
  int point_count_ = -1;
  std::unique_ptr<protector::CaffeModel> model_;
  std::unique_ptr<protector::CaffeModel> rotate_model_;
  int input_c_ = 0, input_h_ = 0, input_w_ = 0;
  FootAlignerParams params_;
};

}  // namespace vizov
