// The per-target wrist tracker behind a wrist tracker handle, and the
// factory the tracking framework makes it with. Each instance owns one wrist
// aligner: a detection (its two rectangle corners are the points across the
// wrist, its label the wrist class) becomes a target when the aligner
// confirms it; every frame re-aligns every target from its previous key
// points and drops the ones whose classification value reaches the
// aligner's cls_threshold or whose outline leaves the central region of the
// frame.
//
// detect_result of a target: the rectangle holds P0 (left, top) and P1
// (right, bottom) of its key points; reserved[1] is 1 once the target is
// added or re-aligned.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "vizov/compact_track/tracker_base.h"
#include "wrist/AlignerWrist.h"

class ModelPackage;

namespace vizov {

using WristTrackerBase = TrackerBase<cv_detection_result_t, landmarks_result>;

class WristTrackerAligner : public WristTrackerBase {
 public:
  // A null aligner throws CV_Common_Exception (-1).
  explicit WristTrackerAligner(std::shared_ptr<AlignerWrist> aligner);

  // Stored for the handle's options; not consulted by the tracking itself.
  float GetScoreThreshold() override { return score_threshold_; }
  void SetScoreThreshold(float threshold) override { score_threshold_ = threshold; }
  int GetDuplicateRemovalMode() override { return duplicate_removal_mode_; }
  void SetDuplicateRemovalMode(int mode) override { duplicate_removal_mode_ = mode; }
  // Detections are never compared with the targets held: two targets may
  // follow one wrist. They are aligned on the detection image and mapped
  // into the frame (by orientation, scale and region origin). A frame of
  // another size than the recorded one drops every target and returns
  // minus their number; without a frame the detection image stands for it.
  int AddTargets(const cv_image_t* detect_image, cv_detection_result_t* results, int count,
                 int max_targets, const cv_image_t* frame, cv_orientation orientation,
                 float scale, const cv_rect_t* roi) override;
  void RemoveTargets(const std::set<int64_t>& ids) override;
  // Appends every given target; the id counter ends above each id.
  void MergeTargets(const target_list& targets, const cv_image_t* frame) override;
  void SetTargets(target_list& targets, const cv_image_t* frame) override;
  void Track(const cv_image_t* frame) override;
  int GetPointsNum() override { return aligner_->GetAlignmentPointCount(); }
  const target_list& GetTargets() override { return targets_; }
  int GetTargetCount() override { return static_cast<int>(targets_.size()); }
  // Null outside [0, GetTargetCount()).
  target_type* GetTarget(int index) override;
  // Drops the targets and forgets the frame size; ids, settings and the
  // region of interest stay.
  void Reset() override;

  AlignerWrist* GetAligner() const { return aligner_.get(); }
  // The region of interest is recorded for the owner; tracking does not
  // read it.
  void SetRoi(const cv_rect_t& roi) {
    roi_enabled_ = true;
    roi_ = roi;
  }
  void DisableRoi() { roi_enabled_ = false; }
  bool roi_enabled() const { return roi_enabled_; }
  const cv_rect_t& roi() const { return roi_; }
  int64_t next_target_id() const { return next_target_id_; }

 private:
  // Records the size on first use; a different size drops every target,
  // records the new size and returns false.
  bool CheckFrameSize(const cv_image_t* image);
  // P0, P1 and the midpoints (P0 + P2) / 2, (P1 + P3) / 2 strictly inside
  // the central region.
  bool InCentralRegion(const std::vector<landmark_point>& p) const;
  void RaiseNextId(int64_t id);

  int duplicate_removal_mode_ = 0;
  bool has_frame_size_ = false;
  int64_t frame_width_ = 0;
  int64_t frame_height_ = 0;
  std::shared_ptr<AlignerWrist> aligner_;
  target_list targets_;
  int64_t next_target_id_ = 0;
  float score_threshold_ = 0.0f;
  bool roi_enabled_ = false;
  cv_rect_t roi_{0, 0, 0, 0};
  float edge_ratio_ = 0.0f;
  float edge_left_ = 0.0f, edge_right_ = 0.0f, edge_top_ = 0.0f, edge_bottom_ = 0.0f;
};

// Makes a WristTrackerAligner over a new AlignerWrist read from the package
// (with the region of interest, when one is given) for every call. The
// package and the rectangle need only live while the handle is built.
class TrackerWristFactory final
    : public TrackerBaseFactory<cv_detection_result_t, landmarks_result> {
 public:
  TrackerWristFactory(ModelPackage* package, const cv_rect_t* roi)
      : package_(package), roi_(roi) {}
  std::unique_ptr<WristTrackerBase> Create() override;

 private:
  ModelPackage* package_;
  const cv_rect_t* roi_;
};

}  // namespace vizov
