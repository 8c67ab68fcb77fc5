// The blend-shape data of a skinned mesh renderer: dense column-major
// matrices so one update is one matrix-vector product.
#pragma once

#include <Eigen/Core>
#include <string>
#include <vector>

namespace gxrender {

struct BlendShapes {
  // 3N x C: column 0 the base positions (x, y, z per vertex), column k the
  // deltas of shape k. Replaced by one column of recomputed normals in
  // `normals` after the first update with normals.
  Eigen::MatrixXf vertices;
  Eigen::MatrixXf normals;
  // 3 x F triangle indices.
  Eigen::Matrix<int32_t, 3, Eigen::Dynamic> faces;
  // Entry 0 empty; entry k the name of shape k.
  std::vector<std::string> names;
};

}  // namespace gxrender
