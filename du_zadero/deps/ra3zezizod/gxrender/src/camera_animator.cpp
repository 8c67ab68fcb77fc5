/*
 * Interpolates camera poses between timed keys and applies the result to a camera. CameraAnimator
 * checks the keys and passes them to CameraCurve, which stores them and precomputes the spline
 * tables, so keys must be set before a spline can be evaluated. Each Update turns its time
 * argument into a curve time, asks the curve for a pose and hands it to the camera. The curve
 * clamps times outside the keys and picks an evaluator by kind, with the Hermite one as fallback.
 */
#include "gxrender/camera_animator.h"

#include <cmath>

#include "gxrender/camera_entity.h"
#include "gxrender/report.h"

namespace gxrender {

namespace {

using Binomials = float[BezierEvaluator::kMaxKeys][BezierEvaluator::kMaxKeys];

// Built once on first use (thread-safe static), read-only afterwards.
const Binomials& BinomialTable() {
  struct Table {
    Binomials c{};
    Table() {
      for (int r = 0; r < BezierEvaluator::kMaxKeys; ++r) {
        c[r][0] = c[r][r] = 1.0f;
        // Fills half of each row of Pascal's triangle and mirrors it. Row 4 starts as 1 at both
        // ends; k = 1 gives 1 + 3 = 4 for columns 1 and 3, and k = 2 gives 3 + 3 = 6.
        for (int k = 1; k <= r / 2; ++k) c[r][k] = c[r][r - k] = c[r - 1][k - 1] + c[r - 1][k];
      }
    }
  };
  static const Table table;
  return table.c;
}

// First index i >= 1 with times[i] >= t, or 0 when there is none.
size_t FindTimeSegment(const std::vector<float>& times, float t) {
  // With times 0, 1, 3, a t of 2 gives index 2. A t before the first key gives 1, which would
  // extrapolate, so CameraCurve clamps such times beforehand.
  for (size_t i = 1; i < times.size(); ++i) {
    if (times[i] >= t) return i;
  }
  return 0;
}

}  // namespace

CamPose BezierEvaluator::Evaluate(const std::vector<float>& times, const std::vector<CamPose>& poses,
                                  float t) const {
  const size_t n = poses.size();
  const int m = static_cast<int>(n) - 1;
  // Only the first and last key times matter; the ones between do not shape the curve. It needs at
  // least two keys, and the path passes through the end poses but is merely pulled towards the
  // others.
  const float u = (t - times[0]) / (times[n - 1] - times[0]);
  const Binomials& c = BinomialTable();
  CamPose p;
  for (int k = 0; k <= m; ++k) {
    // Bernstein weight of key k; the weights sum to 1. With three keys and u = 0.5 they are 0.25,
    // 0.5 and 0.25.
    const float w = static_cast<float>(double(c[m][k]) * std::pow(double(u), k) * std::pow(1.0 - double(u), m - k));
    p = p + poses[k] * w;
  }
  return p;
}

CamPose HermiteEvaluator::Evaluate(const std::vector<float>& times, const std::vector<CamPose>& poses,
                                   float t) const {
  const size_t i = FindTimeSegment(times, t);
  if (i == 0) return poses.back();
  const float u = (t - times[i - 1]) / (times[i] - times[i - 1]);
  // The weight 3u^2 - 2u^3 has zero slope at both ends, so the motion eases to a halt at each key.
  // At u = 0.25 it is 0.15625.
  return poses[i - 1] + (poses[i] - poses[i - 1]) * (3.0f * u * u - 2.0f * u * u * u);
}

CamPose LinearEvaluator::Evaluate(const std::vector<float>& times, const std::vector<CamPose>& poses,
                                  float t) const {
  const size_t i = FindTimeSegment(times, t);
  if (i == 0) return poses.back();
  const float u = (t - times[i - 1]) / (times[i] - times[i - 1]);
  return poses[i] * u + poses[i - 1] * (1.0f - u);
}

template <typename Pose>
void QuadraticSplineEvaluator<Pose>::Rebuild(const std::vector<float>& times, const std::vector<Pose>& poses) {
  const size_t n = poses.size();
  derivatives_.assign(n, Pose());
  if (n == 0) return;
  derivatives_[0] = Pose::Filled(1.0f);
  for (size_t k = 0; k + 1 < n; ++k) {
    // Each derivative follows from the one before, so that the two average to the slope of their
    // interval. Moving from 0 to 4 in 2 seconds with a first derivative of 1 gives 4 - 1 = 3.
    // Equal key times would divide by zero.
    derivatives_[k + 1] = (poses[k + 1] - poses[k]) * (2.0f / (times[k + 1] - times[k])) - derivatives_[k];
  }
}

template <typename Pose>
Pose QuadraticSplineEvaluator<Pose>::Evaluate(const std::vector<float>& times, const std::vector<Pose>& poses,
                                              float t) const {
  const size_t i = FindTimeSegment(times, t);
  if (i == 0 || i >= derivatives_.size()) return poses.back();
  const float h = times[i] - times[i - 1];
  const float s = t - times[i - 1];
  // The derivative changes linearly across the interval, and this is its integral. With the values
  // 0 to 4, h = 2 and derivatives 1 and 3, s = 2 gives 0 + 2 + 2 * 1 = 4, the next key.
  const float a = static_cast<float>(double(s) * double(s) * 0.5 / double(h));
  return poses[i - 1] + derivatives_[i - 1] * s + (derivatives_[i] - derivatives_[i - 1]) * a;
}

template <typename Pose>
void CubicSplineEvaluator<Pose>::Rebuild(const std::vector<float>& times, const std::vector<Pose>& poses) {
  const size_t n = poses.size();
  // Fewer than three keys leave no interior key to solve for; this also keeps n - 3 below from
  // wrapping around.
  if (n < 3) return;
  intervals_.assign(n - 1, 0.0f);
  for (size_t k = 0; k + 1 < n; ++k) intervals_[k] = times[k + 1] - times[k];
  const std::vector<float>& h = intervals_;
  // The first and last entries are not solved for and keep the default pose, as the end conditions
  // of the spline.
  second_derivatives_.assign(n, Pose());
  // Thomas algorithm over the interior keys 1..n-2.
  std::vector<float> c_prime(n, 0.0f);
  std::vector<Pose> r_prime(n);
  for (size_t k = 1; k + 1 < n; ++k) {
    const float a = h[k - 1];
    const float b = 2.0f * (h[k - 1] + h[k]);
    const float c = h[k];
    // For values 0, 1, 0 at times 0, 1, 2 this is -6 - 6 = -12 and b is 4, so the second
    // derivative at the middle key is -3.
    const Pose r = (poses[k + 1] - poses[k]) * (6.0f / h[k]) - (poses[k] - poses[k - 1]) * (6.0f / h[k - 1]);
    if (k == 1) {
      c_prime[k] = c / b;
      r_prime[k] = r / b;
    } else {
      const float q = b - a * c_prime[k - 1];
      c_prime[k] = c / q;
      r_prime[k] = (r - r_prime[k - 1] * a) / q;
    }
  }
  second_derivatives_[n - 2] = r_prime[n - 2];
  // Back substitution needs entry k + 1 first, hence the downward loop. Stopping at 1 keeps the
  // unsigned index from wrapping; with three keys it does not run.
  for (size_t k = n - 3; k >= 1; --k) {
    second_derivatives_[k] = r_prime[k] - second_derivatives_[k + 1] * c_prime[k];
  }
}

template <typename Pose>
Pose CubicSplineEvaluator<Pose>::Evaluate(const std::vector<float>& times, const std::vector<Pose>& poses,
                                          float t) const {
  const size_t i = FindTimeSegment(times, t);
  if (i == 0 || i >= second_derivatives_.size() || i > intervals_.size()) return poses.back();
  const float h = intervals_[i - 1];
  const float a = t - times[i - 1];
  const float b = times[i] - t;
  const Pose& m0 = second_derivatives_[i - 1];
  const Pose& m1 = second_derivatives_[i];
  // Continuing that example, t = 0.5 gives -3 * 0.125 / 6 + (1 + 0.5) * 0.5 = 0.6875, and t = 1
  // gives exactly 1.
  return m0 * (b * b * b) / (6.0f * h) + m1 * (a * a * a) / (6.0f * h) + (poses[i - 1] / h - m0 * (h / 6.0f)) * b +
         (poses[i] / h - m1 * (h / 6.0f)) * a;
}

// The template bodies live in this source file, so another pose type needs its own instantiation
// here or it will not link.
template class QuadraticSplineEvaluator<CamPose>;
template class CubicSplineEvaluator<CamPose>;

CamPose CameraCurve::Evaluate(int kind, float t) const {
  const size_t n = poses_.size();
  if (n == 0) return CamPose();
  if (n == 1) return poses_[0];
  if (t <= times_.front()) return poses_.front();
  if (t >= times_.back()) return poses_.back();
  // Kind 1 has no case and takes the Hermite path, as do a Bezier curve with more than kMaxKeys
  // keys and a cubic spline with only two.
  switch (kind) {
    case 0:
      if (n <= static_cast<size_t>(BezierEvaluator::kMaxKeys)) return bezier_.Evaluate(times_, poses_, t);
      break;
    case 2:
      return linear_.Evaluate(times_, poses_, t);
    case 3:
      return quadratic_.Evaluate(times_, poses_, t);
    case 4:
      if (n >= 3) return cubic_.Evaluate(times_, poses_, t);
      break;
    default:
      break;
  }
  return hermite_.Evaluate(times_, poses_, t);
}

void CameraCurve::SetKeys(int count, const float* times, const CamPose* poses) {
  times_.assign(times, times + count);
  poses_.assign(poses, poses + count);
  // Tables from earlier keys may remain, but Evaluate returns before using them when there are
  // fewer than two keys.
  if (count < 2) return;
  quadratic_.Rebuild(times_, poses_);
  if (count > 2) cubic_.Rebuild(times_, poses_);
}

// The kind is reduced to 0..4 through unsigned arithmetic, so a negative value cannot give a
// negative remainder: 7 becomes 2 and -1 becomes 0.
CameraAnimator::CameraAnimator(CCameraEntity* camera, int kind, CameraAnimationCallback callback,
                               uint64_t user_value1, uint64_t user_value2, float start_time)
    : kind_(static_cast<int>(static_cast<uint64_t>(static_cast<int64_t>(kind)) % 5u)),
      camera_(camera),
      callback_(callback),
      user_value1_(user_value1),
      user_value2_(user_value2),
      start_time_(start_time) {
  state_ = 2;
}

void CameraAnimator::SetKeys(int count, const float* times, const CamPose* poses) {
  if (times == nullptr || poses == nullptr) return;
  if (count < 0) {
    GX3D_REPORT("==== de3rido error ==== camera animation key count %d refused", count);
    return;
  }
  for (int k = 0; k < count; ++k) {
    // Written as a negated comparison so that equal times fail too: 0, 1, 1 is refused at key 2.
    // The evaluators divide by these differences. A refusal leaves the previous keys in place.
    if (!std::isfinite(times[k]) || (k > 0 && !(times[k] > times[k - 1]))) {
      GX3D_REPORT("==== de3rido error ==== camera animation key time %d refused: not finite or not increasing",
                  k);
      return;
    }
  }
  curve_.SetKeys(count, times, poses);
}

uint8_t CameraAnimator::Update(float time) {
  if (state_ == 0) return 0;
  float t;
  // A negative time selects frame counting: successive calls use 0, 1, 2 and so on, and
  // start_time_ is ignored, so key times are then frame numbers. Adding as unsigned avoids signed
  // overflow.
  if (time < 0.0f) {
    t = static_cast<float>(frame_counter_);
    frame_counter_ = static_cast<int32_t>(static_cast<uint32_t>(frame_counter_) + 1u);
  } else {
    t = time - start_time_;
  }
  const CamPose pose = curve_.Evaluate(kind_, t);
  if (camera_ != nullptr) camera_->LookAt(pose.eye(), pose.target(), pose.up());
  // Without keys the end is 0, so a t of zero or more finishes at once.
  const float last = curve_.times().empty() ? 0.0f : curve_.times().back();
  if (t < last) return 1;
  // Runs after the camera has received the final pose, and no member is touched once it returns.
  // state_ is not changed here, so it is the return value 2 that tells the caller the end was
  // reached.
  if (callback_ != nullptr) callback_(user_value1_, user_value2_);
  return 2;
}

}  // namespace gxrender
