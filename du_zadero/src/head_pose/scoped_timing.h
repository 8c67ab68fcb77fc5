// Diagnostic timers for a block: made on the heap at its start and held by an
// owning pointer; when the owner lets go, the time spent is printed
// ("<name> use <ms> ms") and the limiter sleeps out the rest of its frame.
#pragma once

#include <cstdint>
#include <memory>

namespace solve_pose {

struct ScopedTimer {
  const char* name;  // kept alive by the caller
  int64_t start_us;
};

struct FrameRateLimiter {
  const char* name;
  float frame_rate;  // frames per second; 0, negative or NaN: no sleeping
  int64_t start_us;
};

struct FinishScopedTimer {
  void operator()(ScopedTimer* timer) const;
};
struct FinishFrameRateLimiter {
  void operator()(FrameRateLimiter* limiter) const;
};

using ScopedTimerPtr = std::unique_ptr<ScopedTimer, FinishScopedTimer>;
using FrameRateLimiterPtr = std::unique_ptr<FrameRateLimiter, FinishFrameRateLimiter>;

ScopedTimerPtr MakeScopedTimer(const char* name);
FrameRateLimiterPtr MakeFrameRateLimiter(const char* name, float frame_rate);

// Whole milliseconds to sleep after a block of `elapsed_ms` at `frame_rate`.
int32_t FrameSleepMilliseconds(float elapsed_ms, float frame_rate);

}  // namespace solve_pose
