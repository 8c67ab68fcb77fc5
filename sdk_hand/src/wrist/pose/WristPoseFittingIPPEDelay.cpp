/*
 * Fits the pose of a frame half_window_ frames back, so that smoothing can draw on measurements
 * from before and after it. Estimate measures the newest frame into the future queues, filters the
 * stored points for the delayed frame, solves that one again, and turns the model to the smoothed
 * angles before placing it. The past queues hold measurements from earlier calls, and
 * CentredWindow joins the two halves. No pose is written until more than half_window_ frames are
 * stored, and a frame that fails leaves the queues as they were.
 */
#include "wrist/pose/WristPoseFittingIPPEDelay.h"

#include <algorithm>
#include <cmath>

#include "imgproc/cv_common_exception.h"
#include "wrist/pose/pose_math.h"

namespace vizov {

WristPoseFittingIPPEDelay::WristPoseFittingIPPEDelay(int image_width, int image_height,
                                                     int half_window,
                                                     const WristPoseDelayParam& param, float fov_y,
                                                     float axis_offset) {
  CheckCommon(image_width, image_height, fov_y, param.solve_pose_algo, param.num_pts,
              param.num_objp, param.objp_cls_indice, param.objp_groups);
  // The cap keeps 2 * half_window + 1 well within int32. A half window of 2 gives a window of 5
  // frames.
  if (half_window < 0 || half_window > (1 << 20)) throw CV_Common_Exception("", -8);
  solver_ = MakePoseSolver(param.solve_pose_algo);
  param_ = param;
  SetCamera(image_width, image_height, fov_y);
  SetEllipseModel(param.num_pts, param.pose_delay_ellipse_ratio, axis_offset);
  half_window_ = half_window;
  m_size_ = 2 * half_window + 1;
}

// Takes at most as many future values as there are past ones, so value is not outweighed by later
// frames while the past is still filling. One past and two future values give a window of 3, not
// 4.
std::deque<float> WristPoseFittingIPPEDelay::CentredWindow(const std::deque<float>& past,
                                                           float value,
                                                           const std::deque<float>& future) const {
  std::deque<float> window = past;
  window.push_back(value);
  for (size_t i = 0; i < past.size() && i < future.size(); ++i) window.push_back(future[i]);
  return window;
}

void WristPoseFittingIPPEDelay::Estimate(const float* points, int side, float rotation[3],
                                         float translation[3], uint8_t* ready, float scale) {
  *ready = 0;
  // A frame is kept only when it stays finite throughout.
  const std::deque<float> rho = rho_history_, gamma = gamma_window_, beta = beta_window_;
  const std::deque<float> frho = future_rho_, fgamma = future_gamma_, fbeta = future_beta_;
  const std::deque<Eigen::MatrixXf> frames = point_window_;
  const float previous_rho = previous_rho_;
  // The pose members need no saving, since SolveInitialPose sets them again before the next use.
  auto restore = [&] {
    rho_history_ = rho, gamma_window_ = gamma, beta_window_ = beta;
    future_rho_ = frho, future_gamma_ = fgamma, future_beta_ = fbeta;
    point_window_ = frames;
    previous_rho_ = previous_rho;
  };

  const Eigen::Index n = image_points_.rows();
  Eigen::MatrixXf raw(n, 2);
  // The window stores pixels rather than normalised points, so the delayed frame is normalised
  // with the scale of the current call.
  for (Eigen::Index i = 0; i < n; ++i) raw(i, 0) = points[3 * i], raw(i, 1) = points[3 * i + 1];
  NormalisePoints(points, scale);

  // The newest frame's measurements: the future half of the windows.
  bool solved = false;
  SolveInitialPose(side, param_.objp_cls_indice, param_.objp_groups, &solved);
  if (!solved) return restore();
  const Eigen::Vector3f a = rotation_ * Eigen::Vector3f::UnitZ();
  const double b = std::acos(std::clamp(static_cast<double>(a.z()), -1.0, 1.0));
  future_beta_.push_back(static_cast<float>(b));
  // Lay the axis flat and measure the unsigned gamma.
  RotateBy(Normalised(Eigen::Vector3f(Eigen::Vector3f::UnitZ().cross(
               Normalised(Eigen::Vector3f(a.x(), a.y(), 0.0f))))) *
           static_cast<float>(kPi / 2 - b));
  const Eigen::Vector3f g = rotation_ * Eigen::Vector3f::UnitY();
  future_gamma_.push_back(static_cast<float>(std::acos(std::clamp(static_cast<double>(g.z()), -1.0, 1.0))));
  future_rho_.push_back(static_cast<float>(MeasureRho(side)));
  // Once poses are written, the trimmed queues cover just the frames newer than the delayed one. A
  // half window of 0 leaves them empty and nothing is delayed.
  TrimTo(future_beta_, half_window_);
  TrimTo(future_gamma_, half_window_);
  TrimTo(future_rho_, half_window_);

  // The delayed frame.
  const Eigen::MatrixXf delayed = DelayedPoints(raw);
  // Restores the three-float layout NormalisePoints expects; the third float is never read and
  // stays zero.
  std::vector<float> packed(static_cast<size_t>(3 * n));
  for (Eigen::Index i = 0; i < n; ++i) packed[3 * i] = delayed(i, 0), packed[3 * i + 1] = delayed(i, 1);
  NormalisePoints(packed.data(), scale);
  // Overwrites the newest frame's pose, which was needed only for the future queues.
  SolveInitialPose(side, param_.objp_cls_indice, param_.objp_groups, &solved);
  if (!solved) return restore();
  UpdateRho(side);
  const bool write = static_cast<int64_t>(point_window_.size()) > half_window_;
  if (write) {
    // Beta must go first: UpdateGamma lays the axis flat on the assumption that the model already
    // stands at the returned target.
    UpdateGamma(UpdateBeta());
    if (param_.solve_pose_algo == 3) {
      // The smoothing step is empty because the translation has no filter of its own; it is
      // derived from corners that are already filtered.
      PlaceAlongViewingRay(side, [] {});
    } else {
      UpdateTranslation(side);
    }
  }
  // Divisions by zero in the placement surface here as infinities or NaN, and one such value in a
  // queue would spoil later means.
  const bool finite = rotation_vector_.allFinite() && translation_.allFinite() &&
                      std::isfinite(previous_rho_) && AllFinite(rho_history_) &&
                      AllFinite(gamma_window_) && AllFinite(beta_window_) && AllFinite(future_rho_) &&
                      AllFinite(future_gamma_) && AllFinite(future_beta_) && delayed.allFinite();
  if (!finite) return restore();
  if (write) {
    for (int i = 0; i < 3; ++i) rotation[i] = rotation_vector_(i), translation[i] = translation_(i);
    *ready = 1;
  }
}

Eigen::MatrixXf WristPoseFittingIPPEDelay::DelayedPoints(const Eigen::MatrixXf& raw) {
  point_window_.push_back(raw);
  while (static_cast<int64_t>(point_window_.size()) > 2 * static_cast<int64_t>(half_window_) + 1)
    point_window_.pop_front();
  const int64_t s = static_cast<int64_t>(point_window_.size());
  // b is the length of the stretch centred on the delayed frame c, counted from the oldest. With a
  // half window of 2, storing 3, 4 and 5 frames gives b = 1, 3, 5 and c = 0, 1, 2, so the lag
  // stays at 2 frames.
  const int64_t b = 2 * s - (2 * static_cast<int64_t>(half_window_) + 1);
  if (b <= 0) return raw;
  const int64_t c = b / 2;
  Eigen::MatrixXf out = point_window_[static_cast<size_t>(c)];
  const Eigen::Index rows = out.rows();
  // Pattern points (rows 4 on): the window kernel for 1, 3 or 5 frames.
  static const float kKernel3[3] = {0.27f, 0.46f, 0.27f};
  static const float kKernel5[5] = {0.15f, 0.2f, 0.3f, 0.2f, 0.15f};
  // Other lengths have no kernel, and the pattern points then stay as they were in the delayed
  // frame.
  const float* kernel = b == 1 ? nullptr : b == 3 ? kKernel3 : b == 5 ? kKernel5 : nullptr;
  if ((b == 1 || kernel != nullptr) && rows > 4) {
    Eigen::MatrixXf sum = Eigen::MatrixXf::Zero(rows - 4, 2);
    for (int64_t j = 0; j < b; ++j)
      sum += (kernel == nullptr ? 1.0f : kernel[j]) *
             point_window_[static_cast<size_t>(j)].bottomRows(rows - 4);
    out.bottomRows(rows - 4) = sum;
  }
  // Corners: a bilateral filter over frames 0 .. 2c, each coordinate with its
  // own range weight against the wrist width on the delayed frame.
  const Eigen::MatrixXf& centre = point_window_[static_cast<size_t>(c)];
  const float v = (centre.row(0) - centre.row(1)).norm();
  for (int i = 0; i < 4 && i < rows; ++i) {
    double sx = 0, wx = 0, sy = 0, wy = 0;
    for (int64_t j = 0; j <= 2 * c; ++j) {
      const Eigen::MatrixXf& f = point_window_[static_cast<size_t>(j)];
      const double G = std::exp(-static_cast<double>((j - c) * (j - c)) / 2.0);
      const double dx = (centre(i, 0) - f(i, 0)) / v, dy = (centre(i, 1) - f(i, 1)) / v;
      // At a wrist width of 100 pixels, a neighbour 8 pixels off weighs exp(-0.5) = 0.61 and one
      // 40 pixels off almost nothing, so jitter is averaged out while a real movement is not
      // blurred.
      const double H = std::exp(-(dx * dx) / 0.0128), K = std::exp(-(dy * dy) / 0.0128);
      sx += G * H * f(i, 0), wx += G * H;
      sy += G * K * f(i, 1), wy += G * K;
    }
    out(i, 0) = static_cast<float>(sx / wx);
    out(i, 1) = static_cast<float>(sy / wy);
  }
  return out;
}

void WristPoseFittingIPPEDelay::UpdateRho(int side) { FitRhoFromCorners(side); }

void WristPoseFittingIPPEDelay::FitRho(const Eigen::Vector2f& p0, const Eigen::Vector2f& p2,
                                       const Eigen::Vector2f& p1, const Eigen::Vector2f& p3,
                                       int side) {
  const double r = RhoOf(p0, p2, p1, p3, side);
  double b = MeanAngle(CentredWindow(rho_history_, static_cast<float>(r), future_rho_));
  // The first frame has no previous angle to damp against. With a half window of 0 the history is
  // trimmed empty each time, so damping never applies.
  if (!rho_history_.empty()) {
    b = UnwrapAngle(b, previous_rho_);
    const double delta = b - previous_rho_;
    const double d3 = delta * delta * delta;
    // Damps small changes and lets large ones through: a delta of 0.01 moves rho by about 0.002,
    // one of 0.1 by about 0.078. The constant under the root also keeps the divisor above zero
    // when delta is 0.
    b = previous_rho_ + (0.995 * d3 + 0.0025 * delta) / std::sqrt(d3 * delta + 0.00015625);
  }
  previous_rho_ = static_cast<float>(b);
  // The history keeps the measured angle while previous_rho_ keeps the damped one, so damping does
  // not feed back into the mean.
  rho_history_.push_back(static_cast<float>(r));
  TrimTo(rho_history_, half_window_);
  TurnModelToRho(b);
}

float WristPoseFittingIPPEDelay::MeanAngle(const std::deque<float>& window) {
  if (window.empty()) return 0.0f;
  if (window.size() == 1) return window.front();
  std::vector<double> w(window.size());
  w[0] = window[0];
  // Each value is unwrapped against its already unwrapped predecessor, so the order of the window
  // matters and the weights act on a continuous sequence.
  for (size_t i = 1; i < window.size(); ++i) w[i] = UnwrapAngle(window[i], w[i - 1]);
  double value = 0.0;
  if (w.size() == 3) {
    value = 0.27 * w[0] + 0.46 * w[1] + 0.27 * w[2];
  } else if (w.size() == 5) {
    value = 0.15 * w[0] + 0.2 * w[1] + 0.3 * w[2] + 0.2 * w[3] + 0.15 * w[4];
  } else {
    // Lengths other than 3 and 5 get a plain average.
    for (const double x : w) value += x;
    value /= static_cast<double>(w.size());
  }
  return static_cast<float>(WrapAngle(value + kTwoPi));
}

float WristPoseFittingIPPEDelay::UpdateBeta() {
  const Eigen::Vector3f a = rotation_ * Eigen::Vector3f::UnitZ();
  const float beta = static_cast<float>(std::acos(std::clamp(static_cast<double>(a.z()), -1.0, 1.0)));
  const float target = MeanAngle(CentredWindow(beta_window_, beta, future_beta_));
  // Pushed only after the window was built, or this frame would count twice. The measured beta is
  // stored, not the target.
  beta_window_.push_back(beta);
  TrimTo(beta_window_, half_window_);
  TurnBetaTo(target, beta, a);
  return target;
}

float WristPoseFittingIPPEDelay::UpdateGamma(float beta_target) {
  Eigen::Vector3f k, g;
  float J = 0.0f;
  const double gamma = LayFlatAndMeasureSignedGamma(beta_target, &k, &g, &J);
  const double L = MeanAngle(CentredWindow(gamma_window_, static_cast<float>(gamma), future_gamma_));
  gamma_window_.push_back(static_cast<float>(gamma));
  TrimTo(gamma_window_, half_window_);
  FinishGamma(L, gamma, g, J, k);
  return static_cast<float>(L);
}

void WristPoseFittingIPPEDelay::UpdateTranslation(int side) { PlaceFromCorners(side); }

void WristPoseFittingIPPEDelay::CenterFromCorners(const Eigen::Vector2f& p0,
                                                  const Eigen::Vector2f& p2,
                                                  const Eigen::Vector2f& p1,
                                                  const Eigen::Vector2f& p3) {
  const Eigen::Vector2f u = Normalised(Eigen::Vector2f(p2 - p0));
  Eigen::Vector2f w = Normalised(Eigen::Vector2f(p3 - p1));
  if (u.dot(w) < 0) w = -w;
  const Eigen::Vector2f e = p1 - p0;
  const Eigen::Vector2f eh = Normalised(e);
  // By the sine rule, r / q is where the bisector of the two side edges crosses P0-P1. Parallel
  // edges give 0.5, the midpoint; sines of 0.9 for the P1 edge and 0.6 for the P0 edge give 0.6.
  const float r = std::fabs(w.x() * eh.y() - w.y() * eh.x());
  const float q = std::fabs(u.x() * eh.y() - u.y() * eh.x()) + r;
  // Multiplying by the depth makes the model's origin project onto that point; the depth itself is
  // left for FitScaleToSilhouette.
  translation_.head<2>() = translation_.z() * (p0 + e * r / q);
}

}  // namespace vizov
