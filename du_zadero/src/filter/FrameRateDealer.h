// Resamples a stream of measurements taken at any frame rate to a fixed
// period: each call turns the time received so far into whole periods and
// hands out that many copies of the sample, carrying the remainder over.
#pragma once

#include <cstdint>
#include <vector>

namespace dovoradad {

class FrameRateDealer {
 public:
  // Copies handed out per call at most: the windows fed by the dealer hold
  // 15 samples, so more copies of one sample change nothing.
  static constexpr int64_t kMaxCopies = 15;

  void reset(int period_ms);
  // elapsed_ms: time since the previous sample. Returns the copies of the
  // sample to append (the first sample ever: one copy).
  std::vector<std::vector<float>> deal(const std::vector<float>& sample, int32_t elapsed_ms);

  int32_t period() const { return period_; }

 private:
  int32_t period_ = 33;
  // Kept in 64 bits: a long pause adds up to 2^31 - 1 ms per call.
  int64_t consumed_ = 0;
  int64_t accumulated_ = 0;
  std::vector<float> previous_;
};

// (now - previous) of two clock readings, clamped to the int32 range.
int32_t elapsed_ms_clamped(int64_t now, int64_t previous);

}  // namespace dovoradad
