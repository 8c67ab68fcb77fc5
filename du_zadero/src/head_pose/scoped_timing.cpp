/*
 * Measures wall time between making a timer and the moment its owning pointer lets go. The
 * deleters print the elapsed time and free the timer; the limiter's also sleeps before freeing.
 */
#include "head_pose/scoped_timing.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "dz/saturate.h"

namespace solve_pose {

namespace {

int64_t WallMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

float ReportElapsed(const char* name, int64_t start_us) {
  // The subtraction is done in 64-bit integers because microseconds since the epoch exceed the
  // precision of a float.
  const float elapsed = static_cast<float>(WallMicroseconds() - start_us) / 1000.0f;
  std::printf("%s use %f ms\n", name, elapsed);
  return elapsed;
}

}  // namespace

ScopedTimerPtr MakeScopedTimer(const char* name) {
  return ScopedTimerPtr(new ScopedTimer{name, WallMicroseconds()});
}

FrameRateLimiterPtr MakeFrameRateLimiter(const char* name, float frame_rate) {
  return FrameRateLimiterPtr(new FrameRateLimiter{name, frame_rate, WallMicroseconds()});
}

int32_t FrameSleepMilliseconds(float elapsed_ms, float frame_rate) {
  if (!(frame_rate > 0.0f)) return 0;  // no budget at all, or NaN
  // At 25 frames per second the budget is 40 ms, so a block of 12.5 ms leaves 27.5 ms to convert.
  const float budget = 1000.0f / frame_rate;
  if (!(elapsed_ms < budget)) return 0;
  return dz::saturate_f32_to_i32(budget - elapsed_ms);
}

void FinishScopedTimer::operator()(ScopedTimer* timer) const {
  ReportElapsed(timer->name, timer->start_us);
  delete timer;
}

void FinishFrameRateLimiter::operator()(FrameRateLimiter* limiter) const {
  const float elapsed = ReportElapsed(limiter->name, limiter->start_us);
  const int32_t sleep_ms = FrameSleepMilliseconds(elapsed, limiter->frame_rate);
  if (sleep_ms != 0) std::this_thread::sleep_for(std::chrono::milliseconds(sleep_ms));
  delete limiter;
}

}  // namespace solve_pose
