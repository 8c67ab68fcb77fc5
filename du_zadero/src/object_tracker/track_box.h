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

// Where the object lies in a box of the tracker: the centred part of the
// box's width and height it fills, each in (0, 1]. The exported layer tracks
// a square about a tenth of the frame where the marked rectangle does not
// cover it (it tracks a rectangle that does as marked), so a narrow object
// (a pedestrian) fills only the middle of the square; flow points,
// patches and fern comparisons are taken from that part, not from the
// background beside it. (1, 1) is a box that holds nothing but the object.
// A side above 1 is an object larger than the box (a walker taller than it):
// it reaches that many box sides about the box's centre.
struct ObjectExtent {
  float width = 1.0f;
  float height = 1.0f;
};

// A half-open range [begin, end) of points or windows handed to a worker.
struct IndexRange {
  int32_t begin = 0;
  int32_t end = 0;
};

}  // namespace tld
}  // namespace dovoradad
