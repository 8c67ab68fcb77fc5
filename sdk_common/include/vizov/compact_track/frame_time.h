// Frame times of the catch-up planning: microseconds from the time stamp a
// frame carries. Time stamps come from callers, so sums and differences
// saturate instead of overflowing.
#pragma once

#include <stdint.h>

#include <limits>

#include "cv_common_image_utilities.h"

namespace vizov {

inline int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) {
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return r;
}

inline int64_t SaturatingSub(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) {
    return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return r;
}

// seconds x 1,000,000 + microseconds; 0 for a missing image.
inline int64_t FrameTimeUs(const cv_image_t* image) {
  if (image == nullptr) return 0;
  int64_t us;
  if (__builtin_mul_overflow(image->timestamp_sec, int64_t{1000000}, &us)) {
    us = image->timestamp_sec > 0 ? std::numeric_limits<int64_t>::max()
                                  : std::numeric_limits<int64_t>::min();
  }
  return SaturatingAdd(us, image->timestamp_usec);
}

}  // namespace vizov
