// Boxes and windows of the single-object tracker.
#pragma once

#include <cstdint>

namespace dovoradad {
namespace tld {

// A float box in pixels of the padded frame (origin top-left, y down) with a
// tag the tracker carries along but never reads.
struct TrackBox {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  int32_t tag = 0;
};

// An integer box.
struct IntBox {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// One window of the detector's grid; scaleIndex points into its size list.
struct ScanWindow {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t scaleIndex = 0;
};

// A half-open range [begin, end) of points or windows handed to a worker.
struct IndexRange {
  int32_t begin = 0;
  int32_t end = 0;
};

}  // namespace tld
}  // namespace dovoradad
