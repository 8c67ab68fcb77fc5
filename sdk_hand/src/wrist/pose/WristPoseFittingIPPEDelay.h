// The delayed wrist pose fitter: its output for a frame is the pose of the
// frame `half_window` frames back, fitted to key points smoothed over a
// window reaching `half_window` frames into that frame's past and future,
// with the angles averaged over the same centred window.
#pragma once

#include "wrist/pose/WristPoseFittingIPPEBase.h"

namespace vizov {

class WristPoseFittingIPPEDelay : public WristPoseFittingIPPEBase {
 public:
  // Throws CV_Common_Exception (-8) for a configuration it cannot run (see
  // CheckCommon; also half_window < 0).
  WristPoseFittingIPPEDelay(int image_width, int image_height, int half_window,
                            const WristPoseDelayParam& param, float fov_y, float axis_offset);

  // As the plain fitter, plus `ready`: 1 when the outputs were written with
  // the delayed frame's pose, 0 (outputs untouched) while the window fills or
  // when a frame's geometry is degenerate (that frame is then dropped).
  void Estimate(const float* points, int side, float rotation[3], float translation[3],
                uint8_t* ready, float scale);
  void Estimate(const float* points, int side, float rotation[3], float translation[3],
                uint8_t* ready) {
    Estimate(points, side, rotation, translation, ready, 1.0f);
  }

  void UpdateRho(int side) override;
  float UpdateBeta() override;
  float UpdateGamma(float beta_target) override;
  float MeanAngle(const std::deque<float>& window) override;
  void UpdateTranslation(int side) override;
  void FitRho(const Eigen::Vector2f& p0, const Eigen::Vector2f& p2, const Eigen::Vector2f& p1,
              const Eigen::Vector2f& p3, int side) override;
  void CenterFromCorners(const Eigen::Vector2f& p0, const Eigen::Vector2f& p2,
                         const Eigen::Vector2f& p1, const Eigen::Vector2f& p3) override;

  // The key points of the delayed frame after appending `raw` (num_pts x 2,
  // pixels): pattern points by the window kernel, corners by a bilateral
  // filter over the frames around the delayed one.
  Eigen::MatrixXf DelayedPoints(const Eigen::MatrixXf& raw);

 private:
  // Past values, the delayed frame's value, then as many future values as
  // there are past ones.
  std::deque<float> CentredWindow(const std::deque<float>& past, float value,
                                  const std::deque<float>& future) const;

  int32_t half_window_ = 0;
  float previous_rho_ = 0.0f;
  std::deque<float> future_rho_, future_gamma_, future_beta_;
  std::deque<Eigen::MatrixXf> point_window_;
  WristPoseDelayParam param_;
};

}  // namespace vizov
