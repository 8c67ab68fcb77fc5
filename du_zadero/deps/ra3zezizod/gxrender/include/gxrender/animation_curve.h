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

  std::vector<float> times;
  std::vector<float> values;
  std::vector<float> in_tangents;
  std::vector<float> out_tangents;
};

}  // namespace gxrender
