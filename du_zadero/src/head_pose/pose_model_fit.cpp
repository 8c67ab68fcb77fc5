// Fitting the head pose model: a pinhole fit turned into a scaled
// orthographic pose through a least-squares affine camera, or a direct fit in
// the normalised device coordinates of a perspective matrix with its scale
// smoothed against the previous frame. Blend-shape coefficients stay zero.
#include <Eigen/Dense>
#include <cmath>
#include <cstring>
#include <new>

#include "head_pose/pose_model.h"
#include "head_pose/quaternion_pose.h"

namespace solve_pose {

namespace {

// The largest landmark index either subset reads.
constexpr int kMinLandmarks = 84;

// Subset vertices as mean + blend shapes * coefficients (all zero here).
std::vector<float> EvaluateSubset(const pose_subset_t& subset, const std::vector<float>& c) {
  // A copy of the mean, so the subset itself is never altered and all-zero coefficients return the
  // mean unchanged.
  std::vector<float> v = subset.mean;
  const size_t size = static_cast<size_t>(subset.size);
  // Each shape fills one block of 3 * size floats. With 13 vertices, shape 2 adds to the y of
  // vertex 1 from blend[2 * 39 + 4] = blend[82]. A coefficient vector shorter than K leaves the
  // remaining shapes out.
  for (size_t k = 0; k < static_cast<size_t>(subset.K) && k < c.size(); ++k)
    for (size_t i = 0; i < 3 * size; ++i) v[i] += subset.blend[k * 3 * size + i] * c[k];
  return v;
}

// Landmark j of the output pairs with vertex j of the subset, so the order of the index table must
// match the order of the subset's mean. The caller must supply enough points for the largest index
// in the table.
template <size_t S>
void CopyLandmarks(const float* points, const int (&indices)[S], std::vector<float>& out) {
  out.resize(2 * S);
  for (size_t j = 0; j < S; ++j) {
    out[2 * j] = points[2 * indices[j]];
    out[2 * j + 1] = points[2 * indices[j] + 1];
  }
}

// The same rotation is written in two orders: the model keeps Eigen's column-major layout, which
// pose_model_get_vertices maps again, while result holds rows. R(0, 1) thus goes to m->rotation[3]
// but to result[2]. In result the scale comes first, then nine rotation values, then the
// translation from index 10.
void StoreResult(pose_model_t* m, float s, const Eigen::Matrix3f& R, const Eigen::Vector3f& t,
                 float result[13]) {
  m->coefficients.assign(static_cast<size_t>(m->K), 0.0f);
  m->scale[0] = m->scale[1] = m->scale[2] = s;
  Eigen::Map<Eigen::Matrix3f>(m->rotation) = R;
  Eigen::Map<Eigen::Vector3f>(m->translation) = t;
  result[0] = s;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) result[1 + 3 * r + c] = R(r, c);
  for (int r = 0; r < 3; ++r) result[10 + r] = t(r);
  // Opens pose_model_get_vertices. A later fit that fails returns before reaching this function,
  // so the last stored pose stays readable.
  m->fitted = true;
}

// Whether the n vertices seen through the camera (pinhole, or the GL
// projection when `gl`) with the pose land near their landmarks: closer on
// average than half the landmarks' spread about their centre.
bool LandsOnLandmarks(const float* vertices, const std::vector<float>& landmarks,
                      const float camera[4], const float pose[7], int n, bool gl = false) {
  std::vector<float> Xc(3 * static_cast<size_t>(n));
  // Only a degenerate quaternion gives 0 here; Xc would then hold no transformed points.
  if (transform_points(vertices, pose, Xc.data(), nullptr, nullptr, n) == 0) return false;
  double cx = 0, cy = 0;
  for (int i = 0; i < n; ++i) cx += landmarks[2 * i], cy += landmarks[2 * i + 1];
  cx /= n, cy /= n;
  double miss = 0, spread = 0;
  for (int i = 0; i < n; ++i) {
    float uv[2];
    const float* X = &Xc[3 * static_cast<size_t>(i)];
    if (gl)
      project_gl(X, camera, uv, nullptr, nullptr);
    else
      project_pinhole(X, camera, uv, nullptr, nullptr);
    // Distances are in the units of the landmarks: pixels for the pinhole camera, normalised
    // device coordinates for the GL one.
    miss += std::hypot(double(uv[0]) - landmarks[2 * i], double(uv[1]) - landmarks[2 * i + 1]);
    spread += std::hypot(landmarks[2 * i] - cx, landmarks[2 * i + 1] - cy);
  }
  // Both sums run over the same n points, so comparing them compares the averages: a mean spread
  // of 40 pixels allows a mean miss of 20. The finite test refuses poses that put a vertex at
  // depth zero, where the projection divides by zero.
  return std::isfinite(miss) && miss <= 0.5 * spread;
}

// Works in two stages. The pinhole refinement finds a perspective pose from the landmark subsets;
// that pose then projects count model vertices, and an affine camera fitted to those projections
// is split into scale, rotation and translation. The landmarks influence the result only through
// the first stage.
int FitOrthographic(pose_model_t* m, const float* points, int count, float result[13]) {
  const float W = static_cast<float>(m->width), H = static_cast<float>(m->height);
  const float P00 = m->projection[0], P11 = m->projection[1];
  const float P03 = m->projection[2], P13 = m->projection[3];
  // Both are divisors when the projection is undone below.
  if (P00 == 0.0f || P11 == 0.0f) return -1;
  if (m->buffers_pending || m->projected_count != count) {
    m->projected.assign(2 * static_cast<size_t>(count), 0.0f);
    m->projected_ndc.assign(2 * static_cast<size_t>(count), 0.0f);
    m->projected_count = count;
    m->buffers_pending = false;
  }
  CopyLandmarks(points, kPoseSubset13, m->landmarks13);
  CopyLandmarks(points, kPoseSubset14, m->landmarks14);
  const std::vector<float> zeros(static_cast<size_t>(m->K), 0.0f);

  // The 14-point refinement has no prior and improves pose_orthographic in place, so the 13-point
  // one starts from where it ends. Its return code is not needed: a quaternion it leaves
  // degenerate makes the next call return -1 as well.
  const std::vector<float> v14 = EvaluateSubset(m->subset14, zeros);
  refine_pose_pinhole(v14.data(), m->landmarks14.data(), m->intrinsics, m->pose_orthographic, 14,
                      nullptr);
  const std::vector<float> v13 = EvaluateSubset(m->subset13, zeros);
  if (refine_pose_pinhole(v13.data(), m->landmarks13.data(), m->intrinsics, m->pose_orthographic,
                          13, m->first_frame ? nullptr : m->prev_pose_orthographic) != 0)
    return -1;
  // Started far from the face (a jump of the points), the refinement can run
  // off to a pose that fits nothing: refused, before it becomes the prior.
  if (!LandsOnLandmarks(v13.data(), m->landmarks13, m->intrinsics, m->pose_orthographic, 13))
    return -1;
  // The accepted pose is what the next frame's 13-point refinement is tied to.
  std::memcpy(m->prev_pose_orthographic, m->pose_orthographic, sizeof(m->pose_orthographic));
  m->first_frame = false;

  float Mq[9];
  // Without a derivative buffer success is reported as -1, so only 0 means failure.
  if (quaternion_to_matrix(m->pose_orthographic, Mq, nullptr) == 0) return -1;
  const float* q = m->pose_orthographic;
  const float n = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  // Mq is n times a rotation, so dividing by n leaves the rotation alone. The translation must
  // shrink by the same factor: with n = 4 the camera point (2, 4, 20) becomes (0.5, 1, 5), and x /
  // z stays 0.1, so the projection is unchanged.
  const Eigen::Matrix3f R = Eigen::Map<const Eigen::Matrix3f>(Mq) / n;
  const Eigen::Vector3f t = Eigen::Map<const Eigen::Vector3f>(q + 4) / n;

  // The model's own vertices, projected with the fitted pose, seen through
  // the orthographic view.
  const Eigen::Index N = count;
  Eigen::Matrix<float, 3, Eigen::Dynamic> V(3, N);
  Eigen::Matrix<float, 2, Eigen::Dynamic> p(2, N);
  for (Eigen::Index i = 0; i < N; ++i) {
    V.col(i) = Eigen::Map<const Eigen::Vector3f>(&m->mean_shape[3 * static_cast<size_t>(i)]);
    const Eigen::Vector3f Xc = R * V.col(i) + t;
    float uv[2];
    project_pinhole(Xc.data(), m->intrinsics, uv, nullptr, nullptr);
    // Pixels to the range -1 to 1 with y turned upwards. For a 640 x 480 frame, pixel (480, 120)
    // becomes (0.5, 0.5).
    const float xn = 2.0f * uv[0] / W - 1.0f, yn = 1.0f - 2.0f * uv[1] / H;
    m->projected[2 * i] = uv[0];
    m->projected[2 * i + 1] = uv[1];
    m->projected_ndc[2 * i] = xn;
    m->projected_ndc[2 * i + 1] = yn;
    // Undoes the orthographic mapping xn = P00 * x + P03, which pose_model_get_vertices applies
    // again when it turns the fitted pose into pixels.
    p(0, i) = (xn - P03) / P00;
    p(1, i) = (yn - P13) / P11;
  }

  const Eigen::Vector3f mc = V.rowwise().mean();
  const Eigen::Vector2f pc = p.rowwise().mean();
  // Centring both point sets and scaling them to a mean distance of sqrt(2) keeps the columns of
  // the least-squares system at similar sizes. A mean distance of 0.5 gives a factor of about
  // 2.83.
  const float d3 = (V.colwise() - mc).colwise().norm().mean();
  const float d2 = (p.colwise() - pc).colwise().norm().mean();
  // Written as a negated comparison so that NaN is refused together with zero, which occurs when
  // all points coincide.
  if (!(d3 > 0.0f) || !(d2 > 0.0f)) return -1;
  const float s3 = std::sqrt(2.0f) / d3, s2 = std::sqrt(2.0f) / d2;

  // The last point's row is weighted out: (0, 0, 0, 1) with target (0, 0).
  Eigen::MatrixXf D(N, 4), Y(N, 2);
  for (Eigen::Index i = 0; i < N; ++i) {
    const float w = i == N - 1 ? 0.0f : 1.0f;
    D.block<1, 3>(i, 0) = (s3 * (V.col(i) - mc)).transpose() * w;
    D(i, 3) = 1.0f;
    Y.row(i) = (s2 * (p.col(i) - pc)).transpose() * w;
  }
  // Each column of At holds one row of the affine camera in normalised coordinates, hence the
  // transpose when A is filled.
  const Eigen::Matrix<float, 4, 2> At = D.fullPivHouseholderQr().solve(Y);

  Eigen::Matrix3f T2inv;
  T2inv << 1.0f / s2, 0.0f, pc(0), 0.0f, 1.0f / s2, pc(1), 0.0f, 0.0f, 1.0f;
  Eigen::Matrix4f T3 = Eigen::Matrix4f::Identity();
  T3.topLeftCorner<3, 3>() *= s3;
  T3.topRightCorner<3, 1>() = -s3 * mc;
  Eigen::Matrix<float, 3, 4> A = Eigen::Matrix<float, 3, 4>::Zero();
  A.topRows<2>() = At.transpose();
  A(2, 3) = 1.0f;
  // Removes the normalisation: T3 takes a model vertex to s3 * (X - mc), A maps it to the
  // normalised plane, and T2inv multiplies by 1 / s2 and adds pc back.
  const Eigen::Matrix<float, 3, 4> C = T2inv * A * T3;

  Eigen::Vector3f r1 = C.block<1, 3>(0, 0).transpose(), r2 = C.block<1, 3>(1, 0).transpose();
  const float n1 = r1.norm(), n2 = r2.norm();
  // The two rows may differ in length, and the single scale is their mean: 0.9 and 1.1 give 1.0.
  const float s = (n1 + n2) / 2.0f;
  // A zero row is left as it is, since dividing by its norm would give NaN.
  if (r1.squaredNorm() > 0.0f) r1 /= n1;
  if (r2.squaredNorm() > 0.0f) r2 /= n2;
  Eigen::Matrix3f rotation;
  rotation.row(0) = r1.transpose();
  rotation.row(1) = r2.transpose();
  rotation.row(2) = r1.cross(r2).transpose();
  // The last row of C is (0, 0, 0, 1), so the stored z translation is 1 and carries no measured
  // depth.
  StoreResult(m, s, rotation, C.col(3), result);
  return 0;
}

// Fits directly to the landmarks in normalised device coordinates, so landmarks13 holds those here
// and not pixels as in FitOrthographic. The accepted pose also serves as the prior of the next
// frame.
int FitPerspective(pose_model_t* m, const float* points, int count, float result[13]) {
  const float W = static_cast<float>(m->width), H = static_cast<float>(m->height);
  std::vector<float> ndc(2 * static_cast<size_t>(count));
  for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
    ndc[2 * i] = 2.0f * points[2 * i] / W - 1.0f;
    ndc[2 * i + 1] = 1.0f - 2.0f * points[2 * i + 1] / H;
  }
  CopyLandmarks(ndc.data(), kPoseSubset13, m->landmarks13);
  const std::vector<float> v13 =
      EvaluateSubset(m->subset13, std::vector<float>(static_cast<size_t>(m->K), 0.0f));
  if (refine_pose_gl(v13.data(), m->landmarks13.data(), m->projection, m->pose_perspective, 13,
                     m->first_frame ? nullptr : m->prev_pose_perspective) != 0)
    return -1;
  // Held towards a prior far from jumped points, the refinement can end on
  // a pose that fits nothing: refused before it becomes the prior.
  if (!LandsOnLandmarks(v13.data(), m->landmarks13, m->projection, m->pose_perspective, 13, true))
    return -1;
  float* q = m->pose_perspective;
  const float n = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  float h = n;
  if (!m->first_frame) {
    const float* qp = m->prev_pose_perspective;
    const double prev = static_cast<double>(qp[0]) * qp[0] + static_cast<double>(qp[1]) * qp[1] +
                        static_cast<double>(qp[2]) * qp[2] + static_cast<double>(qp[3]) * qp[3];
    // Equal parts of the previous and current squared norms: 1.0 and 1.2 give 1.1. On the first
    // frame h stays n and the quaternion keeps its length.
    h = static_cast<float>(0.5 * prev + 0.5 * static_cast<double>(n));
  }
  float Mq[9];
  for (int k = 0; k < 4; ++k) q[k] *= h / n;
  if (quaternion_to_matrix(q, Mq, nullptr) == 0) return -1;
  std::memcpy(m->prev_pose_perspective, q, sizeof(m->pose_perspective));
  m->first_frame = false;
  const Eigen::Matrix3f R = Eigen::Map<const Eigen::Matrix3f>(Mq) / h;
  const Eigen::Vector3f t = Eigen::Map<const Eigen::Vector3f>(q + 4) / h;
  StoreResult(m, 1.0f, R, t, result);
  return 0;
}

}  // namespace

int pose_model_fit(pose_model_t* model, const float* points, int count, float result[13]) {
  if (!model || !points || !result || !model->camera_set) return -1;
  // FitOrthographic reads one mean_shape vertex per point, so count must not exceed N.
  if (count < kMinLandmarks || count > model->N) return -1;
  // Both fits divide by the frame size.
  if (model->width == 0 || model->height == 0) return -1;
  // Refused before the fit touches the model's buffers and previous poses.
  for (size_t i = 0; i < 2 * static_cast<size_t>(count); ++i)
    if (!std::isfinite(points[i])) return -1;
  try {
    return model->orthographic ? FitOrthographic(model, points, count, result)
                               : FitPerspective(model, points, count, result);
  } catch (const std::bad_alloc&) {
    // The vectors and dynamic Eigen matrices of both fits can throw when memory runs out; callers
    // get -1 instead.
    return -1;
  }
}

// Rebuilds all N vertices, however many points were fitted, as x and y in pixels plus a third
// value. The caller owns the array and returns it through pose_model_free_vertices. On -1 neither
// output is written.
int pose_model_get_vertices(pose_model_t* model, float** vertices, int* count) {
  if (!model || !vertices || !count || !model->fitted) return -1;
  const size_t N = static_cast<size_t>(model->N);
  float* out = new (std::nothrow) float[3 * N];
  if (!out) return -1;
  const float W = static_cast<float>(model->width), H = static_cast<float>(model->height);
  const float* P = model->projection;
  const Eigen::Map<const Eigen::Matrix3f> R(model->rotation);
  const Eigen::Map<const Eigen::Vector3f> t(model->translation);
  const Eigen::Vector3f scale(model->scale[0], model->scale[1], model->scale[2]);
  for (size_t i = 0; i < N; ++i) {
    Eigen::Vector3f V = Eigen::Map<const Eigen::Vector3f>(&model->mean_shape[3 * i]);
    for (size_t k = 0; k < static_cast<size_t>(model->K) && k < model->coefficients.size(); ++k)
      V += Eigen::Map<const Eigen::Vector3f>(&model->blend_shapes[3 * (k * N + i)]) *
           model->coefficients[k];
    if (model->orthographic) {
      // Scale multiplies the rotated vertex before the translation is added, the same order in
      // which FitOrthographic split its camera.
      const Eigen::Vector3f Vp = scale.asDiagonal() * (R * V) + t;
      out[3 * i] = (W / 2.0f) * (P[0] * Vp(0) + P[2] + 1.0f);
      out[3 * i + 1] = (H / 2.0f) * (1.0f - (P[1] * Vp(1) + P[3]));
      out[3 * i + 2] = Vp(2);
    } else {
      // The stored scale is not applied on this path; FitPerspective stores 1.
      const Eigen::Vector3f Xc = R * V + t;
      float uv[2];
      project_gl(Xc.data(), P, uv, nullptr, nullptr);
      out[3 * i] = (W / 2.0f) * (uv[0] + 1.0f);
      out[3 * i + 1] = (H / 2.0f) * (1.0f - uv[1]);
      out[3 * i + 2] = 1.0f;
    }
  }
  *vertices = out;
  *count = static_cast<int>(N);
  return 0;
}

// Matches the new[] in pose_model_get_vertices; a null pointer is accepted.
int pose_model_free_vertices(float* vertices) {
  delete[] vertices;
  return 0;
}

}  // namespace solve_pose
