// The image one detection pass runs on: the frame's region, resized to the
// detection size and turned upright.
#pragma once

#include <memory>

#include "cv_common_image_ops.h"
#include "vizov/compact_track/tracking_records.h"

namespace vizov {

struct ImageReleaser {
  void operator()(cv_image_t* image) const { cv_image_release(image); }
};
using OwnedImage = std::unique_ptr<cv_image_t, ImageReleaser>;

struct DetectionImage {
  OwnedImage owned;                   // the last intermediate image, if any
  const cv_image_t* image = nullptr;  // what the detector gets: the frame or `owned`
  float scale = 1.f;                  // detection image size / region size
  bool has_roi = false;               // the frame was cropped to `roi`
  cv_rect_t roi{0, 0, 0, 0};
};

// Crops the clamped region of `info` (unless it covers the frame or is
// empty), resizes to the longer side of the size code (info's, or
// default_code when that is 0; 4:2:0 sizes raised to even) and rotates by
// the orientation. At most two images exist at a time. Returns false, with
// nothing kept, when the pass cannot run: a frame without pixels, an
// orientation outside 0-3, a resized side of 0 or a failed image operation.
bool PrepareDetectionImage(const cv_image_t* frame, const detect_info& info, int default_code,
                           DetectionImage* out);

}  // namespace vizov
