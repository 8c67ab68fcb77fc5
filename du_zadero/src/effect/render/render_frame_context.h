// The frame record every render instance receives, and the list of extra
// face points (one record per face, after reshaping) that travels with it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "du_zadero_human_action.h"
#include "du_zadero_image.h"
#include "head_pose/extra_face_points.h"

namespace dovoradad {
namespace ar {
namespace effect {

using GXExtraInfo = std::vector<ExtraFacePoints>;

struct GXRenderFrameContext {
  int32_t frameIndex = 0;
  // The frame clock in ms, in double: it may be a wall clock or a camera's
  // uptime, where a float's steps are seconds or minutes long.
  double timeMs = 0.0;
  uint32_t inputTexture = 0;
  uint32_t outputTexture = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t rotate = 0;  // gx_rotate_type of the frame
  // A boolean of the caller's render input, passed on unchanged (the mirror
  // flag); 0 in the update context.
  int32_t flag = 0;
  // The detection in use; a face-geometry kind may write moved faces into it
  // for the instances after it.
  du_zadero_human_action_t* detection = nullptr;
  float cameraQuaternion[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w
  int32_t cameraFlag = 1;
  std::shared_ptr<GXExtraInfo> extraInfo;  // may be empty
  const gx_image_t* inputImage = nullptr;  // may be null
};

// The same record under the name the module kinds' renderers use.
using GXFrameRenderParams = GXRenderFrameContext;

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
