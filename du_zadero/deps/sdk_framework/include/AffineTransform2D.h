// Planar transforms estimated from point pairs. Matrices are 3x3 floats in
// row-major order; (x, y) maps to (m0 x + m1 y + m2, m3 x + m4 y + m5) / (m6 x +
// m7 y + m8). Failures raise User_Process_Exception.
#pragma once

#include <vector>

#include "ImagePoints.h"
#include "User_Process_Exception.h"

namespace imgbase {

// Non-reflective similarity (rotation, uniform scale, translation) mapping A
// onto B over n >= 2 pairs (exact for two, least squares beyond), and its
// inverse.
void findNonreflectiveSimilarity(const Point2f* A, const Point2f* B, int n, float* forward,
                                 float* inverse);

// Affine (npt >= 3) and perspective (npt >= 4) transforms over the first npt
// pairs (0: all). 1 on success, 0 when the exact system is degenerate or its
// points are not all finite (the output is then untouched).
int findAffineTransform(const std::vector<Point2f>& src, const std::vector<Point2f>& dst,
                        float* M, unsigned npt = 0);
int findPerspectiveTransform(const std::vector<Point2f>& src, const std::vector<Point2f>& dst,
                             float* M, unsigned npt = 0);

// General 3x3 inverse in single precision: the adjugate divided by the
// determinant expanded along column 0 (no test for a singular matrix).
void invertMatrix3x3(const float* M, float* inverse);

// Rotation by angle (radians) with scale about a centre, and its inverse.
void getRotationMatrixPair(const float* centre, float* forward, float* inverse, double angle,
                           double scale);

// Line segment of the field morph: P then Q.
struct MorphLine {
  double px, py, qx, qy;
};

// Field morphing of one point by pairs of destination and source segments.
void morph_point_by_lines(const std::vector<MorphLine>& dstLines,
                          const std::vector<MorphLine>& srcLines, const double* point,
                          double* out);

// The four rectangle edges come first in both lists, then count segment pairs;
// the first count input points are morphed into the output points.
void morph_points_by_lines(int x, int y, int width, int height,
                           const std::vector<MorphLine>& dstLines,
                           const std::vector<MorphLine>& srcLines, int count,
                           const std::vector<Point2f>& in, std::vector<Point2f>& out);

}  // namespace imgbase
