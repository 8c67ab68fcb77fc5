// Geometry under the head pose model: a seven-number pose (quaternion w, x,
// y, z, not kept at unit length, then translation), its matrix and
// derivatives, a pinhole and a GL perspective projection, and a Gauss-Newton
// refinement of the pose against 2-D observations.
//
// M(q) is |q|^2 times the rotation of q/|q|: the squared norm acts as a scale.
// Matrices are float, column-major.
#pragma once

#include <cstdint>

namespace solve_pose {

// M (9) and optionally its four partial derivatives dM/dw, dM/dx, dM/dy,
// dM/dz (36). 0 for a degenerate quaternion (printed, nothing written), -1
// when only M was asked for, 1 with the derivatives.
int quaternion_to_matrix(const float q[4], float M[9], float dM[36]);

// Rotation matrix to unit quaternion (w, x, y, z).
void matrix_to_quaternion(const float M[9], float q[4]);

// Xc = M*X + t; optionally a copy of M and the 3 x 7 pose Jacobian (needs dM).
int transform_point(const float X[3], const float M[9], const float t[3], const float* dM,
                    float Xc[3], float* Mcopy, float* poseJacobian);

// u = fx*x/z + cx, v = fy*y/z + cy; Jacobians 2 x 3 (by Xc) and 2 x 4 (by
// fx, fy, cx, cy) when asked for.
int project_pinhole(const float Xc[3], const float camera[4], float uv[2], float* dXc,
                    float* dCamera);
// u = -P00*x/z, v = -P11*y/z (the camera looks down -z).
int project_gl(const float Xc[3], const float coefficients[4], float uv[2], float* dXc,
               float* dCoefficients);

// Gauss-Newton over the pose (at most 10 steps; stops when the step's norm is
// below 1e-5). points: n x 3, observations: n x 2 (pixels or normalised device
// coordinates). With a prior the pose is tied to it (weights 100, or 1 on the
// quaternion and 0.03 on the translation for the GL camera). The camera
// numbers stay as they are. 0, or -1 when the quaternion degenerates or an
// input value is not finite (nothing is changed then).
int refine_pose_pinhole(const float* points, const float* observations, float camera[4],
                        float pose[7], int n, const float* prior);
int refine_pose_gl(const float* points, const float* observations, float coefficients[4],
                   float pose[7], int n, const float* prior);

// out = M(q)*P + t for 3 x n points. The Jacobians are stored transposed: the
// pose Jacobian 7 x 3n, the point Jacobian 3n x 3n (M's transpose per point).
// 1, or 0 with nothing written for a degenerate quaternion.
int transform_points(const float* points, const float pose[7], float* out, float* pointJacobian,
                     float* poseJacobian, int n);
// Projects n x 3 points to n x 2; a given 2n x 3n Jacobian buffer is cleared.
int project_points_pinhole(const float* points, const float camera[4], float* out,
                           float* jacobian, int n);
// vertex = base + basis * coefficients (basis 3 x k); -1 with nothing
// written for k = 0.
int evaluate_vertex(const float base[3], const float* basis, const float* coefficients,
                    float vertex[3], float* jacobian, int k);

}  // namespace solve_pose
