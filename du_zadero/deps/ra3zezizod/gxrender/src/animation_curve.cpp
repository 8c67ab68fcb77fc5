#include "gxrender/animation_curve.h"

#include <algorithm>

namespace gxrender {

AnimationCurve::~AnimationCurve() = default;

float AnimationCurve::Evaluate(float t) const {
  return times.size() == values.size() ? EvaluateLinearCurve(*this, t) : 0.0f;
}

float EvaluateLinearCurve(const AnimationCurve& curve, float x) {
  const std::vector<float>& times = curve.times;
  const std::vector<float>& values = curve.values;
  // A value list shorter than the times is read only as far as it goes.
  const size_t n = std::min(times.size(), values.size());
  if (n == 0) return 0.0f;
  if (n == 1 || x <= times[0]) return values[0];
  size_t i = 1;
  while (i < n && !(times[i] >= x)) ++i;
  if (i == n) return values[n - 1];
  const float d = times[i] - times[i - 1];
  if (d < 1e-4f) return values[i];
  const float a = (times[i] - x) / d;
  return a * values[i - 1] + (1.0f - a) * values[i];
}

}  // namespace gxrender
