/*
 * Steadies a tracked box by weighing the newest raw box against the two previous outputs. Filter
 * puts the box into both histories, lets MultiIoU measure how well the last three entries agree,
 * and then holds, averages or passes the box on. The result replaces the raw box in the output
 * history, so the next call compares against outputs while BilateralMean works on raw boxes.
 */
#include "BilateralFilterRect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dz/saturate.h"

namespace vizov {

namespace {

// Width of the band between passing a box through and the full mean: the
// float32 difference of 0.9 and 0.85.
constexpr float kBlendBand = 0.049999952f;
constexpr float kExpLimit = 88.37626f;

int64_t Trunc(float v) { return dz::saturate_f32_to_i32(v); }

// Intersection area of two boxes with truncated edges; 0 unless both sides
// are positive.
int64_t PairIntersection(const filter_box& a, const filter_box& b) {
  const int64_t l = Trunc(std::max(a[0], b[0])), t = Trunc(std::max(a[1], b[1]));
  const int64_t r = Trunc(std::min(a[2], b[2])), btm = Trunc(std::min(a[3], b[3]));
  return (r - l > 0 && btm - t > 0) ? (r - l) * (btm - t) : 0;
}

float Area(const filter_box& a) { return std::trunc((a[2] - a[0]) * (a[3] - a[1])); }

}  // namespace

AdaptiveBilateralFilterRect::AdaptiveBilateralFilterRect(int history_length)
    : history_length_(std::max(history_length, 1)) {
  if (history_length_ == 3) {
    weights_ = {0.16363636f, 0.36363637f, 0.47272727f};
  } else if (history_length_ == 4) {
    weights_ = {0.0474198f, 0.16317992f, 0.34449092f, 0.44490933f};
  } else if (history_length_ == 1) {
    weights_ = {1.f};
  } else {
    // N = 1 has its own branch above because size() - 2 would wrap around here. N = 5 gives 0, 0,
    // 0, 1/3, 2/3, the last for the newest box.
    weights_.assign(static_cast<size_t>(history_length_), 0.f);
    weights_[weights_.size() - 2] = 1.f / 3.f;
    weights_[weights_.size() - 1] = 2.f / 3.f;
  }
}

float AdaptiveBilateralFilterRect::MultiIoU(const std::deque<filter_box>& boxes) {
  if (boxes.size() < 3) return 0.f;
  const filter_box& a = boxes[boxes.size() - 3];
  const filter_box& b = boxes[boxes.size() - 2];
  const filter_box& c = boxes[boxes.size() - 1];
  int64_t l = Trunc(a[0]), t = Trunc(a[1]), r = Trunc(a[2]), btm = Trunc(a[3]);
  for (const filter_box* x : {&b, &c}) {
    l = Trunc(std::max(static_cast<float>(l), (*x)[0]));
    t = Trunc(std::max(static_cast<float>(t), (*x)[1]));
    r = Trunc(std::min(static_cast<float>(r), (*x)[2]));
    btm = Trunc(std::min(static_cast<float>(btm), (*x)[3]));
  }
  if (r - l <= 0 || btm - t <= 0) return 0.f;
  const float common = static_cast<float>((r - l) * (btm - t));
  const float pairs = static_cast<float>(PairIntersection(a, b) + PairIntersection(b, c) +
                                         PairIntersection(a, c));
  // The divisor is the union by inclusion and exclusion: three equal 10 x 10 boxes give 300 + 100
  // - 300 = 100, so the ratio is 1.
  return common / (Area(a) + Area(b) + Area(c) + common - pairs);
}

filter_box AdaptiveBilateralFilterRect::BilateralMean(float sigma) const {
  const filter_box& newest = raw_history_.back();
  const float s2 = sigma * sigma;
  if (!(s2 > 0.f) || !std::isfinite(s2)) return newest;
  filter_box out{};
  for (int k = 0; k < 4; ++k) {
    float num = 0.f, den = 0.f;
    for (size_t j = 0; j < raw_history_.size(); ++j) {
      const float d = raw_history_[j][k] - newest[k];
      // The exponent is never positive, so only the lower limit can act. A coordinate one sigma
      // from the newest counts exp(-1), about 0.37, times its fixed weight.
      const float e = std::exp(std::clamp(-(d * d) / s2, -kExpLimit, kExpLimit));
      const float w = e * weights_[j];
      num += w * raw_history_[j][k];
      den += w;
    }
    out[k] = den > 0.f ? num / den : newest[k];
  }
  return out;
}

// The first call fills both histories with r, so the fixed indices below are valid from the start.
filter_box AdaptiveBilateralFilterRect::Filter(const filter_box& r, float t) {
  while (raw_history_.size() < static_cast<size_t>(history_length_)) raw_history_.push_back(r);
  raw_history_.pop_front();
  raw_history_.push_back(r);
  while (output_history_.size() < 3) output_history_.push_back(r);
  output_history_.pop_front();
  output_history_.push_back(r);

  const float g = MultiIoU(output_history_);
  filter_box result;
  // Tested first, so a t below 0.85 leaves the averaging branch unreachable. Index 1 is the
  // previous output, as r already sits at index 2.
  if (g > t) {
    result = output_history_[1];
  } else if (g < 0.85f) {
    result = r;
  } else {
    const float dx = r[0] - r[2], dy = r[1] - r[3];
    const filter_box m = BilateralMean(std::sqrt(dx * dx + dy * dy) * 0.125f);
    if (g < 0.9f) {
      // u rises from 0 at 0.85 to about 1 at 0.9, which avoids a jump at either end; g = 0.875
      // mixes evenly.
      const float u = (g - 0.85f) / kBlendBand;
      for (int k = 0; k < 4; ++k) result[k] = m[k] * u + r[k] * (1.f - u);
    } else {
      result = m;
    }
  }
  output_history_.back() = result;
  return result;
}

}  // namespace vizov
