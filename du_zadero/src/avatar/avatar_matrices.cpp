// Projection and transformation matrices for row vectors (p' = p * M),
// stored column-major: M(r, c) is out[4 * c + r]. A row-vector matrix in
// column-major storage has the memory layout of the column-vector matrix in
// row-major storage, which is how the shared helpers below are reused.
#include <cfloat>
#include <cmath>
#include <cstring>

#include <Eigen/Geometry>

#include "avatar/gx_utils.h"
#include "utils/trs/trs_math.h"

namespace dovoradad {
namespace ar {
namespace avatar {

namespace {

inline float& AvatarMatrixAt(float m[16], int r, int c) { return m[4 * c + r]; }

}  // namespace

void GXUtils::perspectiveMatrix(float out[16], float fovDegrees, float aspect, float zNear,
                                float zFar) {
  std::memset(out, 0, 16 * sizeof(float));
  const float h = zNear * std::tan(fovDegrees * kDegToRad * 0.5f);
  const float w = h * aspect;
  AvatarMatrixAt(out, 0, 0) = zNear / w;
  AvatarMatrixAt(out, 1, 1) = zNear / h;
  AvatarMatrixAt(out, 2, 3) = -1.f;
  if (std::fabs(zFar) > FLT_MAX) {
    AvatarMatrixAt(out, 2, 2) = -1.f;
    AvatarMatrixAt(out, 3, 2) = -2.f * zNear;
  } else {
    AvatarMatrixAt(out, 2, 2) = -(zNear + zFar) / (zFar - zNear);
    AvatarMatrixAt(out, 3, 2) = -2.f * zNear * zFar / (zFar - zNear);
  }
}

void GXUtils::orthographicMatrix(float out[16], float left, float right, float bottom, float top,
                                 float zNear, float zFar) {
  std::memset(out, 0, 16 * sizeof(float));
  AvatarMatrixAt(out, 0, 0) = 2.f / (right - left);
  AvatarMatrixAt(out, 1, 1) = 2.f / (top - bottom);
  AvatarMatrixAt(out, 2, 2) = -2.f / (zFar - zNear);
  AvatarMatrixAt(out, 3, 0) = -(left + right) / (right - left);
  AvatarMatrixAt(out, 3, 1) = -(bottom + top) / (top - bottom);
  AvatarMatrixAt(out, 3, 2) = -(zNear + zFar) / (zFar - zNear);
  AvatarMatrixAt(out, 3, 3) = 1.f;
}

void GXUtils::rotationMatrix(float out[16], float angleX, float angleY, float angleZ) {
  const Eigen::Quaternionf q = Eigen::Quaternionf(Eigen::AngleAxisf(angleZ, Eigen::Vector3f::UnitZ())) *
                               Eigen::Quaternionf(Eigen::AngleAxisf(angleY, Eigen::Vector3f::UnitY())) *
                               Eigen::Quaternionf(Eigen::AngleAxisf(angleX, Eigen::Vector3f::UnitX()));
  const float xyzw[4] = {q.x(), q.y(), q.z(), q.w()};
  float r[9];  // column-major R
  quaternion_to_rotation3x3(xyzw, r);
  std::memset(out, 0, 16 * sizeof(float));
  // The upper-left block is R transposed: M(row, col) = R(col, row).
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) AvatarMatrixAt(out, row, col) = r[3 * row + col];
  AvatarMatrixAt(out, 3, 3) = 1.f;
}

void GXUtils::scaleMatrix(float out[16], float x, float y, float z) {
  scale_matrix4x4(x, y, z, out);
}

void GXUtils::translationMatrix(float out[16], float x, float y, float z) {
  // Row 3 of the column-major result sits where the row-major helper keeps
  // its last column.
  translation_matrix4x4(x, y, z, out);
}

}  // namespace avatar
}  // namespace ar
}  // namespace dovoradad
