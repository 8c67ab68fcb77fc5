// The foot target of the human-action handle: a region-proposal detector and
// the foot tracking handle on the tracker base; every tracked foot with key
// points becomes a public foot record (box, score, key points, side).
#pragma once

#include <vector>

#include "du_zadero_human_action.h"
#include "human_action/GXTrackerBase.h"

namespace dovoradad {

// The creation entries the foot tracker calls; tests install a scripted one.
struct GXFootCreators {
  int (*get_sub_package)(cv_common_model_t package, const char* member, cv_common_model_t* out);
  int (*detector_create)(cv_common_model_t package, cv_detector_base_t** out);
  int (*tracker_create)(cv_common_model_t package, cv_detector_base_t* detector,
                        unsigned int flags, cv_compact_tracker_t** out);
};
const GXFootCreators& gx_foot_creators();
const GXFootCreators* gx_set_foot_creators(const GXFootCreators* creators);

class GXTrackerFoot : public GXTrackerBase {
 public:
  explicit GXTrackerFoot(uint32_t config);
  ~GXTrackerFoot() override;

  // 0; -1 for a null package; -8 for a missing member; else the failing
  // creator's code (nothing is left half made).
  int addModel(cv_common_model_t package) override;
  int destroyHandles() override;
  const void* results() override;
  int trackImpl(const cv_image_t* frame, cv_target_t* targets, int count,
                uint64_t config) override;

 private:
  const GXFootCreators* creators_;
  std::vector<gx_foot_record_t> records_;
  std::vector<std::vector<gx_pointf_t>> points_;
};

}  // namespace dovoradad
