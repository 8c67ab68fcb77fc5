// The wrist target of the human-action handle: the bottom-up key-point
// detector and the wrist tracking handle on the tracker base, a 3-D pose per
// tracked wrist from one pose fitter per wrist id, and an optional region of
// interest of the frame.
#pragma once

#include <map>
#include <vector>

#include "du_zadero_human_action.h"
#include "human_action/GXTrackerBase.h"
#include "human_action/GXTrackerCreators.h"

namespace vizov {
class WristPoseFittingIPPE;
}  // namespace vizov

namespace dovoradad {

// The wrist library's pose and region entries; tests install scripted ones.
struct GXWristPoseConfig {
  float fov_y;
  int32_t image_height;
  int32_t image_width;
  float axis_offset;  // the scale value
};
struct GXWristCalls {
  int (*fitter_create)(vizov::WristPoseFittingIPPE** out, cv_compact_tracker_t* handle,
                       const GXWristPoseConfig* config);
  void (*fitter_destroy)(vizov::WristPoseFittingIPPE* fitter);
  int (*estimate)(vizov::WristPoseFittingIPPE* fitter, const float* points, int label,
                  float* rotation, float* translation, float zoom);
  int (*set_roi)(cv_compact_tracker_t* handle, cv_rect_t roi);
  int (*disable_roi)(cv_compact_tracker_t* handle);
};
const GXWristCalls& gx_wrist_calls();
const GXWristCalls* gx_set_wrist_calls(const GXWristCalls* calls);
const GXTrackerCreators& gx_wrist_creators();
const GXTrackerCreators* gx_set_wrist_creators(const GXTrackerCreators* creators);

class GXTrackerWrist : public GXTrackerBase {
 public:
  explicit GXTrackerWrist(uint32_t config);
  ~GXTrackerWrist() override;

  int addModel(cv_common_model_t package) override;
  int destroyHandles() override;
  const void* results() override;
  int trackImpl(const cv_image_t* frame, cv_target_t* targets, int count,
                uint64_t config) override;

  // The handle's frame geometry, given before every wrist frame.
  void updateFrameGeometry(int width, int height, int rotate);
  int setRegionOfInterest(cv_rect_t roi);
  int setRegionOfInterestOn(float value);
  int setZoomFactor(float value);
  int setFieldOfView(float value);
  int setScaleValue(float value);
  int getFieldOfView(float* out);
  size_t fitterCount();

 private:
  void destroyFittersLocked();
  // The pose fitters, which smooth each wrist's pose over its frames.
  void forgetTargetHistoriesLocked() override;

  const GXTrackerCreators* creators_;
  const GXWristCalls* wrist_;
  std::vector<gx_wrist_record_t> records_;
  std::vector<std::vector<gx_pointf_t>> points_;
  std::vector<du_zadero_pose_t> poses_;
  GXWristPoseConfig poseConfig_{60.0f, 0, 0, 1.0f};
  std::map<int32_t, vizov::WristPoseFittingIPPE*> fitters_;
  bool configChanged_ = false;
  cv_rect_t roi_{0, 0, 0, 0};
  bool roiOn_ = false;
  float zoom_ = 1.0f;
  int rotate_ = 0, width_ = 0, height_ = 0;
};

}  // namespace dovoradad
