// In-place corrections of a face's live mesh list (frame NDC, layout of
// dense_mesh_points.h) before it is drawn.
#pragma once

#include <string>

#include "face_geometry/dense_face_points.h"

namespace dovoradad {

// Slides the jaw contour and the forehead points along themselves when the
// head nods (pitch in degrees; > 0 and < 0 move opposite ways, 45 or more is
// the full move). Zero or non-finite pitch, or a list under 305 points,
// changes nothing.
void adjustContourForPitch(DensePoints& points, float pitch);

// Reshapes the brows: "thin", "thick", "straight" or "bridge" (compared
// exactly); any other shape, or a list under 240 points, changes nothing.
void applyBrowShape(DensePoints& points, const std::string& shape);

// A copy of the points in which the lash anchors half way between each eye
// and its brow (430-438, 452-460) are lowered when that eye is nearly
// closed. A list under 462 points is copied unchanged.
DensePoints EyeLashAnchorPoints(const DensePoints& points);

}  // namespace dovoradad
