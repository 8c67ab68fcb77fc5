#pragma once

#include <vector>

namespace gxrender {

// Key-framed float curve: four parallel arrays. Valid when times, values and
// in-tangents have one length; an empty curve evaluates to 0. Tangents are
// stored for round trips, not used by evaluation.
class AnimationCurve {
 public:
  AnimationCurve() = default;
  AnimationCurve(const AnimationCurve&) = default;
  AnimationCurve& operator=(const AnimationCurve&) = default;
  virtual ~AnimationCurve();

  // EvaluateLinearCurve over the keys; a curve whose times and values differ
  // in length counts as keyless (0).
  float Evaluate(float t) const;

  std::vector<float> times;
  std::vector<float> values;
  std::vector<float> in_tangents;
  std::vector<float> out_tangents;
};

// Piecewise linear through (times, values): 0 without keys, the first value
// at or before the first time, the last after the last; keys closer than
// 1e-4 give the later key's value. Tangents are not read.
float EvaluateLinearCurve(const AnimationCurve& curve, float x);

}  // namespace gxrender
