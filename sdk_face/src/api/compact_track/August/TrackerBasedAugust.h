// The per-target tracker over the cascade box tracker: detections become
// targets, the cascade model predicts every target's next box, score and
// landmarks, and the target list and the model's box cache move in step.
#pragma once

#include <stdint.h>

#include <memory>
#include <set>
#include <vector>

#include "August.h"
#include "compact_track/TrackerAlignment.h"

namespace vizov {

// Inclusive-pixel intersection over union (areas (r - l + 1)(b - t + 1)).
float august_box_iou(float l0, float t0, float r0, float b0, float l1, float t1, float r1,
                     float b1);

class TrackerBasedAugust : public LandmarkTrackerBase {
 public:
  // Null model: CV_Common_Exception (-1).
  explicit TrackerBasedAugust(std::shared_ptr<august::August> august);

  float GetScoreThreshold() override { return score_threshold_; }
  void SetScoreThreshold(float t) override { score_threshold_ = t; }
  int GetDuplicateRemovalMode() override { return duplicate_removal_mode_; }
  void SetDuplicateRemovalMode(int mode) override { duplicate_removal_mode_ = mode; }
  // Returns the target count after the call minus the count before.
  int AddTargets(const cv_image_t* detect_image, cv_detection_result_t* results, int count,
                 int max_targets, const cv_image_t* frame, cv_orientation orientation, float scale,
                 const cv_rect_t* roi) override;
  void RemoveTargets(const std::set<int64_t>& ids) override;
  void MergeTargets(const target_list& targets, const cv_image_t* frame) override;
  void SetTargets(target_list& targets, const cv_image_t* frame) override;
  // A frame of another size or format than the cached one drops every target
  // first; a prediction that does not cover the targets keeps them.
  void Track(const cv_image_t* frame) override;
  // The cascade model places no fixed number of points.
  int GetPointsNum() override { return 0; }
  const target_list& GetTargets() override { return current_targets; }
  int GetTargetCount() override { return static_cast<int>(current_targets.size()); }
  target_type* GetTarget(int index) override;
  void Reset() override;

  uint64_t next_id() const { return next_id_; }
  august::August* GetAugust() const { return august_.get(); }

 private:
  std::vector<august::august_box> to_august_boxes() const;
  void RefreshBoxes(bool force);
  void CacheImage(const cv_image_t* frame);
  // Drops everything when the frame is unlike the cached one.
  void ResetOnFrameChange(const cv_image_t* frame);
  void RaiseNextId(int64_t id);

  int duplicate_removal_mode_ = 0;
  uint64_t next_id_ = 0;
  std::shared_ptr<august::August> august_;
  float score_threshold_ = 0.f;
  target_list current_targets;
  bool cached_ = false;
  int cached_width_ = 0, cached_height_ = 0, cached_format_ = -1;
};

}  // namespace vizov
