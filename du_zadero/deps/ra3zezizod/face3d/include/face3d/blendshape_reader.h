// Blend-shape file format: three blocks, each an int32 row count, an int32
// column count and rows x columns 4-byte values column after column, all
// little-endian. Block 1 is the blend-shape matrix (float), block 2 is skipped,
// block 3 holds the triangle indices (int32, first `rows` values used).
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>

#include <Eigen/Core>

namespace face3d {

using IndexMatrix = Eigen::Matrix<int32_t, Eigen::Dynamic, Eigen::Dynamic>;

enum class ReadStatus {
  kOk,
  kNotOpened,  // both matrices stay empty
  kMalformed,  // a block with negative dimensions or running past the end
};

// Every block's size is checked against the bytes that remain before
// anything is allocated. On failure both matrices are left empty and the
// reason is printed.
ReadStatus ReadBlendShapeStream(std::istream& in, Eigen::MatrixXf& shapes, IndexMatrix& indices);
ReadStatus ReadBlendShapeFile(const char* path, Eigen::MatrixXf& shapes, IndexMatrix& indices);
ReadStatus ReadBlendShapeBuffer(const void* data, size_t length, Eigen::MatrixXf& shapes,
                                IndexMatrix& indices);

}  // namespace face3d
