// Foot key points the foot solver can place: its model seen in front of a
// portrait camera.
#pragma once

#include <cmath>
#include <vector>

#include "du_zadero_human_action.h"
#include "head_pose/foot_pose_solver.h"

namespace e3d_test {

// The solver's model points `depth` in front of the camera of a w x h frame
// (fovy 60), in frame pixels.
inline std::vector<gx_pointf_t> FootPointsInFront(const dovoradad::FootPoseSolver& solver, int w,
                                                  int h, float depth) {
  const float focal = (h / 2.0f) / std::tan(30.0f * float(M_PI) / 180.0f);
  std::vector<gx_pointf_t> points;
  for (int i = 0; i < solver.model().cols(); ++i) {
    const Eigen::Vector3f p = solver.model().col(i);
    points.push_back({w / 2.0f + focal * p.x() / (p.z() + depth),
                      h / 2.0f + focal * p.y() / (p.z() + depth)});
  }
  return points;
}

}  // namespace e3d_test
