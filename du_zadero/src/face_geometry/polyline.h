// 2-D point helpers of the face geometry: smooth and even resampling of
// polylines, point interpolation, straight lines, and two text tests the
// effect-package parsers use.
#pragma once

#include <string>
#include <vector>

#include "du_zadero_human_action.h"

namespace dovoradad {

using Polyline = std::vector<gx_pointf_t>;

// The line through (x1, y1) and (x2, y2): every point of it satisfies
// a*x + b*y + c = 0.
struct LineCoefficients {
  float x1, y1, x2, y2;
  float a, b, c;
};

// `count` points along a natural cubic spline (chord-length parameter) through
// P, evenly spaced by arc length. Control points within 0.001 of their input
// predecessor are dropped. Empty for an empty P, count < 1 or a count whose
// sampling density (count * 100) does not fit an int.
Polyline smooth_resample_polyline(const Polyline& P, int count);

// `count` points evenly spaced along D: the first is D[0], the last D.back()
// (count 1 gives only D.back()). A single point gives count copies of it;
// empty for an empty D or count < 1.
Polyline resample_polyline_by_length(const Polyline& D, int count);

float point_distance(gx_pointf_t p, gx_pointf_t q);

// t*A + (1 - t)*B: t*A in float, the rest in double, rounded once.
gx_pointf_t lerp_point(gx_pointf_t A, gx_pointf_t B, float t);

void line_from_points(float x1, float y1, float x2, float y2, LineCoefficients* line);

// Where the lines cross; parallel lines give infinities or NaN.
gx_pointf_t intersect_lines(const LineCoefficients& L1, const LineCoefficients& L2);

// Foot of the perpendicular from P onto the line AB; A when A and B coincide.
gx_pointf_t project_point_on_line(gx_pointf_t P, gx_pointf_t A, gx_pointf_t B);

bool equals_ignore_case(const std::string& s1, const std::string& s2);

bool MajorVersionAtLeast(const std::string& version, int n);

}  // namespace dovoradad
