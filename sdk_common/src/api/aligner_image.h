// The frame an aligner works on: the caller's frame when the aligner accepts
// its format, else a converted copy in the aligner's first format.
#pragma once

#include <vector>

#include "cv_common_image_ops.h"
#include "vizov/compact_track/detection_image.h"

namespace vizov {

struct AlignerImage {
  OwnedImage owned;                   // the converted copy, if one was needed
  const cv_image_t* image = nullptr;  // the frame or `owned`
};

// 0; cv_image_allocate's code when the copy cannot be allocated; -1 for a
// frame without pixels or a failed conversion. An empty list accepts every
// format.
int prepare_aligner_image(const cv_image_t* frame, const std::vector<int>& formats,
                          AlignerImage* out);

}  // namespace vizov
