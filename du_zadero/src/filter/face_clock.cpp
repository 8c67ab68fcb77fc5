/*
 * Calls whichever clock function is installed, at first the system's wall clock. g_clock never
 * holds null, since set_face_clock puts WallClockMs in its place, so reads need no check.
 */
#include "filter/face_clock.h"

#include <sys/time.h>

#include <atomic>

namespace dovoradad {

namespace {

int64_t WallClockMs() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return static_cast<int64_t>(tv.tv_sec) * 1000 + static_cast<int64_t>(tv.tv_usec) / 1000;
}

std::atomic<FaceClock> g_clock{&WallClockMs};

}  // namespace

int64_t face_clock_now_ms() { return g_clock.load(std::memory_order_relaxed)(); }

FaceClock set_face_clock(FaceClock clock) {
  return g_clock.exchange(clock != nullptr ? clock : &WallClockMs, std::memory_order_relaxed);
}

}  // namespace dovoradad
