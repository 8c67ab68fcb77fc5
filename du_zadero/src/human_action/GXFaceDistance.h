// Distance of a face from the camera: the head pose solved by PnP between
// the face's 106 points and the built-in 3-D key-point model, its
// translation's length in the model's units.
#pragma once

#include <mutex>

#include "du_zadero_human_action.h"
#include "head_pose/keypoint_model.h"

namespace dovoradad {

class GXFaceDistance {
 public:
  // 0 when loaded (now or before); -31 without the built-in resource; -4
  // when it cannot be read. Loads once, whoever calls first.
  int loadKeypointModel();
  // -1 for a null face or out, sides <= 0, a field of view outside (0, 180)
  // or a rotate outside 0-3; else the model's code or 0 with *out written.
  int calcFaceDistance(const du_zadero_106_t* face, int rotate, int width, int height, float* out,
                       float fov);

 private:
  std::mutex lock_;
  bool loaded_ = false;
  solve_pose::KeypointModel model_;
};

}  // namespace dovoradad
