// A landmark fit made on the mirror image of a frame, brought back to the
// frame. Some faces the networks read well in only one of a picture and its
// mirror image; a fit on the mirror image names each point by its mirror
// partner (the left mouth corner where the right one is), so the points are
// renamed through a mirror table of the aligner's point layout.
#pragma once

#include <vector>

#include "cv_common_image_ops.h"
#include "vizov/Common/AlignerBase.h"
#include "vizov/compact_track/tracking_records.h"

namespace vizov {

// The mirror partner of every point of the 106-point face layout: table[i]
// is the point that names, in the mirror image, what point i names in the
// frame. Empty unless the aligner's mean shape has 106 points and is that
// layout: reflected about its best symmetry line (which may lean), every
// point lands within `tolerance` of the shape's width of its partner.
std::vector<int> mirror_point_table(const std::vector<imgbase::Point2f>& mean_shape,
                                    float tolerance = 0.03f);

// A box of a width-wide frame as it lies in the mirror image (right
// exclusive, as the frame's boxes), clamped to the int range.
cv_rect_t mirror_rect(const cv_rect_t& rect, int width);

// Quarter turns (0-3) and degrees as they read in the mirror image: a turn
// one way is the other way there. Values outside the ranges stay.
int mirror_quarter_turns(int quarter_turns);
int mirror_degrees(int degrees);

// Rewrites a fit made on the mirror image of a frame `width` pixels wide so
// that it describes the frame: points mirrored and renamed by `table` (a fit
// of the 282-point layout, whose first 106 points are the 106-point layout,
// by the table grown to that layout);
// occlusion flags, point scores and the patch's extra points renamed; the
// two eyes' scores exchanged; the image-to-patch matrix made to map the frame
// to the mirror image of the patch the fit was made in, which shows the face
// as the frame does. False, with the fit unchanged, when its point lists are
// not as long as the table (or the grown table).
bool unmirror_fit(const std::vector<int>& table, int width, landmarks_result* fit);

}  // namespace vizov
