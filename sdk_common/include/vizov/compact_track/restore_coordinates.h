// Maps a detection made on the detection image (cropped to a region, resized
// by `scale`, turned by `orientation`) back into the frame.
#pragma once

#include "cv_common_image_ops.h"
#include "vizov/compact_track/cv_orientation.h"

namespace vizov {

// In place: box, and `count` points of three floats (the third untouched)
// when points is not null. width and height are the detection image's.
// Box edges are rounded half away from zero after the division by scale and
// saturate at the int range; roi_origin (left, top) or null is added last.
void restore_target_coordinates(cv_rect_t* box, float* points, int count, int width, int height,
                                cv_orientation orientation, const int* roi_origin, float scale);

}  // namespace vizov
