/*
 * Plane geometry for landmark alignment, as free functions that keep no changing state between
 * calls. A scaled reference shape can serve as one side of a similarity fit, whose 2 x 3 matrix
 * the affine helpers then apply to points. A square can also be derived from the mean and spread
 * of a point list, and patch preparation is handed to the shared alignment routine with fixed
 * normalisation settings.
 */
#include "face/vizov/FaceGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "User_Process_Exception.h"
#include "dz/assert.h"
#include "dz/eigen_svd.h"
#include "dz/saturate.h"
#include "face/vizov/AlignerCommon.h"
#include "imgproc/cv_common_exception.h"

namespace vizov {

namespace {

const float kMeanShape21[21][2] = {
    {13.7033f, 16.671f},  {30.4758f, 12.5936f}, {49.4828f, 17.0663f}, {77.3963f, 16.2806f},
    {96.0747f, 11.1543f}, {113.412f, 14.3097f}, {22.765f, 29.7737f},  {47.6365f, 30.3461f},
    {80.6844f, 29.6988f}, {105.275f, 28.1353f}, {48.1454f, 65.2725f}, {64.8271f, 73.7766f},
    {81.1373f, 64.8805f}, {64.7944f, 84.6744f}, {65.2175f, 92.9841f}, {65.4613f, 104.054f},
    {34.9618f, 28.0176f}, {92.3712f, 26.8753f}, {63.75f, 63.75f},     {36.5422f, 92.8654f},
    {87.956f, 91.9989f}};

// Needed because the distance between two 32-bit values may not fit in 32 bits: from -2147483648
// to 2147483647 it is 4294967295, which becomes 2147483647.
int32_t clamp_to_i32(int64_t v) {
  return static_cast<int32_t>(std::min<int64_t>(INT32_MAX, std::max<int64_t>(INT32_MIN, v)));
}

}  // namespace

void mean_shape_21(std::vector<imgbase::Point2f>& out, float size) {
  // The factor is 1/128, so size 128 returns the table as it is and size 64 halves each
  // coordinate.
  const float scale = size * 0.0078125f;
  out.clear();
  out.reserve(21);
  for (const auto& p : kMeanShape21) out.push_back({p[0] * scale, p[1] * scale});
}

// Fits x' = p0 * x + p1 * y + p2 and y' = -p1 * x + p0 * y + p3, which allows rotation, uniform
// scale and shift but no mirroring. Surplus points in the longer list are ignored. Two points are
// the minimum, as they give four equations for the four unknowns. out is written last, so a throw
// leaves it unchanged.
void solve_similarity_lsq(const std::vector<imgbase::Point2f>& source,
                          const std::vector<imgbase::Point2f>& target, Eigen::MatrixXd& out) {
  const size_t n = std::min(source.size(), target.size());
  if (n < 2) {
    dz::assert_print(__FILE__, __LINE__, "n >= 2");
    throw User_Process_Exception(static_cast<int>(n),
                                 "n < 2 in the FUNC findNonreflectiveSimilarity");
  }
  const Eigen::Index rows = static_cast<Eigen::Index>(2 * n);
  Eigen::MatrixXd A = Eigen::MatrixXd::Zero(rows, 4);
  Eigen::VectorXd rhs(rows);
  for (size_t i = 0; i < n; ++i) {
    const Eigen::Index r = static_cast<Eigen::Index>(i), s = static_cast<Eigen::Index>(n + i);
    const double x = source[i].x, y = source[i].y;
    // Row i holds the x equation of point i and row n + i its y equation. Mapping (0,0), (1,0) to
    // (0,0), (0,2) gives p = (0, -2, 0, 0), a quarter turn with scale 2.
    A(r, 0) = x;
    A(r, 1) = y;
    A(r, 2) = 1.0;
    A(s, 0) = y;
    A(s, 1) = -x;
    A(s, 3) = 1.0;
    rhs(r) = target[i].x;
    rhs(s) = target[i].y;
  }
  // A point that is not finite leaves the decomposition undefined, and
  // solving with it reads outside its singular values: refuse instead.
  // Jacobi's decomposition: with four columns the divide-and-conquer one
  // hands the matrix to it anyway (below 16 columns), so the result is the
  // same and the library's one shared copy of the code serves.
  const Eigen::JacobiSVD<Eigen::MatrixXd> svd(A, Eigen::ComputeThinU | Eigen::ComputeThinV);
  // The decomposition sees the source points only, so the target values in rhs need their own
  // test.
  if (svd.info() != Eigen::Success || !rhs.allFinite()) {
    throw CV_Common_Exception("solve_similarity_lsq: points are not finite", -4);
  }
  const Eigen::VectorXd p = svd.solve(rhs);
  if (out.rows() != 2 || out.cols() != 3) out.resize(2, 3);
  out << p(0), p(1), p(2), -p(1), p(0), p(3);
}

imgbase::Point2f apply_affine_point(const imgbase::Point2f& p, const Eigen::MatrixXd& m) {
  // A 3 x 3 matrix passes too; its third row is ignored and no perspective division takes place.
  DZ_CHECK_THROW(m.rows() >= 2 && m.cols() >= 3,
                 CV_Common_Exception("m.rows() >= 2 && m.cols() >= 3", -1));
  const double x = p.x, y = p.y;
  return {static_cast<float>(m(0, 0) * x + m(0, 1) * y + m(0, 2)),
          static_cast<float>(m(1, 0) * x + m(1, 1) * y + m(1, 2))};
}

void apply_affine_points(const Eigen::MatrixXd& m, std::vector<imgbase::Point2f>* points) {
  if (points == nullptr) return;
  // The matrix is checked for each point, so an empty list accepts a matrix of any shape.
  for (imgbase::Point2f& p : *points) p = apply_affine_point(p, m);
}

imgbase::Rect rect_from_points_21(const std::vector<imgbase::Point2f>& points) {
  if (points.empty()) return {0, 0, 0, 0};
  float sx = 0.f, sy = 0.f, syy = 0.f;
  for (const imgbase::Point2f& p : points) {
    sx += p.x;
    sy += p.y;
    syy += p.y * p.y;
  }
  // The divisors are those of 21 points whatever the list holds.
  const float mx = static_cast<float>(static_cast<double>(sx) * (1.0 / 21.0));
  const float my = static_cast<float>(static_cast<double>(sy) * (1.0 / 21.0));
  // Sample variance of y from the running sums. The vertical spread alone sets the size of the
  // square, horizontally as well.
  float variance = (syy - 21.f * my * my) / 20.f;
  // Rounding (or fewer points than 21) can leave a negative sum of squares.
  if (!(variance > 0.f)) variance = 0.f;
  const float sigma = std::sqrt(variance);
  // The added 0.5 makes the truncation round non-negative values to the nearest integer. With both
  // means 100 and sigma 20, left is 61, top 71 and bottom 150, so the result is {61, 71, 79, 79}.
  const int64_t left = dz::saturate_f32_to_i32(mx - 1.948f * sigma + 0.5f);
  const int64_t right = dz::saturate_f32_to_i32(mx + 1.9847f * sigma + 0.5f);
  const int64_t top = dz::saturate_f32_to_i32(my - 1.4365f * sigma + 0.5f);
  const int64_t bottom = dz::saturate_f32_to_i32(my + 2.4962f * sigma + 0.5f);
  // The side comes from top and bottom only; right merely takes part in choosing the left edge.
  const int64_t side = std::max(top, bottom) - std::min(top, bottom);
  return {static_cast<int>(std::min(left, right)), static_cast<int>(std::min(top, bottom)),
          clamp_to_i32(side), clamp_to_i32(side)};
}

std::unique_ptr<float[]> prepare_landmark_patches(
    const imgbase::CImageRef<unsigned char>& source,
    const std::vector<std::vector<imgbase::Point3f>>& landmarks,
    const std::vector<imgbase::Point2f>& reference, int width, int height,
    std::vector<AlignTransform>& transforms, bool use_similarity, float threshold) {
  static const std::vector<float> kNoStatistics;
  // Normalisation is fixed to kNormZscore, so both statistics lists are passed empty. The caller
  // owns the returned buffer.
  return fast_align_getZscore_landmark_deep(source, landmarks, reference, width, height, 1,
                                            transforms, use_similarity, threshold, kNormZscore,
                                            kNoStatistics, kNoStatistics, 0);
}

}  // namespace vizov
