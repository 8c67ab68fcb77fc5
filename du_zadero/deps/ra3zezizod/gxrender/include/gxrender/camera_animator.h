// Camera animation: a camera moved through key look-at poses over time, with
// one of five interpolations between them. GL thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "gxrender/math.h"

namespace gxrender {

class CCameraEntity;

// Eye, target and up: nine floats interpolated independently (the up vector
// is not renormalised; the camera's look-at normalises what it needs).
struct CamPose {
  float v[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};

  CamPose operator+(const CamPose& o) const {
    CamPose r;
    for (int i = 0; i < 9; ++i) r.v[i] = v[i] + o.v[i];
    return r;
  }
  CamPose operator-(const CamPose& o) const {
    CamPose r;
    for (int i = 0; i < 9; ++i) r.v[i] = v[i] - o.v[i];
    return r;
  }
  CamPose operator*(float s) const {
    CamPose r;
    for (int i = 0; i < 9; ++i) r.v[i] = v[i] * s;
    return r;
  }
  CamPose operator/(float s) const {
    CamPose r;
    for (int i = 0; i < 9; ++i) r.v[i] = v[i] / s;
    return r;
  }
  static CamPose Filled(float value) {
    CamPose r;
    for (float& x : r.v) x = value;
    return r;
  }
  Vec3 eye() const { return {v[0], v[1], v[2]}; }
  Vec3 target() const { return {v[3], v[4], v[5]}; }
  Vec3 up() const { return {v[6], v[7], v[8]}; }
};

class CurveEvaluator {
 public:
  virtual ~CurveEvaluator() = default;
};

// All keys are control points of one curve over the whole span; degree up to
// 31 (the binomial table's size).
class BezierEvaluator : public CurveEvaluator {
 public:
  static constexpr int kMaxKeys = 32;
  CamPose Evaluate(const std::vector<float>& times, const std::vector<CamPose>& poses, float t) const;
};

// Cubic ease with zero end tangents per segment.
class HermiteEvaluator : public CurveEvaluator {
 public:
  CamPose Evaluate(const std::vector<float>& times, const std::vector<CamPose>& poses, float t) const;
};

class LinearEvaluator : public CurveEvaluator {
 public:
  CamPose Evaluate(const std::vector<float>& times, const std::vector<CamPose>& poses, float t) const;
};

// First derivative 1.0 in every component at the first key, then continuous.
template <typename Pose>
class QuadraticSplineEvaluator : public CurveEvaluator {
 public:
  void Rebuild(const std::vector<float>& times, const std::vector<Pose>& poses);
  Pose Evaluate(const std::vector<float>& times, const std::vector<Pose>& poses, float t) const;

 private:
  std::vector<Pose> derivatives_;
};

// Natural cubic spline per component (second derivatives 0 at both ends).
template <typename Pose>
class CubicSplineEvaluator : public CurveEvaluator {
 public:
  void Rebuild(const std::vector<float>& times, const std::vector<Pose>& poses);
  Pose Evaluate(const std::vector<float>& times, const std::vector<Pose>& poses, float t) const;

 private:
  std::vector<Pose> second_derivatives_;
  std::vector<float> intervals_;
};

class CameraCurve {
 public:
  // Kinds: 0 Bezier, 1 Hermite, 2 linear, 3 quadratic spline, 4 cubic
  // spline (Hermite with fewer than three keys). Bezier with more keys than
  // its table holds also evaluates as Hermite.
  CamPose Evaluate(int kind, float t) const;
  // count >= 2: rebuilds the spline data (the cubic one from three keys).
  void SetKeys(int count, const float* times, const CamPose* poses);
  const std::vector<float>& times() const { return times_; }
  const std::vector<CamPose>& poses() const { return poses_; }

 private:
  std::vector<float> times_;
  std::vector<CamPose> poses_;
  BezierEvaluator bezier_;
  HermiteEvaluator hermite_;
  LinearEvaluator linear_;
  QuadraticSplineEvaluator<CamPose> quadratic_;
  CubicSplineEvaluator<CamPose> cubic_;
};

class Animator {
 public:
  virtual ~Animator() = default;
  // 0 while inactive.
  virtual uint8_t Update(float time) = 0;

 protected:
  uint8_t state_ = 0;
};

using CameraAnimationCallback = void (*)(uint64_t user_value1, uint64_t user_value2);

class CameraAnimator : public Animator {
 public:
  using CamPose = gxrender::CamPose;

  // kind is taken modulo 5 as an unsigned 64-bit value (-1 gives 0).
  CameraAnimator(CCameraEntity* camera, int kind, CameraAnimationCallback callback, uint64_t user_value1,
                 uint64_t user_value2, float start_time);

  // Null arrays, a negative count, or times that are not finite or not
  // strictly increasing leave the animation unchanged (the last three are
  // reported).
  void SetKeys(int count, const float* times, const CamPose* poses);
  // Negative time: the internal frame counter (0, 1, 2, ...) is the time;
  // otherwise time - start time. Returns 1 before the last key time, else 2
  // after calling the callback (again on every later update).
  uint8_t Update(float time) override;

  int kind() const { return kind_; }
  const CameraCurve& curve() const { return curve_; }

 private:
  int kind_;
  CCameraEntity* camera_;
  CameraCurve curve_;
  CameraAnimationCallback callback_;
  uint64_t user_value1_;
  uint64_t user_value2_;
  int32_t frame_counter_ = 0;
  float start_time_;
};

}  // namespace gxrender
