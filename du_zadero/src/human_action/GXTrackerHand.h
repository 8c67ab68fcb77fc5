// The hand target of the human-action handle: the hand library's detector
// and tracking handle on the tracker base; every tracked hand becomes a
// public hand record with a steadied box, key points, the gesture bit the
// caller asked for (else plain detection) and a score. A package whose
// class label is the hand's side rather than a gesture serves no gesture:
// the side goes to left_right; a package that reports the hand's skeleton
// serves it when asked.
#pragma once

#include <map>
#include <vector>

#include "du_zadero_human_action.h"
#include "human_action/GXTrackerBase.h"
#include "human_action/GXTrackerCreators.h"

namespace dovoradad {

class GXTrackerHand : public GXTrackerBase {
 public:
  // One remembered box of a hand: box, anchor (first key point or centre)
  // and the class index.
  struct BoxEntry {
    float left, top, right, bottom;
    float ax, ay;
    int32_t cls;
  };
  static constexpr uint64_t kHandBits = 0x0030410000f6ff00ULL;
  static constexpr uint64_t kSkeletonBits = (1ULL << 41) | (1ULL << 42);
  static constexpr uint64_t kDynamicGestureBit = 1ULL << 45;

  explicit GXTrackerHand(uint32_t config);
  ~GXTrackerHand() override;

  // 0; a "Dynamic_Gesture" package is accepted and changes nothing but the
  // served dynamic-gesture bit; -1 null package; -8 missing member; else the
  // failing creator's or option's code.
  int addModel(cv_common_model_t package) override;
  int destroyHandles() override;
  const void* results() override;
  int trackImpl(const cv_image_t* frame, cv_target_t* targets, int count,
                uint64_t config) override;

  // Intersection over union of two boxes, inclusive pixel edges.
  static double BoxIoU(const BoxEntry& a, const BoxEntry& b);
  // Gesture bit of a class index, 0 outside the table.
  static uint64_t GestureBit(int cls);

 private:
  // The stored boxes of still hands.
  void forgetTargetHistoriesLocked() override;
  void steady(cv_target_t* targets, int count);
  void fillSkeleton(const cv_target_t& t, uint64_t config, int k, gx_hand_record_t* r);

  const GXTrackerCreators* creators_;
  bool labelIsSide_ = false;  // the class label is the hand's side, not a gesture
  bool skeleton_ = false;     // targets carry the hand's skeleton
  std::vector<gx_hand_record_t> records_;
  std::vector<std::vector<gx_pointf_t>> points_;
  std::vector<std::vector<gx_pointf_t>> skeletons_;
  std::vector<std::vector<gx_point3f_t>> skeletons3d_;
  std::map<int32_t, std::vector<BoxEntry>> history_;
};

}  // namespace dovoradad
