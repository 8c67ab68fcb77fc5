// Rotation vectors of the vision code, their GL matrices and Euler angles,
// and points under frame rotations.
#include <cmath>

#include "trs_math.h"
#include "utils/log.h"

namespace dovoradad {

// Rodrigues' formula: the vector's length is the angle and its direction the axis. The result is
// column-major.
std::array<float, 16> rotation_vector_to_gl_matrix(const float t[3], const float v[3]) {
  const float theta = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  float a, b, c;
  if (theta == 0.f) {
    // Any axis: with a zero angle the rotation is the identity.
    a = b = c = std::sqrt(3.f);
  } else {
    a = v[0] / theta;
    b = v[1] / theta;
    c = v[2] / theta;
  }
  const float s = std::sin(theta), k = std::cos(theta), g = 1.f - k;
  const float R[3][3] = {
      {k + a * a * g, a * b * g - c * s, a * c * g + b * s},
      {a * b * g + c * s, k + b * b * g, b * c * g - a * s},
      {a * c * g - b * s, b * c * g + a * s, k + c * c * g},
  };
  // F * R * F with F = diag(1, -1, -1): y and z turn around.
  const float f[3] = {1.f, -1.f, -1.f};
  // Zero-filled, so the bottom row needs only its last entry set. Entries coupling x with y or z
  // change sign, the others do not: a turn about x is kept, one about y or z is reversed.
  std::array<float, 16> out{};
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row) out[4 * col + row] = f[row] * R[row][col] * f[col];
  out[12] = t[0];
  out[13] = -t[1];
  out[14] = -t[2];
  out[15] = 1.f;
  return out;
}

// Reads the angles, in radians, from the entries of the same Rodrigues matrix, as for Rz * Ry *
// Rx. atan of a quotient keeps the first and third within a quarter-turn of zero. The vector (0.5,
// 0, 0) gives (0.5, 0, 0).
void rotation_vector_to_euler(const float v[3], float angles[3]) {
  const float theta = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (theta == 0.f) {
    // No rotation, and no axis to divide by.
    angles[0] = angles[1] = angles[2] = 0.f;
    return;
  }
  const float a = v[0] / theta, b = v[1] / theta, c = v[2] / theta;
  const float s = static_cast<float>(std::sin(static_cast<double>(theta)));
  const float k = static_cast<float>(std::cos(static_cast<double>(theta)));
  const float g = 1.f - k;
  angles[0] = std::atan((a * s + c * b * g) / (k + c * c * g));
  angles[1] = -std::asin(c * a * g - b * s);
  angles[2] = std::atan((c * s + b * a * g) / (k + a * a * g));
}

void rotation_matrix_to_euler(const float r[9], int rows, double angles[3]) {
  if (rows < 3) return;
  auto R = [&](int row, int col) { return static_cast<double>(r[3 * col + row]); };
  // h is the size of cos(y). Near 0, x and z cannot be told apart, so z is set to 0 and x takes
  // the whole turn, unlike decompose_matrix4x4, which zeroes x.
  const double h = std::sqrt(R(0, 0) * R(0, 0) + R(1, 0) * R(1, 0));
  if (h < 1e-6) {
    angles[0] = std::atan2(-R(1, 2), R(1, 1));
    angles[1] = std::atan2(-R(2, 0), h);
    angles[2] = 0.0;
  } else {
    angles[0] = std::atan2(R(2, 1), R(2, 2));
    angles[1] = std::atan2(-R(2, 0), h);
    angles[2] = std::atan2(R(1, 0), R(0, 0));
  }
}

// width and height are those of the frame before the turn. In a 640 x 480 frame, (10, 20) becomes
// (460, 10) for type 1, (630, 460) for type 2 and (20, 630) for type 3. An unknown type is logged
// and leaves the point unchanged.
std::array<float, 2> rotate_point_by_type(const float p[2], int rotate_type, int width,
                                          int height) {
  const float x = p[0], y = p[1];
  switch (rotate_type) {
    case 0: return {x, y};
    case 1: return {static_cast<float>(height) - y, x};
    case 2: return {static_cast<float>(width) - x, static_cast<float>(height) - y};
    case 3: return {y, static_cast<float>(width) - x};
    default:
      DZ_LOGE("unknown rotateType: %d", rotate_type);
      return {x, y};
  }
}

}  // namespace dovoradad
