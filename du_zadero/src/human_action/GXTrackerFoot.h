// The foot target of the human-action handle: a region-proposal detector and
// the foot tracking handle on the tracker base; every tracked foot with key
// points becomes a public foot record (box, score, key points, side).
#pragma once

#include <vector>

#include "du_zadero_human_action.h"
#include "human_action/GXTrackerBase.h"
#include "human_action/GXTrackerCreators.h"

namespace dovoradad {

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
  const GXTrackerCreators* creators_;
  std::vector<gx_foot_record_t> records_;
  std::vector<std::vector<gx_pointf_t>> points_;
};

}  // namespace dovoradad
