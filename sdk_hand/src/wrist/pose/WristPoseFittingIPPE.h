// The plain wrist pose fitter: each frame an initial pose from the planar
// pattern, then rho, beta and gamma re-derived from the outline key points
// and smoothed against the previous frames, the model placed so its
// silhouette spans the observed wrist, depth and position smoothed.
#pragma once

#include "wrist/pose/WristPoseFittingIPPEBase.h"

namespace vizov {

class WristPoseFittingIPPE : public WristPoseFittingIPPEBase {
 public:
  // Throws CV_Common_Exception (-8) for a configuration it cannot run (see
  // CheckCommon; also m_size outside 1..4, beta_m_size < 1).
  WristPoseFittingIPPE(int image_width, int image_height, const WristPoseParam& param, float fov_y,
                       float axis_offset);

  // `points`: num_pts key points of one wrist, three floats each (pixels);
  // side 1 for wrist label 0. The outputs are always written; a frame whose
  // geometry is degenerate (no pose candidate, parallel edges, zero depth or
  // width) repeats the last pose and leaves the history untouched.
  void Estimate(const float* points, int side, float rotation[3], float translation[3],
                float scale);
  void Estimate(const float* points, int side, float rotation[3], float translation[3]) {
    Estimate(points, side, rotation, translation, 1.0f);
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

  // Weighted circular mean of 1..4 values (newest weighted most).
  static float WeightedMeanAngle(const std::deque<float>& window);

 private:
  void SmoothTranslation();

  float xy_center_z_, xy_a1_, xy_a2_, xy_a3_, z_a1_, z_a2_, z_a3_;
  bool gamma_linear_, gamma_nonlinear_;
  float gamma_a1_, gamma_a2_, gamma_a3_, dxy_thres_, gamma_scale_factor_;
  float rho_a1_, rho_a2_, rho_a3_;
  bool lock_beta_;
  int32_t beta_m_size_;
  float previous_gamma_ = 100000.0f;  // >= 100: none
  std::deque<Eigen::Vector3f> translation_history_;
  float last_displacement_ = 0.0f;
  WristPoseParam param_;
  // The last pose written, repeated on degenerate frames.
  Eigen::Vector3f out_rotation_ = Eigen::Vector3f::Zero();
  Eigen::Vector3f out_translation_ = Eigen::Vector3f::Zero();
};

}  // namespace vizov
