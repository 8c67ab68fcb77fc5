// The detect-then-align per-target tracker: a landmark aligner turned into a
// multi-target tracker. New detections are aligned one by one and start a
// target when the landmark score holds (a detection covering a held target
// at another size or place re-seats that target's fit instead, id kept,
// when the detection's fit frames it anew too);
// every frame re-aligns the targets in
// one batched aligner call (optionally on a schedule), drops the weak ones
// and removes duplicates. detect_result.reserved[1] flags targets whose
// landmarks were computed in the current frame.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "vizov/Common/AlignerBase.h"
#include "vizov/compact_track/detection_image.h"
#include "vizov/compact_track/tracker_base.h"

namespace vizov {

using LandmarkTrackerBase = TrackerBase<cv_detection_result_t, landmarks_result>;

// Overlap measures of caller rects, in 64 bits; rects that do not intersect
// give 0.
float rect_containment_ratio(const cv_rect_t& a, const cv_rect_t& b);
float rect_intersection_over_union(const cv_rect_t& a, const cv_rect_t& b);

// Rewrites a 3x3 matrix that maps detection-image coordinates (the frame cut
// to the region at roi_origin or the whole frame, scaled by scale, turned by
// orientation, width x height) so that it maps frame coordinates instead.
// The orientation is a cv_orientation read as an int: a value outside 0-3
// leaves the matrix as it is.
void restore_affine_coordinates(float* matrix, int width, int height, int orientation,
                                const int* roi_origin, float scale);

// The (left, top) origin of a region of interest in store, or null for
// none: the form restore_target_coordinates takes.
inline const int* roi_origin(const cv_rect_t* roi, int store[2]) {
  if (roi == nullptr) return nullptr;
  store[0] = roi->left;
  store[1] = roi->top;
  return store;
}

// Raises an id counter above id; an unassigned id (-1) would wrap the
// counter to 0 and let ids repeat, so it changes nothing.
inline void raise_next_id(uint64_t* next_id, int64_t id) {
  if (id == -1) return;
  const uint64_t u = static_cast<uint64_t>(id);
  if (u >= *next_id) *next_id = u + 1;
}

// The merge of the per-target trackers: appends every incoming target whose
// id and rect (containment ratio above 0.6) duplicate none of the targets
// held before the call, calls added(appended target) for each, and raises
// the id counter above the appended ids.
template <typename Target, typename Added>
void merge_unduplicated_targets(std::vector<Target>* held, const std::vector<Target>& incoming,
                                uint64_t* next_id, Added&& added) {
  const size_t start = held->size();
  for (const Target& t : incoming) {
    bool duplicate = false;
    for (size_t k = 0; k < start && !duplicate; ++k) {
      duplicate = (*held)[k].id == t.id ||
                  rect_containment_ratio(t.detect_result.rect, (*held)[k].detect_result.rect) >
                      0.6f;
    }
    if (duplicate) continue;
    held->push_back(t);
    added(held->back());
    raise_next_id(next_id, t.id);
  }
}

class TrackerBasedAligner : public LandmarkTrackerBase {
 public:
  // A null aligner throws CV_Common_Exception (-1).
  explicit TrackerBasedAligner(std::shared_ptr<AlignerBase> aligner);

  float GetScoreThreshold() override { return score_threshold_; }
  void SetScoreThreshold(float threshold) override { score_threshold_ = threshold; }
  int GetDuplicateRemovalMode() override { return duplicate_removal_mode_; }
  // 0: containment ratio above 0.6; 1: intersection over union above 0.5.
  void SetDuplicateRemovalMode(int mode) override { duplicate_removal_mode_ = mode; }
  int AddTargets(const cv_image_t* detect_image, cv_detection_result_t* results, int count,
                 int max_targets, const cv_image_t* frame, cv_orientation orientation,
                 float scale, const cv_rect_t* roi) override;
  void RemoveTargets(const std::set<int64_t>& ids) override;
  void MergeTargets(const target_list& targets, const cv_image_t* frame) override;
  void SetTargets(target_list& targets, const cv_image_t* frame) override;
  void Track(const cv_image_t* frame) override;
  int GetPointsNum() override;
  const target_list& GetTargets() override { return targets_; }
  int GetTargetCount() override { return static_cast<int>(targets_.size()); }
  // Null outside [0, GetTargetCount()).
  target_type* GetTarget(int index) override;
  // Drops the targets; ids, schedule, one-shot sets and settings stay.
  void Reset() override { targets_.clear(); }

  AlignerBase* GetAligner() const { return aligner_.get(); }

  // Values of 1 or more re-align each target once every
  // min(target count, interval) frames; 0 (the start) aligns every frame.
  int GetAlignInterval() const { return align_interval_; }
  void SetAlignInterval(int interval) { align_interval_ = interval; }
  // One-shot sets for the next Track that has targets, matched against the
  // low 32 bits of the ids: align only these / do not align these.
  void AddAlignOnlyId(int32_t id) { align_only_ids_.insert(id); }
  void AddSkipId(int32_t id) { skip_ids_.insert(id); }
  const std::set<int32_t>& align_only_ids() const { return align_only_ids_; }
  const std::set<int32_t>& skip_ids() const { return skip_ids_; }
  uint64_t next_id() const { return next_id_; }

 private:
  // Chooses the targets Track aligns (flags set), by the one-shot sets and
  // the schedule.
  std::vector<landmarks_result*> ChooseTargets();
  bool IsDuplicate(const cv_rect_t& rect, const target_list& kept) const;
  // Re-aligns the chosen targets in one aligner call; when the point-pair
  // estimator refuses a target's geometry, aligns them one by one and
  // returns those refused alone (Track drops them), so that one degenerate
  // target does not fail this and every later frame.
  std::set<const landmarks_result*> AlignOrIsolate(const cv_image_t* image,
                                                   std::vector<landmarks_result*>& chosen);
  // A new target's first fit that falls a little below the score threshold
  // is fitted once more in the crop its own points frame; the better fit
  // stays.
  void RefitFromOwnPoints(const cv_image_t* image, landmarks_result* result);
  // A new target both fits leave under the threshold is fitted in the mirror
  // image of the frame (made once into `mirrored` per detection frame); the
  // fit, brought back to the frame, replaces *result and *turns when it
  // scores higher. Aligners whose mean shape is not mirror-symmetric are not
  // asked.
  void FitInMirrorImage(const cv_image_t* image, const cv_detection_result_t& detection,
                        OwnedImage* mirrored, landmarks_result* result, std::vector<int>* turns);
  // The aligner's mirror table, read from its mean shape on first use; empty
  // when it has none or it is not symmetric.
  const std::vector<int>& MirrorTable();
  // The crop a detection's fit of a target was made in and the target's
  // rect then, kept while the target is held.
  struct DetectionCrop {
    std::vector<float> matrix;
    cv_rect_t rect{};
  };
  // A chosen target whose re-fit from its own points fell below the score
  // threshold, or whose settled crop (`settled`, by chosen index) was framed
  // from points beyond the frame's edge, is fitted once more in the crop its
  // last fit was made in (`before`, the fits the re-alignment started from);
  // one still under the threshold is fitted in the crop its detection's fit
  // was made in (`detected`, by chosen index; null where there is none or
  // the target has left it). The better fit stays.
  void RefitInLastCrops(const cv_image_t* image, const std::vector<landmarks_result*>& chosen,
                        const std::vector<landmarks_result>& before,
                        const std::set<const landmarks_result*>& failed,
                        const std::vector<bool>& settled,
                        const std::vector<const DetectionCrop*>& detected);
  // Fits *now once more in the crop `matrix` frames, from `start`; the fit
  // replaces *now when it scores higher. False when the aligner cannot fit
  // in held crops.
  bool FitInCrop(const cv_image_t* image, const landmarks_result& start,
                 const std::vector<float>& matrix, landmarks_result* now);
  // How many fits in a row this tracker has made of target t with nothing
  // else (a detection) replacing its fit in between; 0 for none.
  int OwnFitsOf(const target_type& t) const;
  // A chosen target both fits on the frame leave a little under the score
  // threshold is fitted in the frame's mirror image from its last fit
  // (`before`), from its points and then in its crop there; the better fit,
  // brought back to the frame, stays if it scores higher than the frame's.
  void RefitInMirrorImage(const cv_image_t* image, const std::vector<landmarks_result*>& chosen,
                          const std::vector<landmarks_result>& before,
                          const std::set<const landmarks_result*>& failed);

  int duplicate_removal_mode_ = 0;
  bool crops_unsupported_ = false;  // the aligner cannot fit in held crops
  bool mirror_table_read_ = false;
  std::vector<int> mirror_table_;
  std::vector<int> supported_formats_;
  std::shared_ptr<AlignerBase> aligner_;
  target_list targets_;
  uint64_t next_id_ = 0;
  float score_threshold_ = 0.f;
  int align_interval_ = 0;
  std::map<int64_t, int32_t> align_counters_;
  std::set<int32_t> align_only_ids_;
  std::set<int32_t> skip_ids_;
  // Per target id: the crop matrix of its last fit by Track and how many such
  // fits in a row led to it.
  struct OwnFits {
    std::vector<float> matrix;
    int count = 0;
  };
  std::map<int64_t, OwnFits> own_fits_;
  std::map<int64_t, DetectionCrop> detection_crops_;  // per target id
};

}  // namespace vizov
