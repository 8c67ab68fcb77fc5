// The per-target foot tracker behind a foot tracker handle, and the factory
// the tracking framework makes it with. Feet carry the detector label 1 or
// 2 (detections and feet with other labels are ignored). A new foot is
// aligned in two passes and accepted while its score (lower is better) is
// below the aligner's cls_threshold (and, with a "rotate_threshold", its
// first-pass score below that); one foot per label is kept, and after every
// call at most two feet remain: when the first two overlap by IoU above
// 0.5 only the lower-scoring one stays.
//
// detect_result of a foot: the rect of its key points (frame pixels);
// reserved[1] is 1 when its key points were computed in the current call.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "foot/AlignerFoot.h"
#include "vizov/compact_track/tracker_base.h"

class ModelPackage;

namespace vizov {

using FootTrackerBase = TrackerBase<cv_detection_result_t, landmarks_result>;

class FootTrackerAligner : public FootTrackerBase {
 public:
  // A null aligner throws CV_Common_Exception (-1).
  explicit FootTrackerAligner(std::shared_ptr<AlignerFoot> aligner);

  // Stored, not used by the tracking.
  float GetScoreThreshold() override { return score_threshold_; }
  void SetScoreThreshold(float threshold) override { score_threshold_ = threshold; }
  int GetDuplicateRemovalMode() override { return duplicate_removal_mode_; }
  void SetDuplicateRemovalMode(int mode) override { duplicate_removal_mode_ = mode; }
  int AddTargets(const cv_image_t* detect_image, cv_detection_result_t* results, int count,
                 int max_targets, const cv_image_t* frame, cv_orientation orientation,
                 float scale, const cv_rect_t* roi) override;
  void RemoveTargets(const std::set<int64_t>& ids) override;
  // Skips a foot whose label is held or that overlaps a held foot by IoU
  // above 0.3 (against the feet held before the call).
  void MergeTargets(const target_list& targets, const cv_image_t* frame) override;
  void SetTargets(target_list& targets, const cv_image_t* frame) override;
  void Track(const cv_image_t* frame) override;
  int GetPointsNum() override { return aligner_->GetAlignmentPointCount(); }
  const target_list& GetTargets() override { return targets_; }
  int GetTargetCount() override { return static_cast<int>(targets_.size()); }
  // Null outside [0, GetTargetCount()).
  target_type* GetTarget(int index) override;
  // Drops the feet and forgets the detection size; ids and settings stay.
  void Reset() override;

  AlignerFoot* GetAligner() const { return aligner_.get(); }
  uint64_t next_target_id() const { return next_id_; }

 private:
  // With two or more feet: the first two, or the lower-scoring of them when
  // they overlap by IoU above 0.5; the others are dropped.
  void ReducePair();
  // A new foot against the feet at positions below held.
  void Settle(target_type&& foot, size_t held);

  int duplicate_removal_mode_ = 0;
  bool has_size_ = false;
  int64_t width_ = 0, height_ = 0;
  std::shared_ptr<AlignerFoot> aligner_;
  target_list targets_;
  uint64_t next_id_ = 0;
  float score_threshold_ = 0.1f;
};

// Makes a FootTrackerAligner over a new AlignerFoot read from the package
// for every call. The package need only live while the handle is built.
class TrackerFootFactory final
    : public TrackerBaseFactory<cv_detection_result_t, landmarks_result> {
 public:
  explicit TrackerFootFactory(ModelPackage* package, int32_t reserved = -1)
      : package_(package), reserved_(reserved) {}
  std::unique_ptr<FootTrackerBase> Create() override;

 private:
  ModelPackage* package_;
  int32_t reserved_;
};

}  // namespace vizov
