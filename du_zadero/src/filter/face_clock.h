// The wall clock the face actions read once per frame, in integer
// milliseconds. Tests replace it to drive the time-windowed detectors.
#pragma once

#include <cstdint>

namespace dovoradad {

using FaceClock = int64_t (*)();

// seconds * 1000 + microseconds / 1000 of the wall clock (or the clock set).
int64_t face_clock_now_ms();
// Installs a clock (null: the wall clock again); returns the previous one.
FaceClock set_face_clock(FaceClock clock);

}  // namespace dovoradad
