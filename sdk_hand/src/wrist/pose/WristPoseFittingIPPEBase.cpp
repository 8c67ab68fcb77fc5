/*
 * Works out a wrist's rotation and translation in steps that a derived fitter runs in its own
 * order. Pixels become normalised points, the planar pattern gives a first pose, the turning
 * helpers adjust rho, beta and gamma, and the translation is then fitted to the outline. The steps
 * communicate through shared members, mainly rotation_, rotation_vector_, translation_ and the
 * cosine and sine of rho. Order therefore matters: rho must be set before the silhouette is
 * measured, and beta before gamma.
 */
#include "wrist/pose/WristPoseFittingIPPEBase.h"

#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>

#include "dz/eigen_rotation.h"
#include "imgproc/cv_common_exception.h"
#include "wrist/pose/SolvePoseIPPE.h"
#include "wrist/pose/SolvePoseLMWeak.h"
#include "wrist/pose/pose_math.h"

namespace vizov {

namespace {

const Eigen::Vector3f kZ = Eigen::Vector3f::UnitZ();

[[noreturn]] void Refuse() { throw CV_Common_Exception("", -8); }

// The unit direction of the image projection of an axis.
Eigen::Vector3f FlatDirection(const Eigen::Vector3f& a) {
  return Normalised(Eigen::Vector3f(a.x(), a.y(), 0.0f));
}

// Rounding can leave a unit vector's component slightly beyond 1, where acos would return NaN.
double ClampedAcos(double v) { return std::acos(std::clamp(v, -1.0, 1.0)); }

}  // namespace

// Algorithm 3 gets the weak-perspective solver too; it differs in the placement order used
// afterwards.
std::shared_ptr<SolvePoseBase> MakePoseSolver(int32_t solve_pose_algo) {
  if (solve_pose_algo == 1) return std::make_shared<SolvePoseIPPE>();
  return std::make_shared<SolvePoseLMWeak>();
}

void WristPoseFittingIPPEBase::CheckCommon(int image_width, int image_height, float fov_y,
                                           int32_t solve_pose_algo, int32_t num_pts,
                                           int32_t num_objp,
                                           const std::vector<int32_t>& objp_cls_indice,
                                           const std::vector<PoseMatrixf>& objp_groups) {
  if (image_width <= 0 || image_height <= 0) Refuse();
  // The negated range also refuses NaN, which would slip past a test for fov_y <= 0 or fov_y >=
  // 180.
  if (!(fov_y > 0.0f && fov_y < 180.0f)) Refuse();
  if (num_objp < (solve_pose_algo == 1 ? 4 : 3)) Refuse();
  // Rows 0 to 3 are the corners and the pattern follows, so 4 pattern points need 8 key points.
  // The sum is widened because a huge num_objp would overflow int32.
  if (static_cast<int64_t>(num_pts) < 4 + static_cast<int64_t>(num_objp)) Refuse();
  if (objp_cls_indice.size() < 2) Refuse();
  for (size_t i = 0; i < 2; ++i) {
    const int32_t g = objp_cls_indice[i];
    if (g < 0 || static_cast<size_t>(g) >= objp_groups.size()) Refuse();
    const PoseMatrixf& m = objp_groups[static_cast<size_t>(g)];
    if (m.rows() != num_objp || m.cols() != 3 || !m.allFinite()) Refuse();
  }
}

void WristPoseFittingIPPEBase::SetCamera(int image_width, int image_height, float fov_y) {
  // One f serves both axes, which assumes square pixels. Height 480 with fov_y 90 gives 240 /
  // tan(45 degrees) = 240.
  const float f = static_cast<float>((image_height * 0.5) / std::tan(fov_y * kPi / 180.0 * 0.5));
  const float cx = static_cast<float>(image_width / 2), cy = static_cast<float>(image_height / 2);
  camera_matrix_ << f, 0.0f, cx, 0.0f, f, cy, 0.0f, 0.0f, 1.0f;
  inv_fx_ = 1.0f / f;
  inv_fy_ = 1.0f / f;
  cx_f_ = cx / f;
  cy_f_ = cy / f;
  image_height_ = image_height;
  image_width_ = image_width;
  fov_y_ = fov_y;
}

void WristPoseFittingIPPEBase::SetEllipseModel(int32_t num_pts, float ellipse_ratio,
                                               float axis_offset) {
  ellipse_ratio_ = ellipse_ratio;
  axis_offset_ = axis_offset;
  image_points_ = Eigen::MatrixXf::Zero(num_pts, 2);
  ellipse_points_.resize(180, 3);
  // Samples every 2 degrees, starting at 180. Dividing by r puts each point on x^2 + (y / ratio)^2
  // = 1, so the x half-axis is the unit of length for the translation too. With ratio 0.7, k = 45
  // gives (0, -0.7).
  for (int k = 0; k < 180; ++k) {
    const double theta = 2.0 * k * kPi / 180.0 + kPi;
    const double c = std::cos(theta), s = std::sin(theta) / ellipse_ratio;
    const double r = std::sqrt(c * c + s * s);
    ellipse_points_.row(k) << static_cast<float>(c / r), static_cast<float>(std::sin(theta) / r),
        0.0f;
  }
  camera_basis_.setIdentity();
}

void WristPoseFittingIPPEBase::NormalisePoints(const float* points, float scale) {
  const float w = static_cast<float>(image_width_), h = static_cast<float>(image_height_);
  for (Eigen::Index i = 0; i < image_points_.rows(); ++i) {
    const float u = points[3 * i], v = points[3 * i + 1];
    // The margin around the central view comes off before the division: at width 640 and scale 0.5
    // it is 160, so u = 160 maps to 0 and u = 480 to 640.
    image_points_(i, 0) = inv_fx_ * ((u - (1.0f - scale) * w * 0.5f) / scale) - cx_f_;
    image_points_(i, 1) = inv_fy_ * ((v - (1.0f - scale) * h * 0.5f) / scale) - cy_f_;
  }
}

// Without a candidate the previous rotation_ and translation_ stay in place, so callers must test
// solved before using them.
void WristPoseFittingIPPEBase::SolveInitialPose(int side,
                                                const std::vector<int32_t>& objp_cls_indice,
                                                const std::vector<PoseMatrixf>& objp_groups,
                                                bool* solved) {
  const PoseMatrixf& group = objp_groups[static_cast<size_t>(objp_cls_indice[side == 1 ? 0 : 1])];
  const Eigen::MatrixXd object = group.cast<double>();
  const Eigen::MatrixXd image = image_points_.middleRows(4, group.rows()).cast<double>();
  const PoseCandidates candidates = solver_->Solve(object, image);
  *solved = !candidates.empty();
  if (candidates.empty()) return;
  size_t best = 0;
  if (candidates.size() > 1) {
    const Eigen::Vector2f d = ForearmDirection(Corner(0), Corner(2), Corner(1), Corner(3));
    float best_score = 0.0f;
    for (size_t c = 0; c < candidates.size(); ++c) {
      const Eigen::Matrix3f R = candidates[c].topLeftCorner<3, 3>().cast<float>();
      const Eigen::Vector3f t = candidates[c].topRightCorner<3, 1>().cast<float>();
      const Eigen::Vector3f a = R * kZ;
      // Projects a point one unit along the third axis; its image shift, compared with the
      // observed forearm direction, separates candidates whose axes run opposite ways. A shift of
      // (0.02, 0) with d = (1, 0) scores 0.02.
      const Eigen::Vector2f moved = (t.head<2>() + a.head<2>()) / (t.z() + a.z() + 1e-6f);
      const float score = d.dot(moved - t.head<2>() / t.z());
      // Side 1 keeps the highest score, side 0 the lowest; ties keep the earlier.
      if (c == 0 || (side == 1 ? score > best_score : score < best_score)) {
        best = c;
        best_score = score;
      }
    }
  }
  rotation_ = candidates[best].topLeftCorner<3, 3>().cast<float>();
  translation_ = candidates[best].topRightCorner<3, 1>().cast<float>();
  rotation_vector_ = VectorOf(rotation_);
}

Eigen::Vector2f WristPoseFittingIPPEBase::ForearmDirection(const Eigen::Vector2f& p0,
                                                           const Eigen::Vector2f& p2,
                                                           const Eigen::Vector2f& p1,
                                                           const Eigen::Vector2f& p3) {
  return Normalised(Eigen::Vector2f(Normalised(Eigen::Vector2f(p2 - p0)) +
                                    Normalised(Eigen::Vector2f(p3 - p1))));
}

double WristPoseFittingIPPEBase::RhoOf(const Eigen::Vector2f& p0, const Eigen::Vector2f& p2,
                                       const Eigen::Vector2f& p1, const Eigen::Vector2f& p3,
                                       int side) {
  const Eigen::Vector2f d = ForearmDirection(p0, p2, p1, p3);
  // Negating both components adds half a turn: d = (0, 1) gives pi/2 for side 1 and -pi/2 for side
  // 0. This agrees with SolveInitialPose, where side 0 prefers the axis running against d.
  return side == 1 ? std::atan2(static_cast<double>(d.y()), static_cast<double>(d.x()))
                   : std::atan2(-static_cast<double>(d.y()), -static_cast<double>(d.x()));
}

// The axial shift moves and slightly turns the model after its width was fitted, so the fit is
// repeated. rho_cos_ and rho_sin_ must be current, as the silhouette is measured across that
// direction.
void WristPoseFittingIPPEBase::PlaceFromCorners(int side) {
  const Eigen::Vector2f p0 = Corner(0), p1 = Corner(1), p2 = Corner(2), p3 = Corner(3);
  CenterFromCorners(p0, p2, p1, p3);
  FitScaleToSilhouette(p0, p2, p1, p3);
  ShiftAlongAxis(side);
  FitScaleToSilhouette(p0, p2, p1, p3);
}

void WristPoseFittingIPPEBase::TurnModelToRho(double rho) {
  rho_cos_ = static_cast<float>(std::cos(rho));
  rho_sin_ = static_cast<float>(std::sin(rho));
  const Eigen::Vector3f source = FlatDirection(rotation_.col(2));
  const Eigen::Vector3f target(rho_cos_, rho_sin_, 0.0f);
  const Eigen::Quaternionf Q = dz::RotationBetween(source, target);
  SetRotation(Q.toRotationMatrix() * rotation_);
}

// The turn axis is perpendicular to the forearm's image direction, so rho is kept while a positive
// delta tips the forearm away from the optical axis.
void WristPoseFittingIPPEBase::TurnBetaTo(float target, float beta, const Eigen::Vector3f& axis) {
  const float delta = target - beta;
  if (delta != 0.0f) RotateBy(delta * kZ.cross(FlatDirection(axis)));
}

// Expects the model to stand at beta = target already, since only then does a tilt of pi/2 -
// target make the axis flat. rotation_ is left tilted while rotation_vector_ keeps the untilted
// pose, until FinishGamma brings them back together.
double WristPoseFittingIPPEBase::LayFlatAndMeasureSignedGamma(float target, Eigen::Vector3f* k,
                                                             Eigen::Vector3f* g, float* J) {
  rotation_ = RotationOf(rotation_vector_);
  const Eigen::Vector3f a = rotation_ * kZ;
  *k = Normalised(Eigen::Vector3f(kZ.cross(FlatDirection(a)))) *
       static_cast<float>(kPi / 2 - target);
  rotation_ = RotationOf(*k) * rotation_;
  *g = rotation_ * Eigen::Vector3f::UnitY();
  double gamma = ClampedAcos(g->z());
  *J = a.x() * g->y() - g->x() * a.y();
  // acos covers only 0 to pi, so the sign of J picks the half: an acos of 1.0 with negative J
  // becomes 5.28.
  if (*J < 0) gamma = 2 * kPi - gamma;
  return gamma;
}

void WristPoseFittingIPPEBase::FinishGamma(double L, double gamma, const Eigen::Vector3f& g,
                                           float J, const Eigen::Vector3f& k) {
  if (std::fabs(L - gamma) > 1e-6) {
    const Eigen::Vector3f m = FlatDirection(g);
    // With negative J, gamma grows while g's angle to the optical axis shrinks, hence the flipped
    // sign. Crossing 2 pi needs no special case: L = 0.1 against gamma = 6.2 differs by -6.1, the
    // same rotation as +0.18.
    const float angle = static_cast<float>(J < 0 ? -(L - gamma) : L - gamma);
    rotation_ = RotationOf(angle * Normalised(Eigen::Vector3f(kZ.cross(m)))) * rotation_;
  }
  rotation_ = RotationOf(-k) * rotation_;
  rotation_vector_ = VectorOf(rotation_);
}

// Starts from rotation_vector_, not rotation_, so PlaceAlongViewingRay can reset the vector and
// correct afresh without corrections piling up. The combined turn carries the optical axis toward
// the wrist; x = z with y = 0 makes alpha 45 degrees.
void WristPoseFittingIPPEBase::CorrectViewingRay() {
  const Eigen::Matrix3f R = RotationOf(rotation_vector_);
  const double alpha = std::atan(static_cast<double>(translation_.x()) / translation_.z());
  const double psi = std::atan(static_cast<double>(translation_.y()) / translation_.z());
  const Eigen::Matrix3f Ry = Eigen::AngleAxisf(static_cast<float>(-alpha), Eigen::Vector3f::UnitY()).toRotationMatrix();
  const Eigen::Matrix3f Rx = Eigen::AngleAxisf(static_cast<float>(psi), Eigen::Vector3f::UnitX()).toRotationMatrix();
  SetRotation(Rx.transpose() * Ry.transpose() * R);
}

void WristPoseFittingIPPEBase::ShiftAlongAxis(int side) {
  const Eigen::Vector3f a = rotation_ * kZ;
  const double beta = ClampedAcos(a.z());
  const Eigen::Vector3f tilt =
      Normalised(Eigen::Vector3f(kZ.cross(FlatDirection(a)))) * static_cast<float>(kPi / 2 - beta);
  const Eigen::Vector3f w = (RotationOf(tilt) * rotation_) * kZ;
  const Eigen::Vector3f t = translation_;
  const Eigen::Vector3f shifted = t + (side == 1 ? 1.0f : -1.0f) * axis_offset_ * w;
  translation_ = shifted;
  // The cross product of the two unit rays has the sine of their angle as its length, close to the
  // angle itself for small shifts. Moving (0, 0, 10) to (0.5, 0, 10) turns the model about 0.05
  // radians around y.
  RotateBy(Normalised(t).cross(Normalised(shifted)));
}

// Runs a line of slope tan(rho) through each projected ellipse point and keeps the points with the
// lowest and highest intercept. With slope 1, (0.2, 0.5) has intercept 0.3. A vertical line has no
// y intercept, so x is compared instead.
void WristPoseFittingIPPEBase::SilhouettePoints(Eigen::Vector2f* ta, Eigen::Vector2f* tb) const {
  const bool vertical = std::fabs(rho_cos_) < 1e-9f;
  const float slope = vertical ? 0.0f : rho_sin_ / rho_cos_;
  float lo = 0.0f, hi = 0.0f;
  for (Eigen::Index k = 0; k < ellipse_points_.rows(); ++k) {
    const Eigen::Vector3f P = rotation_ * ellipse_points_.row(k).transpose();
    const Eigen::Vector2f p = (translation_.head<2>() + P.head<2>()) / (translation_.z() + P.z());
    const float c = vertical ? p.x() : p.y() - slope * p.x();
    // Ties: the later point wins.
    if (k == 0 || c <= lo) lo = c, *ta = p;
    if (k == 0 || c >= hi) hi = c, *tb = p;
  }
}

// Solves the two line equations by Cramer's rule, treating the lines as endless. Parallel lines
// make D zero and the result non-finite.
Eigen::Vector2f WristPoseFittingIPPEBase::IntersectLines(const Eigen::Vector2f& p,
                                                         const Eigen::Vector2f& q,
                                                         const Eigen::Vector2f& r,
                                                         const Eigen::Vector2f& s) {
  const float m = q.y() * p.x() - p.y() * q.x();
  const float n = s.y() * r.x() - r.y() * s.x();
  const float D = (q.y() - p.y()) * (r.x() - s.x()) - (s.y() - r.y()) * (p.x() - q.x());
  return {(m * (r.x() - s.x()) - n * (p.x() - q.x())) / D,
          (n * (q.y() - p.y()) - m * (s.y() - r.y())) / D};
}

void WristPoseFittingIPPEBase::FitScaleToSilhouette(const Eigen::Vector2f& p0,
                                                    const Eigen::Vector2f& p2,
                                                    const Eigen::Vector2f& p1,
                                                    const Eigen::Vector2f& p3) {
  Eigen::Vector2f ta, tb;
  SilhouettePoints(&ta, &tb);
  const Eigen::Vector2f xa = IntersectLines(ta, tb, p0, p2);
  const Eigen::Vector2f xb = IntersectLines(ta, tb, p1, p3);
  // Which extreme lies on which edge depends on rho, so the pair is swapped when it runs against
  // xa to xb; ta then belongs to the P0-P2 edge.
  if ((xb - xa).dot(tb - ta) < 0) std::swap(ta, tb);
  // k is observed width over model width, and image size goes as one over depth: k = 2 at depth 10
  // gives depth 5. The position then brings ta onto xa. The ellipse's own spread in depth is not
  // scaled, so one pass is only approximate.
  const float k = (xa - xb).norm() / (ta - tb).norm();
  const float z = translation_.z();
  const Eigen::Vector3f t = translation_;
  translation_.x() = (z / k) * (xa.x() - k * (ta.x() - t.x() / z));
  translation_.y() = (z / k) * (xa.y() - k * (ta.y() - t.y() / z));
  translation_.z() = z / k;
}

bool WristPoseFittingIPPEBase::AllFinite(const std::deque<float>& q) {
  for (const float v : q)
    if (!std::isfinite(v)) return false;
  return true;
}

void WristPoseFittingIPPEBase::TrimTo(std::deque<float>& q, int32_t size) {
  while (static_cast<int64_t>(q.size()) > size) q.pop_front();
}

void WristPoseFittingIPPEBase::RotateBy(const Eigen::Vector3f& r) {
  SetRotation(RotationOf(r) * rotation_);
}

// Both forms are updated together because later steps start from either one.
void WristPoseFittingIPPEBase::SetRotation(const Eigen::Matrix3f& R) {
  rotation_ = R;
  rotation_vector_ = VectorOf(rotation_);
}

}  // namespace vizov
