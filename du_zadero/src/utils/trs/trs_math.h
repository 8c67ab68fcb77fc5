// Placement math shared by the exported TRS conversions, the effect and the
// tracking code. Single precision unless a routine says otherwise. Unless
// named row-major, 4 x 4 matrices are column-major (index 4c + r) and 3 x 3
// matrices column-major (index 3c + r).
#pragma once

#include <array>
#include <cmath>

#include <Eigen/Core>

#include "du_zadero_trs.h"

namespace dovoradad {

constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;
constexpr float kPi = 3.1415927f;

// Length of a matrix column, the scale a decomposition reads. The squares
// are taken in double: a placement's scale may lie anywhere in float's range,
// while a float square leaves it past 1.8e19 or below 1e-19 (inf or 0).
inline float column_length(float x, float y, float z) {
  const double dx = x, dy = y, dz = z;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

// R(euler) * diag(scale), or R alone for a null scale; R = Rx * Ry * Rz from
// degrees, built through unit quaternions multiplied in the order x, y, z.
void trs_rotation_scale_matrix(const float* scale, const float euler[3], float out[9]);
void euler_to_rotation3x3(const float euler[3], float out[9]);
// Scale (column lengths), Euler angles in degrees (x in [0, 180]) and
// translation of a column-major placement.
void decompose_trs(const float m[16], float scale[3], float euler[3], float translation[3]);
// The placement of du_zadero_convert_trs_to_matrix as an Eigen matrix.
Eigen::Matrix4f compose_trs_eigen(const gx_trs_t& trs);

// T * R(q) * diag(scale); q is (x, y, z, w).
void compose_trs_quaternion(const float scale[3], const float q[4], const float translation[3],
                            float out[16]);
void decompose_trs_quaternion(const float m[16], float translation[3], float scale[3],
                              float q[4]);
// The rotation of a unit quaternion (x, y, z, w), column-major.
void quaternion_to_rotation3x3(const float q[4], float out[9]);
// Shepperd's method on a column-major rotation.
void rotation_to_quaternion(const float r[9], float q[4]);

// Closed-form adjugate over the determinant; no test for a singular matrix.
// Holds for row-major and column-major storage alike.
void invertMatrix4x4(const float m[16], float out[16]);
// S * M * S with S = diag(-1, 1, 1, 1): switches the handedness along x.
void mirror_x_matrix(const float m[16], float out[16]);
void mirror_x_matrix_transposed(const float m[16], bool transposed, float out[16]);
// Row-major C = A * B.
void multiply4x4(const float a[16], const float b[16], float c[16]);
float determinant4x4(const float m[16], bool transposed);
void scale_matrix4x4(float sx, float sy, float sz, float out[16]);
// Row-major identity with the translation in the last column.
void translation_matrix4x4(float tx, float ty, float tz, float out[16]);
// Row-major Rz * Ry * Rx from degrees.
void euler_to_matrix4x4(float rx, float ry, float rz, float out[16]);
// Row-major T * Rz * Ry * Rx * diag(scale).
void trs_to_matrix4x4_row_major(const float translation[3], const float euler[3],
                                const float scale[3], float out[16]);
void transpose4x4(const float m[16], float out[16]);
// Scale (negated when the determinant is negative), Euler angles in degrees
// for Rz * Ry * Rx, and translation.
void decompose_matrix4x4(const float m[16], bool row_major, float scale[3], float euler[3],
                         float translation[3]);

// Vision camera (y down, z forward) to GL model matrix (y up, z backward);
// the rotation vector is in radians.
std::array<float, 16> rotation_vector_to_gl_matrix(const float translation[3],
                                                   const float rotation_vector[3]);
void rotation_vector_to_euler(const float rotation_vector[3], float angles[3]);
// Angles about x, y, z in radians, in double precision; nothing happens when
// rows is below 3.
void rotation_matrix_to_euler(const float r[9], int rows, double angles[3]);
// A point of a width x height frame after a clockwise quarter-turn type 0-3.
std::array<float, 2> rotate_point_by_type(const float point[2], int rotate_type, int width,
                                          int height);

}  // namespace dovoradad
