// The lip chains are densified along Eigen's interpolating B-spline.
#include <unsupported/Eigen/Splines>

#include "face_geometry/dense_face_points.h"

namespace dovoradad {

Polyline densify_points_by_spline(const Polyline& P) {
  const Eigen::Index N = static_cast<Eigen::Index>(P.size());
  if (N < 2) return {};
  using Spline = Eigen::Spline<float, 2>;
  Eigen::Matrix<float, 2, Eigen::Dynamic> points(2, N);
  Eigen::Matrix<float, 1, Eigen::Dynamic> parameters(1, N);
  // Parameters are spaced evenly by index, from 0 to 1, unlike the chord lengths of
  // smooth_resample_polyline.
  const float span = static_cast<float>(N - 1);
  for (Eigen::Index i = 0; i < N; ++i) {
    points(0, i) = P[static_cast<size_t>(i)].x;
    points(1, i) = P[static_cast<size_t>(i)].y;
    parameters(i) = static_cast<float>(i) / span;
  }
  // A spline of degree k needs k + 1 points, so two points give a straight line and three a
  // quadratic.
  const Spline spline = Eigen::SplineFitting<Spline>::Interpolate(
      points, std::min<Eigen::Index>(N - 1, 3), parameters);
  Polyline out;
  out.reserve(static_cast<size_t>(2 * (N - 1)));
  for (Eigen::Index j = 0; j + 1 < N; ++j) {
    const float t0 = static_cast<float>(j), t1 = static_cast<float>(j + 1);
    for (const float w : {0.4f, 0.8f}) {
      // The float complement of w, so the two weights add up to 1. For N = 3, j = 1 and w = 0.4
      // the parameter is (0.6 + 0.8) / 2 = 0.7.
      const float w0 = w == 0.4f ? 0.6f : 0.19999999f;
      const Spline::PointType p = spline((w0 * t0 + w * t1) / span);
      out.push_back({p(0), p(1)});
    }
  }
  return out;
}

}  // namespace dovoradad
