/*
 * Fits a scaled rotation and a shift that carry nine anchor vertices of a face mesh onto fixed
 * reference points. fit_mesh_reference solves for them and writes the matrices;
 * fit_mesh_reference_pose runs it on scratch matrices and copies them into the mesh only when the
 * scale is usable.
 */
#include "human_action/mesh_reference_fit.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>

#include "dz/eigen_svd.h"
#include "utils/trs/trs_math.h"

namespace dovoradad {

namespace {

constexpr int kAnchors = 9;
// Entry k pairs with row k of kReferencePoint, so reorder both together. The largest index, 2085,
// has to stay covered by kMeshFitHighestAnchor, which the count check relies on.
constexpr int kAnchorVertex[kAnchors] = {1, 51, 42, 805, 607, 1764, 2085, 866, 2023};
constexpr float kReferencePoint[kAnchors][3] = {
    {0, 0.2853f, 1.087f},         {0, 0.1331f, 1.1872f},        {0, 0.04f, 1.2416f},
    {-0.4172f, 0.3342f, 0.9148f}, {-0.1884f, 0.3321f, 0.9522f}, {0.1884f, 0.3321f, 0.9522f},
    {0.4196f, 0.3303f, 0.9118f},  {-0.1863f, -0.315f, 1.0108f}, {0.1863f, -0.315f, 1.0108f}};

void Identity(float m[16]) {
  std::fill(m, m + 16, 0.f);
  m[0] = m[5] = m[10] = m[15] = 1.f;
}

}  // namespace

// Returns the scale. The early returns of 0 leave all four outputs unwritten.
float fit_mesh_reference(const gx_point3f_t* vertices, int count, float reference[16],
                         float inverse[16], float matrix_2[16], float matrix_3[16]) {
  if (vertices == nullptr || count <= kMeshFitHighestAnchor || reference == nullptr ||
      inverse == nullptr || matrix_2 == nullptr || matrix_3 == nullptr)
    return 0.f;
  Eigen::Matrix<double, 3, kAnchors> S, T;
  for (int k = 0; k < kAnchors; ++k) {
    const gx_point3f_t& v = vertices[kAnchorVertex[k]];
    // The decomposition of non-finite points is undefined: no fit.
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return 0.f;
    S.col(k) << v.x, v.y, v.z;
    T.col(k) << kReferencePoint[k][0], kReferencePoint[k][1], kReferencePoint[k][2];
  }
  // Centring both sets removes the shift, so a 3x3 matrix alone can relate them.
  const Eigen::Vector3d mu_s = S.rowwise().mean(), mu_t = T.rowwise().mean();
  S.colwise() -= mu_s;
  T.colwise() -= mu_t;

  // Pseudo-inverse of S': reciprocals of the singular values above 1e-6;
  // smaller ones enter unchanged. Thin factors exist only for a matrix whose
  // column count is dynamic, hence the copy.
  const Eigen::MatrixXd S_dynamic = S;
  Eigen::JacobiSVD<Eigen::MatrixXd> thin(S_dynamic, Eigen::ComputeThinU | Eigen::ComputeThinV);
  Eigen::Vector3d sigma = thin.singularValues();
  for (int i = 0; i < 3; ++i)
    if (sigma(i) > 0.000001) sigma(i) = 1.0 / sigma(i);
  const Eigen::Matrix<double, kAnchors, 3> pinv =
      thin.matrixV() * sigma.asDiagonal() * thin.matrixU().transpose();
  // The least-squares matrix that takes the centred vertices to the centred reference points; it
  // may still contain shear.
  const Eigen::Matrix3d X = T * pinv;

  Eigen::JacobiSVD<Eigen::Matrix3d> full(X, Eigen::ComputeFullU | Eigen::ComputeFullV);
  // Dropping the singular values leaves the nearest orthogonal matrix, and their mean becomes the
  // uniform scale: 1.9, 2.0 and 2.1 give 2.
  const Eigen::Matrix3d R = full.matrixU() * full.matrixV().transpose();
  const double s = full.singularValues().mean();
  // Chosen so that the mean of the anchors lands exactly on the mean of the reference points.
  const Eigen::Vector3d t = mu_t - s * R * mu_s;

  // Row-major layout: the shift goes to elements 3, 7 and 11.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) reference[4 * r + c] = static_cast<float>(s * R(r, c));
    reference[4 * r + 3] = static_cast<float>(t(r));
  }
  reference[12] = reference[13] = reference[14] = 0.f;
  reference[15] = 1.f;
  if (s > 0 && std::isfinite(s)) {
    invertMatrix4x4(reference, inverse);
  } else {
    std::fill(inverse, inverse + 16, 0.f);  // no scale, no inverse
  }
  Identity(matrix_2);
  Identity(matrix_3);
  return static_cast<float>(s);
}

bool fit_mesh_reference_pose(du_zadero_face_mesh_t* mesh) {
  if (mesh == nullptr) return false;
  // Scratch space, so that a failed fit cannot leave the mesh with half-replaced matrices.
  float m[4][16];
  const float s = fit_mesh_reference(mesh->p_vertices, mesh->vertex_count, m[0], m[1], m[2], m[3]);
  // A fit without scale has no inverse: keep the matrices the mesh had.
  if (!(s != 0.f) || !std::isfinite(s)) return false;
  std::copy(m[0], m[0] + 16, mesh->reference_matrix);
  std::copy(m[1], m[1] + 16, mesh->inverse_reference_matrix);
  std::copy(m[2], m[2] + 16, mesh->matrix_2);
  std::copy(m[3], m[3] + 16, mesh->matrix_3);
  return true;
}

}  // namespace dovoradad
