// The per-target tracker the template trackers share: the target list, ids
// and every per-target operation except adding and tracking targets. The
// face tracker and the animal trackers derive from it over their own result
// types.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "compact_track/TrackerAlignment.h"
#include "vizov/compact_track/tracker_base.h"

namespace vizov {

// Overlap of two integer boxes: intersection over union, 0 when they do not
// intersect (areas in 64 bits, the ratio in float).
inline float template_box_overlap(const cv_rect_t& a, const cv_rect_t& b) {
  return rect_intersection_over_union(a, b);
}

template <typename R>
class TrackerTemplateBase : public TrackerBase<cv_detection_result_t, R> {
 public:
  using Base = TrackerBase<cv_detection_result_t, R>;
  using typename Base::target_list;
  using typename Base::target_type;

  float GetScoreThreshold() override { return 0.f; }
  void SetScoreThreshold(float) override {}
  int GetDuplicateRemovalMode() override { return duplicate_removal_mode; }
  void SetDuplicateRemovalMode(int mode) override { duplicate_removal_mode = mode; }

  void RemoveTargets(const std::set<int64_t>& ids) override {
    targets.erase(std::remove_if(targets.begin(), targets.end(),
                                 [&](const target_type& t) { return ids.count(t.id) != 0; }),
                  targets.end());
  }
  // Appends every given target that overlaps each target held at the start
  // by at most duplicate_iou.
  void MergeTargets(const target_list& incoming, const cv_image_t*) override {
    const size_t held = targets.size();
    for (const target_type& t : incoming) {
      bool duplicate = false;
      for (size_t i = 0; i < held && !duplicate; ++i)
        duplicate = template_box_overlap(t.detect_result.rect, targets[i].detect_result.rect) >
                    duplicate_iou;
      if (duplicate) continue;
      targets.push_back(t);
      RaiseNextId(t.id);
    }
  }
  void SetTargets(target_list& incoming, const cv_image_t*) override {
    targets.swap(incoming);
    for (const target_type& t : targets) RaiseNextId(t.id);
  }
  const target_list& GetTargets() override { return targets; }
  int GetTargetCount() override { return static_cast<int>(targets.size()); }
  target_type* GetTarget(int index) override {
    return index >= 0 && static_cast<size_t>(index) < targets.size()
               ? &targets[static_cast<size_t>(index)]
               : nullptr;
  }
  void Reset() override { targets.clear(); }

  bool IsRotationEstimateEnabled() const { return rotation_estimate; }
  void EnableRotationEstimate(bool on) { rotation_estimate = on; }
  int64_t GetNextId() const { return next_id; }

 protected:
  // next_id above the id (ids of -1 and below leave it alone).
  void RaiseNextId(int64_t id) {
    if (id >= next_id && id < INT64_MAX) next_id = id + 1;
  }
  // Whether a mapped detection box duplicates a target held now.
  bool OverlapsHeld(const cv_rect_t& box) const { return OverlapsAny(box, targets); }

  // Whether a box duplicates a target of the list.
  bool OverlapsAny(const cv_rect_t& box, const target_list& list) const {
    for (const target_type& t : list)
      if (template_box_overlap(box, t.detect_result.rect) > duplicate_iou) return true;
    return false;
  }
  // Appends kept targets in order while fewer than max_targets are held,
  // each with the next id after prepare(k, target); the rest are dropped.
  // Returns the number appended.
  template <typename F>
  int AppendNewTargets(target_list& kept, int max_targets, F&& prepare) {
    int added = 0;
    for (size_t k = 0; k < kept.size(); ++k) {
      if (targets.size() >= static_cast<size_t>(std::max(max_targets, 0))) break;
      prepare(k, kept[k]);
      kept[k].id = next_id++;
      targets.push_back(std::move(kept[k]));
      ++added;
    }
    return added;
  }

  int duplicate_removal_mode = 0;
  target_list targets;
  int64_t next_id = 0;
  float duplicate_iou = 0.2f;
  bool rotation_estimate = false;
};

}  // namespace vizov
