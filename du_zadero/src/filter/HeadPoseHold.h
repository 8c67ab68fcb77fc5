// Head-pose hold of one face ID: while the nose point stays within a small
// radius of where it was when the pose last changed, the face keeps the yaw,
// pitch, roll and eye distance it had then, so the angles do not jitter on a
// still head.
#pragma once

#include "du_zadero_human_action.h"

namespace dovoradad {

// The process-wide threshold scaling the hold radius (initially 0.5), set by
// du_zadero_set_headpose_threshold from any thread.
float headpose_threshold();

class HeadPoseHold {
 public:
  // face: one face after its head pose and eye distance were estimated; its
  // yaw, pitch, roll and eye_dist may be replaced by the held values.
  void apply(du_zadero_106_t* face);

 private:
  bool has_saved_ = false;
  du_zadero_106_t saved_{};
  float reference_x_ = 0, reference_y_ = 0;
};

}  // namespace dovoradad
