// Small geometric routines shared by the face models: the 21-point reference
// shape, the least-squares similarity fit, affine point mapping, the face box
// of 21 points and the landmark-driven grey patches with a stabilised crop.
#pragma once

#include <Eigen/Dense>
#include <memory>
#include <vector>

#include "CImageRef.h"
#include "ImagePoints.h"
#include "landmark_helpers.h"

namespace vizov {

// Empties `out` and fills it with the 21 reference points of a 128 x 128
// frame, each coordinate scaled by size / 128.
void mean_shape_21(std::vector<imgbase::Point2f>& out, float size);

// Least-squares similarity u = a x + b y + tx, v = -b x + a y + ty over the
// first min(source, target) pairs, solved by a thin divide-and-conquer SVD in
// double precision. `out` becomes [[a, b, tx], [-b, a, ty]]. Fewer than two
// pairs throw User_Process_Exception as the point-pair estimator does; a
// point that is not finite throws CV_Common_Exception (-4).
void solve_similarity_lsq(const std::vector<imgbase::Point2f>& source,
                          const std::vector<imgbase::Point2f>& target, Eigen::MatrixXd& out);

// x' = m00 x + m01 y + m02, y' = m10 x + m11 y + m12 in double precision. A
// matrix smaller than 2 x 3 throws CV_Common_Exception (-1).
imgbase::Point2f apply_affine_point(const imgbase::Point2f& p, const Eigen::MatrixXd& m);
// Maps every point in place; null or empty lists are left alone.
void apply_affine_points(const Eigen::MatrixXd& m, std::vector<imgbase::Point2f>* points);

// Face box {x, y, width, height} of 21 points from their mean and the spread
// of their y values; (0, 0, 0, 0) for an empty list.
imgbase::Rect rect_from_points_21(const std::vector<imgbase::Point2f>& points);

// One zscore-normalised grey patch of width x height floats per landmark list,
// each cropped through its transform (updated unless the crop moved by at most
// `threshold`); outside pixels read 127. Throws CV_Common_Exception (-1) when
// there are fewer transforms than lists, and passes through the estimator's
// exception for a list with fewer than two points.
std::unique_ptr<float[]> prepare_landmark_patches(
    const imgbase::CImageRef<unsigned char>& source,
    const std::vector<std::vector<imgbase::Point3f>>& landmarks,
    const std::vector<imgbase::Point2f>& reference, int width, int height,
    std::vector<AlignTransform>& transforms, bool use_similarity, float threshold);

}  // namespace vizov
