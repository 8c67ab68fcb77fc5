// Points that extend a face's mesh list beyond the tracked contours, and the
// standard-face list that pairs with a live list point for point.
//
// Mesh list layout (two floats per point):
//   0-105 key points, 106-239 extra points, 240-247 texture border (standard
//   list) or zero points (live list), 248-287 lip contour (normal mesh) or
//   zero points (dense mesh), 288-304 forehead, then the outer ring (55 points
//   normal, 51 dense); dense only: the mouth ring (62) and the eye region (44).
#pragma once

#include "face_geometry/dense_face_points.h"

namespace dovoradad {

constexpr int kMakeupBasePoints = 240;
constexpr int kMakeupNormalPoints = 360;
constexpr int kMakeupDensePoints = 462;
constexpr int kMouthRingPoints = 62;
constexpr int kEyeRegionPoints = 44;
constexpr int kMouthRingFirst = 356;
constexpr int kEyeRegionFirst = kMouthRingFirst + kMouthRingPoints;
constexpr float kStandardFaceWidth = 750.0f;
constexpr float kStandardFaceHeight = 1334.0f;

// Appends 62 points around and inside the lips: 32 main points, then 30 side
// points. Lists under 240 points are refused (logged, unchanged).
void appendMouthRingPoints(DensePoints& points);

// Appends 22 points around each eye (first eye 106-127 first). Distances are
// measured in pixels of a W x H frame: |d| = |(dx*W/2, dy*H/2)|. Lists under
// 240 points are refused (logged, unchanged).
// With `eyelash`, rows 13-21 of each eye (the points between eye and brow)
// stop at most 0.75 ... 0.6 half eye widths from the eye instead of halfway.
void appendEyeRegionPoints(DensePoints& points, int W, int H, bool eyelash = false);

// The standard list from the 240 record points in standard pixels: each point
// divided by `size`, the eight border points, the lip contour (normal) or 40
// zero points (dense), the forehead and the outer ring in unit form, and for
// the dense mesh the mouth ring and eye region at 750 x 1334. Fewer than 240
// input points give an empty list (logged).
// `eyelash`: the eye region in its eyelash variant.
void prepareStandardPoints(DensePoints& points, const float size[2], bool dense,
                           bool eyelash = false);

}  // namespace dovoradad
