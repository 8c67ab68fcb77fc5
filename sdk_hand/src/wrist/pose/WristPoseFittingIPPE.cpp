/*
 * Turns the key points of one wrist frame into a smoothed pose, refining an initial solution one
 * angle at a time. Estimate normalises the points, solves the initial pose, then corrects rho,
 * beta and gamma in that order before it places and smooths the translation. Each stage works on
 * the rotation or translation left by the one before, and the filters carry short histories from
 * frame to frame. Because of those histories, frames must be passed in time order, and one object
 * should follow one wrist.
 */
#include "wrist/pose/WristPoseFittingIPPE.h"

#include <algorithm>
#include <cmath>

#include "imgproc/cv_common_exception.h"
#include "wrist/pose/pose_math.h"

namespace vizov {

WristPoseFittingIPPE::WristPoseFittingIPPE(int image_width, int image_height,
                                           const WristPoseParam& param, float fov_y,
                                           float axis_offset) {
  CheckCommon(image_width, image_height, fov_y, param.solve_pose_algo, param.num_pts,
              param.num_objp, param.objp_cls_indice, param.objp_groups);
  // WeightedMeanAngle has weight rows for one to four samples, which sets the range of m_size.
  if (param.m_size < 1 || param.m_size > 4 || param.beta_m_size < 1)
    throw CV_Common_Exception("", -8);
  solver_ = MakePoseSolver(param.solve_pose_algo);
  param_ = param;
  SetCamera(image_width, image_height, fov_y);
  SetEllipseModel(param.num_pts, param.ellipse_ratio, axis_offset);
  m_size_ = param.m_size;
  rho_history_.clear();
  gamma_window_.clear();
  beta_window_.clear();
  translation_history_.clear();
  // Any value of 100 or more means that no gamma has been stored yet; UpdateGamma then skips its
  // step response and takes the measurement as it is.
  previous_gamma_ = 100000.0f;
  // Starting at the threshold keeps Q in UpdateGamma at 1 until SmoothTranslation has two placed
  // frames to measure a displacement between.
  last_displacement_ = param.dxy_thres;
  xy_center_z_ = param.xy_center_z;
  xy_a1_ = param.xy_a1, xy_a2_ = param.xy_a2, xy_a3_ = param.xy_a3;
  z_a1_ = param.z_a1, z_a2_ = param.z_a2, z_a3_ = param.z_a3;
  gamma_linear_ = param.gamma_linear, gamma_nonlinear_ = param.gamma_nonlinear;
  gamma_a1_ = param.gamma_a1, gamma_a2_ = param.gamma_a2, gamma_a3_ = param.gamma_a3;
  dxy_thres_ = param.dxy_thres, gamma_scale_factor_ = param.gamma_scale_factor;
  rho_a1_ = param.rho_a1, rho_a2_ = param.rho_a2, rho_a3_ = param.rho_a3;
  lock_beta_ = param.lock_beta;
  beta_m_size_ = param.beta_m_size;
}

void WristPoseFittingIPPE::Estimate(const float* points, int side, float rotation[3],
                                   float translation[3], float scale) {
  // The frame's history changes are kept only when the whole frame stays
  // finite; a degenerate frame repeats the last pose.
  const std::deque<float> rho = rho_history_, gamma = gamma_window_, beta = beta_window_;
  const std::deque<Eigen::Vector3f> moves = translation_history_;
  const float previous_gamma = previous_gamma_, displacement = last_displacement_;

  NormalisePoints(points, scale);
  bool solved = false;
  SolveInitialPose(side, param_.objp_cls_indice, param_.objp_groups, &solved);
  // The order matters: UpdateBeta reads the rotation after the rho turn, and its target angle
  // feeds UpdateGamma. Translation comes last, so the displacement UpdateGamma sees belongs to an
  // earlier frame.
  if (solved) {
    UpdateRho(side);
    UpdateGamma(UpdateBeta());
    // Here smoothing is handed over as a callback; the other branch runs it directly after
    // placement.
    if (param_.solve_pose_algo == 3) {
      PlaceAlongViewingRay(side, [this] { SmoothTranslation(); });
    } else {
      UpdateTranslation(side);
      SmoothTranslation();
    }
  }
  // The histories are tested along with the pose, since a NaN left in a window would spoil the
  // frames that follow as well.
  const bool finite = solved && rotation_vector_.allFinite() && translation_.allFinite() &&
                      AllFinite(rho_history_) && AllFinite(gamma_window_) && AllFinite(beta_window_) &&
                      std::isfinite(previous_gamma_) && std::isfinite(last_displacement_);
  if (finite) {
    out_rotation_ = rotation_vector_;
    out_translation_ = translation_;
  } else {
    rho_history_ = rho, gamma_window_ = gamma, beta_window_ = beta;
    translation_history_ = moves;
    previous_gamma_ = previous_gamma, last_displacement_ = displacement;
  }
  // The outputs are written on every call, from the last accepted pose if this frame was refused.
  for (int i = 0; i < 3; ++i) rotation[i] = out_rotation_(i), translation[i] = out_translation_(i);
}

void WristPoseFittingIPPE::UpdateRho(int side) { FitRhoFromCorners(side); }

void WristPoseFittingIPPE::FitRho(const Eigen::Vector2f& p0, const Eigen::Vector2f& p2,
                                  const Eigen::Vector2f& p1, const Eigen::Vector2f& p3, int side) {
  double r = RhoOf(p0, p2, p1, p3, side);
  // The first frame is taken unfiltered. Later ones move from the stored angle by a step response
  // to the difference, which is why r is unwrapped first: a small turn from 3.1 to -3.1 would
  // otherwise count as -6.2.
  if (!rho_history_.empty()) {
    const double r0 = rho_history_.back();
    r = UnwrapAngle(r, r0);
    r = WrapAngle(r0 + ResponseStep(r - r0, rho_a1_, rho_a2_, rho_a3_));
  }
  // Keeps just the filtered angle, so the next frame steps from the output and not from the raw
  // measurement.
  rho_history_.assign(1, static_cast<float>(r));
  TurnModelToRho(r);
}

float WristPoseFittingIPPE::UpdateBeta() {
  // The model's z axis in camera space; beta is its angle to the camera's z axis. An a.z() of 0.5
  // gives 1.0472, or 60 degrees. The clamp stops rounding past 1 from turning acos into NaN.
  const Eigen::Vector3f a = rotation_ * Eigen::Vector3f::UnitZ();
  const float beta = static_cast<float>(std::acos(std::clamp(static_cast<double>(a.z()), -1.0, 1.0)));
  beta_window_.push_back(beta);
  TrimTo(beta_window_, beta_m_size_);
  // With lock_beta_ set the target is a quarter turn whatever was measured, though the window is
  // still fed.
  const float target = lock_beta_ ? 1.5707964f : MeanAngle(beta_window_);
  TurnBetaTo(target, beta, a);
  return target;
}

float WristPoseFittingIPPE::UpdateGamma(float beta_target) {
  Eigen::Vector3f k, g;
  float J = 0.0f;
  const double gamma = LayFlatAndMeasureSignedGamma(beta_target, &k, &g, &J);
  double K = gamma;
  if (gamma_linear_) {
    gamma_window_.push_back(static_cast<float>(gamma));
    TrimTo(gamma_window_, m_size_);
    K = WeightedMeanAngle(gamma_window_);
  }
  double L = gamma;
  if (gamma_nonlinear_) {
    // Moves from the previous gamma by a step response to the change b.
    if (previous_gamma_ < 100.0f) {
      const double M = previous_gamma_;
      // Q shrinks as the displacement passes the threshold. If the excess times
      // gamma_scale_factor_ is 0.25, Q = 1 - log2(1.25) = 0.678, and a change of 0.1 enters the
      // response as 0.068; dividing by Q afterwards restores the scale.
      double Q = 1.0;
      if (last_displacement_ > dxy_thres_)
        Q = 1.0 - std::log2((static_cast<double>(last_displacement_) - dxy_thres_) *
                                gamma_scale_factor_ + 1.0);
      K = UnwrapAngle(K, M);
      const double b = Q * (K - M);
      L = WrapAngle(M + ResponseStep(b, gamma_a1_, gamma_a2_, gamma_a3_) / Q);
    }
    previous_gamma_ = static_cast<float>(L);
  }
  FinishGamma(L, gamma, g, J, k);
  return static_cast<float>(L);
}

float WristPoseFittingIPPE::MeanAngle(const std::deque<float>& window) {
  if (window.empty()) return 0.0f;
  // Each sample is unwrapped against its predecessor before it is summed. A plain mean of 3.1 and
  // -3.1 would be 0, the opposite direction.
  double b = window.front(), sum = b;
  for (size_t i = 1; i < window.size(); ++i) {
    const double x = UnwrapAngle(window[i], b);
    sum += x;
    b = x;
  }
  return static_cast<float>(WrapAngle(sum / static_cast<double>(window.size()) + kTwoPi));
}

float WristPoseFittingIPPE::WeightedMeanAngle(const std::deque<float>& window) {
  // Row n - 1 serves a window of n samples, oldest first. Each row sums to 1 up to rounding, and
  // with three or four samples the newest weighs most: 0, 0, 1 averages to about 0.506.
  static const double kWeights[4][4] = {{1.0, 0, 0, 0},
                                        {0.5, 0.5, 0, 0},
                                        {0.18632372, 0.30719589, 0.50648039, 0},
                                        {0.10153632, 0.1674051, 0.27600434, 0.45505423}};
  const size_t n = window.size();
  if (n == 0 || n > 4) return 0.0f;
  double w = window.front(), value = kWeights[n - 1][0] * w;
  for (size_t i = 1; i < n; ++i) {
    w = UnwrapAngle(window[i], w);
    value += kWeights[n - 1][i] * w;
  }
  return static_cast<float>(WrapAngle(value + kTwoPi));
}

void WristPoseFittingIPPE::UpdateTranslation(int side) { PlaceFromCorners(side); }

void WristPoseFittingIPPE::CenterFromCorners(const Eigen::Vector2f& p0, const Eigen::Vector2f& p2,
                                             const Eigen::Vector2f& p1,
                                             const Eigen::Vector2f& p3) {
  // x1 is where the edge lines p0-p2 and p1-p3 meet. The bisector of the two edges through x1 cuts
  // the line p0-p1 at x2, taken as the image of the centre.
  const Eigen::Vector2f x1 = IntersectLines(p0, p2, p1, p3);
  const Eigen::Vector2f u = Normalised(Eigen::Vector2f(p2 - p0));
  Eigen::Vector2f w = Normalised(Eigen::Vector2f(p3 - p1));
  // Makes both edge directions point the same way; opposed ones would turn the sum into the
  // perpendicular bisector direction.
  if (u.dot(w) < 0) w = -w;
  const Eigen::Vector2f b = Normalised(Eigen::Vector2f(u + w));
  const Eigen::Vector2f x2 = IntersectLines(p0, p1, x1, x1 + b);
  // Needs the depth to be in translation_ already: x2 = (0.1, 0.2) at depth 3 becomes (0.3, 0.6).
  translation_.head<2>() = translation_.z() * x2;
}

void WristPoseFittingIPPE::SmoothTranslation() {
  Eigen::Vector3f t = translation_;
  if (!translation_history_.empty()) {
    const Eigen::Vector3f p = translation_history_.back();
    // Movement is measured on x / z and y / z, so a change of depth along the same viewing ray
    // counts as no displacement.
    const double dx = static_cast<double>(t.x()) / t.z() - static_cast<double>(p.x()) / p.z();
    const double dy = static_cast<double>(t.y()) / t.z() - static_cast<double>(p.y()) / p.z();
    last_displacement_ = static_cast<float>(std::sqrt(dx * dx + dy * dy));
    const double z = p.z() + ResponseStep(static_cast<double>(t.z()) - p.z(), z_a1_, z_a2_, z_a3_);
    // Scales image movement by depth relative to xy_center_z_, so the response sees distances as
    // at that reference depth. With z twice the reference, dx = 0.01 enters as 0.02 and the step
    // is halved again. The smoothed z must come first, as x and y are rebuilt from it.
    const double r = z / xy_center_z_;
    const double x = z * (static_cast<double>(p.x()) / p.z() + ResponseStep(dx * r, xy_a1_, xy_a2_, xy_a3_) / r);
    const double y = z * (static_cast<double>(p.y()) / p.z() + ResponseStep(dy * r, xy_a1_, xy_a2_, xy_a3_) / r);
    t = Eigen::Vector3f(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
  }
  // The smoothed value is both the result and the start of the next frame's step.
  translation_history_.assign(1, t);
  translation_ = t;
}

}  // namespace vizov
