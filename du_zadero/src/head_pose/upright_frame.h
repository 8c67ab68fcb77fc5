// The upright frame: the input frame turned by its rotation so that faces
// stand upright (W x H for rotations 0 and 2, H x W for 1 and 3).
#pragma once

#include <Eigen/Core>
#include <array>

#include "du_zadero_human_action.h"
#include "utils/trs/trs_math.h"

namespace dovoradad {

inline std::array<int, 2> UprightSize(int rotate, int width, int height) {
  const bool turned = rotate == 1 || rotate == 3;
  return {turned ? height : width, turned ? width : height};
}

// n points of a width x height input frame as the columns of a 2 x n matrix
// in the upright frame.
inline Eigen::MatrixXf UprightPoints(const gx_pointf_t* points, int n, int rotate, int width,
                                     int height) {
  Eigen::MatrixXf out(2, n);
  for (int i = 0; i < n; ++i) {
    const float p[2] = {points[i].x, points[i].y};
    const std::array<float, 2> q = rotate_point_by_type(p, rotate, width, height);
    out(0, i) = q[0];
    out(1, i) = q[1];
  }
  return out;
}

}  // namespace dovoradad
