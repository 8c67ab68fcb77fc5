/*
 * Turns irregular frame times into whole periods and hands out one copy of the newest sample for
 * each, up to a cap. The difference accumulated_ - consumed_ is the time not yet dealt, and an
 * empty previous_ marks the first sample.
 */
#include "filter/FrameRateDealer.h"

#include <algorithm>
#include <limits>

namespace dovoradad {

void FrameRateDealer::reset(int period_ms) {
  period_ = period_ms;
  consumed_ = 0;
  accumulated_ = 0;
  previous_.clear();
}

std::vector<std::vector<float>> FrameRateDealer::deal(const std::vector<float>& sample,
                                                      int32_t elapsed_ms) {
  std::vector<std::vector<float>> out;
  accumulated_ += elapsed_ms;
  if (previous_.empty()) {
    out.push_back(sample);
    // Counting the first elapsed time as consumed leaves nothing pending, however large it is.
    consumed_ += elapsed_ms;
  } else if (period_ > 0) {
    const int64_t k = (accumulated_ - consumed_) / period_;
    for (int64_t i = 0; i < std::min(k, kMaxCopies); ++i) out.push_back(sample);
    const int64_t g = consumed_ + static_cast<int64_t>(period_) * k;
    const int64_t m = std::min(g, accumulated_);
    // Taking m off both keeps them small and preserves the remainder: 40 ms at period 33 deals one
    // copy and leaves 7. Periods beyond kMaxCopies are used up as well.
    consumed_ = g - m;
    accumulated_ -= m;
  }
  previous_ = sample;
  return out;
}

int32_t elapsed_ms_clamped(int64_t now, int64_t previous) {
  // Both readings are clock values far from the int64 limits; guard anyway.
  int64_t d;
  if (__builtin_sub_overflow(now, previous, &d))
    return now > previous ? std::numeric_limits<int32_t>::max()
                          : std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(std::clamp<int64_t>(d, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace dovoradad
