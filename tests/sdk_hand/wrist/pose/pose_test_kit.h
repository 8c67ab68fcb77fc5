// Known poses of planar patterns and their exact projections, shared by the
// pose solver and fitter tests.
#pragma once

#include <Eigen/Dense>
#include <cmath>
#include <random>

namespace pose_test {

inline Eigen::Matrix3d AxisAngle(const Eigen::Vector3d& axis, double angle) {
  return Eigen::AngleAxisd(angle, axis.normalized()).toRotationMatrix();
}

// n planar points (z = 0) spread over [-1, 1]^2, the first four a square.
inline Eigen::MatrixXd PlanarModel(int n, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Eigen::MatrixXd m(n, 3);
  const double square[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int i = 0; i < n; ++i) {
    if (i < 4) {
      m.row(i) << square[i][0], square[i][1], 0.0;
    } else {
      m.row(i) << u(rng), u(rng), 0.0;
    }
  }
  return m;
}

// Image points (x / z, y / z) of R X + t, one per row.
inline Eigen::MatrixXd Project(const Eigen::MatrixXd& model, const Eigen::Matrix3d& R,
                               const Eigen::Vector3d& t) {
  Eigen::MatrixXd img(model.rows(), 2);
  for (Eigen::Index i = 0; i < model.rows(); ++i) {
    const Eigen::Vector3d c = R * model.row(i).transpose() + t;
    img.row(i) << c.x() / c.z(), c.y() / c.z();
  }
  return img;
}

}  // namespace pose_test
