// Temporal smoothing of a tracked box: the newest box is pulled toward a
// bilateral mean of the recent raw boxes while the last three outputs agree
// closely, held while they agree very closely, and passed through when the
// box jumps.
#pragma once

#include <array>
#include <deque>
#include <vector>

namespace vizov {

// left, top, right, bottom
using filter_box = std::array<float, 4>;

class AdaptiveBilateralFilterRect {
 public:
  // N = 3 and 4 have their own weights; any other N keeps N as its length and
  // spreads the two-weight pair 1/3, 2/3 over the newest entries (older
  // entries weigh 0), so history and weights stay equally long.
  explicit AdaptiveBilateralFilterRect(int history_length = 4);

  // The smoothed box for r; t is the three-box overlap above which the
  // previous output is kept.
  filter_box Filter(const filter_box& r, float t);

  // Overlap of the last three boxes of the list (0 when it holds fewer).
  static float MultiIoU(const std::deque<filter_box>& boxes);
  // Per coordinate, the raw history weighted by the fixed weights and by the
  // closeness to the newest box. A sigma of 0 gives the newest box.
  filter_box BilateralMean(float sigma) const;

  int history_length() const { return history_length_; }
  const std::vector<float>& weights() const { return weights_; }
  const std::deque<filter_box>& raw_history() const { return raw_history_; }
  const std::deque<filter_box>& output_history() const { return output_history_; }

 private:
  int history_length_;
  std::deque<filter_box> raw_history_;
  std::deque<filter_box> output_history_;
  std::vector<float> weights_;
};

}  // namespace vizov
