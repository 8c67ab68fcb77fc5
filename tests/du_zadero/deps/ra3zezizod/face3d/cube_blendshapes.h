// Blend-shape data the tests build themselves: a unit cube whose shape j
// moves vertex j mod 8, and the file image of the three-block format.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <gtest/gtest.h>

namespace face3d_test {

// Vertex i sits at (i & 1, (i >> 1) & 1, (i >> 2) & 1).
inline Eigen::MatrixXf CubeShapes(int shape_count) {
  Eigen::MatrixXf m(24, shape_count);
  for (int j = 0; j < shape_count; ++j) {
    for (int i = 0; i < 8; ++i) {
      m(3 * i, j) = float(i & 1);
      m(3 * i + 1, j) = float((i >> 1) & 1);
      m(3 * i + 2, j) = float((i >> 2) & 1);
    }
    if (j > 0) {
      const int v = j % 8;
      m(3 * v, j) += 0.01f * j;
      m(3 * v + 1, j) -= 0.02f * j;
      m(3 * v + 2, j) += 0.005f * j;
    }
  }
  return m;
}

// Outward-facing; every face is split along the diagonal through vertex 0 or 7.
inline std::vector<int32_t> CubeTriangles() {
  return {0, 3, 1, 0, 2, 3,   // z = 0
          4, 5, 7, 4, 7, 6,   // z = 1
          0, 1, 5, 0, 5, 4,   // y = 0
          2, 7, 3, 2, 6, 7,   // y = 1
          0, 6, 2, 0, 4, 6,   // x = 0
          1, 3, 7, 1, 7, 5};  // x = 1
}

inline void PutInt(std::string& out, int32_t v) {
  char b[4];
  std::memcpy(b, &v, 4);
  out.append(b, 4);
}

// Three blocks; block 2 holds rows2 x cols2 placeholder values.
inline std::string BlendShapeImage(const Eigen::MatrixXf& shapes, int32_t rows2, int32_t cols2,
                                   const std::vector<int32_t>& indices) {
  std::string out;
  PutInt(out, int32_t(shapes.rows()));
  PutInt(out, int32_t(shapes.cols()));
  out.append(reinterpret_cast<const char*>(shapes.data()), shapes.size() * sizeof(float));
  PutInt(out, rows2);
  PutInt(out, cols2);
  for (int64_t k = 0; k < int64_t{rows2} * cols2; ++k) PutInt(out, 0x7fc00000 + int32_t(k));
  PutInt(out, int32_t(indices.size()));
  PutInt(out, 1);
  for (int32_t i : indices) PutInt(out, i);
  return out;
}

}  // namespace face3d_test
