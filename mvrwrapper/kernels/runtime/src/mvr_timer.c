#define _POSIX_C_SOURCE 200809L
#include "mvr_timer.h"

#include <time.h>

double wall_time_seconds(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  /* Nanosecond ticks with a 1/1 timebase, scaled as ticks * num / den * 1e-9. */
  double ticks = (double)ts.tv_sec * 1e9 + (double)ts.tv_nsec;
  return ticks * 1.0 / 1.0 * 1e-9;
}
