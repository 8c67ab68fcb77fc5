// An elliptic-cylinder wrist seen by a pinhole camera: its pose, its four
// pattern points and the key points a wrist aligner reports for it. Shared
// by the pose fitter tests and the wrist C interface tests.
#pragma once

#include <Eigen/Dense>
#include <cmath>
#include <vector>

#include "pose_test_kit.h"
#include "wrist/wrist_pose_config.h"

namespace pose_test {

inline constexpr int kW = 1280, kH = 720;
inline constexpr float kFov = 60.0f, kRatio = 0.7f;

// Four pattern points on the model's cross-section plane.
inline vizov::PoseMatrixf Group(float s) {
  vizov::PoseMatrixf g(4, 3);
  g << -0.6f * s, -0.4f * s, 0, 0.6f * s, -0.4f * s, 0, 0.6f * s, 0.4f * s, 0, -0.6f * s,
      0.4f * s, 0;
  return g;
}

struct Wrist {
  Eigen::Matrix3d R;
  Eigen::Vector3d t;
};

inline double Focal() { return kH * 0.5 / std::tan(kFov * M_PI / 180.0 * 0.5); }

inline Eigen::Vector2d Pixel(const Eigen::Vector3d& c) {
  const double f = Focal();
  return {f * c.x() / c.z() + kW / 2, f * c.y() / c.z() + kH / 2};
}

// Key points of the wrist: corners where lines along the projected forearm
// touch the cross-sections at z = 0 (P0, P1) and z = length (P2, P3), then
// the pattern points, three floats each.
inline std::vector<float> KeyPoints(const Wrist& w, const vizov::PoseMatrixf& group,
                                    double length = 2.5) {
  const Eigen::Vector2d o = Pixel(w.t), e = Pixel(w.R * Eigen::Vector3d(0, 0, length) + w.t);
  const Eigen::Vector2d dir = (e - o).normalized(), normal(-dir.y(), dir.x());
  std::vector<float> pts;
  for (const double z : {0.0, length}) {
    Eigen::Vector2d lo = Eigen::Vector2d::Zero(), hi = lo;  // set at k = 0
    double lo_c = 1e300, hi_c = -1e300;
    for (int k = 0; k < 3600; ++k) {
      const double th = 2 * M_PI * k / 3600;
      const double c = std::cos(th), s = std::sin(th) / kRatio, r = std::sqrt(c * c + s * s);
      const Eigen::Vector2d p = Pixel(w.R * Eigen::Vector3d(c / r, std::sin(th) / r, z) + w.t);
      const double v = p.dot(normal);
      if (v < lo_c) lo_c = v, lo = p;
      if (v > hi_c) hi_c = v, hi = p;
    }
    for (const Eigen::Vector2d& p : {lo, hi})
      pts.insert(pts.end(), {float(p.x()), float(p.y()), 0.0f});
  }
  // Now P0, P1 (z = 0), P2, P3 (z = length): P0 and P2 on one edge.
  for (Eigen::Index i = 0; i < group.rows(); ++i) {
    const Eigen::Vector2d p = Pixel(w.R * group.row(i).transpose().cast<double>() + w.t);
    pts.insert(pts.end(), {float(p.x()), float(p.y()), 0.0f});
  }
  return pts;
}

// Forearm axis (model z) at 50 degrees to the optical axis, turned by `roll`
// about the optical axis.
inline Wrist WristAt(double roll, double depth) {
  Wrist w;
  w.R = AxisAngle(Eigen::Vector3d(0, 0, 1), roll) *
        AxisAngle(Eigen::Vector3d(1, 0, 0), -50.0 * M_PI / 180.0);
  w.t = Eigen::Vector3d(0.5, -0.3, depth);
  return w;
}

}  // namespace pose_test
