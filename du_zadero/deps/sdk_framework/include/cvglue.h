// Contours and polygons of masks through OpenCV's C functions. OpenCV types do
// not leak into this interface: points and rectangles are plain records.
#pragma once

#include <vector>

#include "CImageRef.h"
#include "ImagePoints.h"

namespace cvglue {

using Contour = std::vector<imgbase::Point2i>;

// Binarises the mask in place (non-zero -> 1) and appends the contours found
// with the OpenCV retrieval mode and approximation method, depth first; an
// empty result empties the list. The search runs on a packed copy of the mask.
void findContours(imgbase::CImageRef<unsigned char>& mask, int mode, int method,
                  std::vector<Contour>& contours);

// Douglas-Peucker approximation; closed != 0 treats the points as a closed
// curve. An empty input gives an empty polygon.
void approxPolyDP(const Contour& points, Contour& out, int closed, double epsilon);

imgbase::Rect boundingRect(const Contour& points);

}  // namespace cvglue
