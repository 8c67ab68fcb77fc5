// Stand-ins for the aligner tests: an aligner whose results the test
// chooses, either call by call or from a scripted world of faces that move
// across frames (the frame's timestamp_sec is its index), a detector that
// finds the world's faces, and a factory of detect-then-align trackers.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "compact_track/TrackerAlignment.h"
#include "detector_base.h"

namespace vizov {
namespace testkit {

// Faces by frame index; faces that do not touch the frame are not seen.
struct World {
  std::function<std::vector<cv_rect_t>(int64_t frame)> faces;
  std::vector<cv_rect_t> Visible(const cv_image_t* image) const;
};

class ScriptedAligner : public AlignerBase {
 public:
  struct Call {
    const cv_image_t* image = nullptr;
    int format = -1;
    std::vector<cv_rect_t> rects;  // AlignBatch
    int degree = 0;
    std::vector<float> first_x;  // Align: first point's x of every result
    std::vector<uint8_t> row;    // AlignBatch on GRAY8: the image's first row
  };

  // AlignBatch: points at the rect's corners and centre, `batch_matrix`,
  // the next of batch_scores (then 0.9). Align: the world's face under each
  // target (score 0.9, else 0), or on_align per result.
  void AlignBatch(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                  landmarks_result** results, int degree) override;
  void Align(const cv_image_t* image, landmarks_result** results, int count) override;
  // As AlignBatch, one angle per rect (recorded as the call's first_x).
  void AlignRects(const cv_image_t* image, const std::vector<cv_rect_t>& rects,
                  const std::vector<float>& degrees, landmarks_result** results) override;
  // With on_crops set: each result (a copy kept in crop_inputs) goes through
  // on_crops; without it, the base's refusal (unimplement).
  void AlignInCrops(const cv_image_t* image, landmarks_result** results, int count) override;
  int GetAlignmentPointCount() override { return 3; }
  float GetAlignThreshold() override { return threshold; }
  std::vector<int> GetSupportedFormats() override { return formats; }
  // The bounding box of the points.
  void RectsFromPoints(const std::vector<landmark_point>* const* points, cv_rect_t* const* rects,
                       int count, int width, int height) override;
  std::vector<int> GetOrientations() override { return orientations; }
  // mean_pose, or the base's refusal when it is empty.
  std::vector<imgbase::Point2f> GetMeanPose() override;

  std::vector<int> formats{CV_PIX_FMT_GRAY8};
  std::vector<int> orientations;
  std::vector<imgbase::Point2f> mean_pose;
  float threshold = 0.5f;
  std::deque<float> batch_scores;
  std::vector<float> batch_matrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::function<void(landmarks_result&)> on_align;
  std::function<void(landmarks_result&)> on_batch;  // after the batch result is placed
  std::function<void(landmarks_result&)> on_crops;
  std::vector<landmarks_result> crop_inputs;
  std::vector<landmarks_result> align_inputs;        // copies of what Align was given
  std::shared_ptr<const World> world;
  std::vector<Call> batch_calls;
  std::vector<Call> align_calls;
};

// Points (l, t), (r, b) and the centre, score 0.9.
void PlaceOn(landmarks_result& result, const cv_rect_t& face, float score = 0.9f);

class WorldDetector : public DetectorBase<cv_detection_result_t> {
 public:
  explicit WorldDetector(std::shared_ptr<const World> world) : world_(std::move(world)) {}
  bool Init(ModelPackage*) override { return true; }
  bool InitFromModel(ModelPackage*) override { return true; }
  int Detect(const cv_image_t* image, cv_detection_result_t** out, int* count) override;

 private:
  std::shared_ptr<const World> world_;
};

// Each tracker gets its own ScriptedAligner made by `configure`.
class AligningFactory : public TrackerBaseFactory<cv_detection_result_t, landmarks_result> {
 public:
  std::unique_ptr<TrackerBase<cv_detection_result_t, landmarks_result>> Create() override;
  std::function<void(ScriptedAligner&)> configure;
  std::vector<ScriptedAligner*> aligners;
};

}  // namespace testkit
}  // namespace vizov
