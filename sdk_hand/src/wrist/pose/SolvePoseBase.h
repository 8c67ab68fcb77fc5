// The pose solver behind the wrist fitters: model-to-camera transforms of a
// rigid pattern from its image points (normalised camera coordinates).
#pragma once

#include <Eigen/Dense>
#include <Eigen/StdVector>
#include <vector>

namespace vizov {

using PoseCandidates = std::vector<Eigen::Matrix4d, Eigen::aligned_allocator<Eigen::Matrix4d>>;

class SolvePoseBase {
 public:
  virtual ~SolvePoseBase() = default;
  // objectPoints n x 3, imagePoints n x 2, one point per row; a list of
  // 4 x 4 transforms [R t; 0 0 0 1].
  virtual PoseCandidates Solve(const Eigen::MatrixXd& objectPoints,
                               const Eigen::MatrixXd& imagePoints) = 0;
};

}  // namespace vizov
