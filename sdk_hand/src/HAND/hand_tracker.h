// Per-target trackers of the hand pipeline: each hand is aligned by itself
// with a hand aligner, a small state machine per hand tolerates one
// rejected frame and debounces changes of the hand's class label (the
// result's aux1), and hands overlapping an earlier one are dropped.
#pragma once

#include <stdint.h>

#include <memory>
#include <set>

#include "align2d/Hand2dAligner.h"
#include "vizov/compact_track/tracker_base.h"

class ModelPackage;

namespace handsdk {

using HandTrackerBase = vizov::TrackerBase<cv_detection_result_t, vizov::landmarks_result>;

class HandTracker : public HandTrackerBase {
 public:
  // Per-hand state, one per target of this tracker (held by target_data).
  struct hand_info_t {
    int32_t track_status = 0;  // 0 new or lost, 1 tracked, 2 missed once
    int32_t miss_count = 0;
    int32_t label_votes = 0;   // consecutive frames reporting pending_label
    int32_t pending_label = 0;
    // The label stands as the detection's patch read it and no tracked
    // frame has read the hand yet.
    bool label_from_detection = false;
  };

  HandTracker() = default;
  ~HandTracker() override;

  float GetScoreThreshold() override { return 0.f; }
  void SetScoreThreshold(float) override {}
  // Stored and returned; the hand trackers do not use the mode.
  int GetDuplicateRemovalMode() override { return duplicate_removal_mode_; }
  void SetDuplicateRemovalMode(int mode) override { duplicate_removal_mode_ = mode; }
  int AddTargets(const cv_image_t* detect_image, cv_detection_result_t* results, int count,
                 int max_targets, const cv_image_t* frame, cv_orientation orientation,
                 float scale, const cv_rect_t* roi) override;
  void RemoveTargets(const std::set<int64_t>& ids) override;
  // Targets coming in get a state of their own: tracked, pending their
  // current label.
  void MergeTargets(const target_list& targets, const cv_image_t* frame) override;
  void SetTargets(target_list& targets, const cv_image_t* frame) override;
  void Track(const cv_image_t* frame) override;
  int GetPointsNum() override { return 1; }
  const target_list& GetTargets() override { return targets_; }
  int GetTargetCount() override { return static_cast<int>(targets_.size()); }
  // Null outside [0, GetTargetCount()).
  target_type* GetTarget(int index) override;
  void Reset() override;

  // Makes the aligner from the package, replacing any previous one; the
  // entry names are not used (the aligners read fixed entries). Exceptions
  // of the aligner's initialisation propagate.
  virtual void Init(ModelPackage* package, const char* model_entry, const char* parameters_entry);

  Hand2dAligner* aligner() const { return aligner_.get(); }
  uint64_t next_id() const { return next_id_; }
  static hand_info_t* Info(const target_type& target);

 protected:
  std::unique_ptr<Hand2dAligner> aligner_;

 private:
  // One alignment of target `index` on the image from `rect`; returns
  // whether the hand is still alive.
  bool UpdateTarget(const cv_image_t* image, const cv_rect_t& rect, size_t index,
                    bool from_detection);
  void EraseLostTargets();
  void RemoveOverlappingTargets();
  void GiveOwnState(target_type& target);

  int duplicate_removal_mode_ = 0;
  uint64_t next_id_ = 0;
  target_list targets_;
};

class HandMultiKeyPointsTracker : public HandTracker {
 public:
  void Init(ModelPackage* package, const char* model_entry, const char* parameters_entry) override;
};

class HandTrackerBaseFactory
    : public vizov::TrackerBaseFactory<cv_detection_result_t, vizov::landmarks_result> {
 public:
  // A null package throws CV_Common_Exception (-1).
  explicit HandTrackerBaseFactory(ModelPackage* package);
  std::unique_ptr<HandTrackerBase> Create() override;

 protected:
  ModelPackage* package_;
};

class HandMultiKeyPointsTrackerBaseFactory : public HandTrackerBaseFactory {
 public:
  using HandTrackerBaseFactory::HandTrackerBaseFactory;
  std::unique_ptr<HandTrackerBase> Create() override;
};

}  // namespace handsdk
