// The wrist pose fitters' base: an elliptic-cylinder wrist model (its third
// axis the forearm, its cross-section an ellipse in the model's x-y plane)
// placed in camera coordinates from the four outline key points P0..P3 (P0,
// P2 on one side edge of the forearm, P1, P3 on the other) and a planar
// pattern of further key points. Shared steps live here; the seven virtual
// operations are each fitter's own.
#pragma once

#include <Eigen/Dense>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "wrist/pose/SolvePoseBase.h"
#include "wrist/wrist_pose_config.h"

namespace vizov {

class WristPoseFittingIPPEBase {
 public:
  WristPoseFittingIPPEBase() = default;
  virtual ~WristPoseFittingIPPEBase() = default;
  WristPoseFittingIPPEBase(const WristPoseFittingIPPEBase&) = delete;
  WristPoseFittingIPPEBase& operator=(const WristPoseFittingIPPEBase&) = delete;

  virtual void UpdateRho(int side) = 0;
  virtual float UpdateBeta() = 0;
  virtual float UpdateGamma(float beta_target) = 0;
  virtual float MeanAngle(const std::deque<float>& window) = 0;
  virtual void UpdateTranslation(int side) = 0;
  virtual void FitRho(const Eigen::Vector2f& p0, const Eigen::Vector2f& p2,
                      const Eigen::Vector2f& p1, const Eigen::Vector2f& p3, int side) = 0;
  virtual void CenterFromCorners(const Eigen::Vector2f& p0, const Eigen::Vector2f& p2,
                                 const Eigen::Vector2f& p1, const Eigen::Vector2f& p3) = 0;

  // Refuses (CV_Common_Exception, -8) what the fitters cannot run: image
  // sides <= 0, fov_y outside (0, 180), num_objp below the solver's minimum
  // (4 planar, 3 weak-perspective), num_pts < 4 + num_objp, fewer than two
  // usable group indices, groups not num_objp x 3.
  static void CheckCommon(int image_width, int image_height, float fov_y, int32_t solve_pose_algo,
                          int32_t num_pts, int32_t num_objp,
                          const std::vector<int32_t>& objp_cls_indice,
                          const std::vector<PoseMatrixf>& objp_groups);

 protected:
  // f = (H / 2) / tan(fov_y / 2), principal point (W / 2, H / 2) in integers.
  void SetCamera(int image_width, int image_height, float fov_y);
  void SetEllipseModel(int32_t num_pts, float ellipse_ratio, float axis_offset);
  // Key points (three floats each, pixels of the frame) into normalised
  // camera coordinates of the central view of relative size `scale`.
  void NormalisePoints(const float* points, float scale);
  void SolveInitialPose(int side, const std::vector<int32_t>& objp_cls_indice,
                        const std::vector<PoseMatrixf>& objp_groups, bool* solved);
  Eigen::Vector2f Corner(int i) const { return image_points_.row(i).transpose(); }
  // The observed forearm direction from the corners.
  static Eigen::Vector2f ForearmDirection(const Eigen::Vector2f& p0, const Eigen::Vector2f& p2,
                                          const Eigen::Vector2f& p1, const Eigen::Vector2f& p3);
  // rho: the forearm direction's angle (reversed for side 0).
  static double RhoOf(const Eigen::Vector2f& p0, const Eigen::Vector2f& p2,
                      const Eigen::Vector2f& p1, const Eigen::Vector2f& p3, int side);
  double MeasureRho(int side) const { return RhoOf(Corner(0), Corner(2), Corner(1), Corner(3), side); }
  // FitRho on the frame's corners.
  void FitRhoFromCorners(int side) { FitRho(Corner(0), Corner(2), Corner(1), Corner(3), side); }
  // Centre, silhouette width, axial shift, silhouette width again.
  void PlaceFromCorners(int side);
  // The shortest-arc turn taking the image direction of the model's third
  // axis to (cos rho, sin rho).
  void TurnModelToRho(double rho);
  // Tilts the forearm axis within its vertical plane from beta to target.
  void TurnBetaTo(float target, float beta, const Eigen::Vector3f& axis);
  // Lays the forearm axis flat for a gamma target; returns the raw signed
  // gamma and fills the tilt k, the wrist's second axis g and the J sign.
  double LayFlatAndMeasureSignedGamma(float target, Eigen::Vector3f* k, Eigen::Vector3f* g,
                                      float* J);
  // Turns about the forearm axis from gamma to L, undoes the tilt k.
  void FinishGamma(double L, double gamma, const Eigen::Vector3f& g, float J,
                   const Eigen::Vector3f& k);
  void CorrectViewingRay();
  void ShiftAlongAxis(int side);
  void FitScaleToSilhouette(const Eigen::Vector2f& p0, const Eigen::Vector2f& p2,
                            const Eigen::Vector2f& p1, const Eigen::Vector2f& p3);
  void SilhouettePoints(Eigen::Vector2f* ta, Eigen::Vector2f* tb) const;
  static Eigen::Vector2f IntersectLines(const Eigen::Vector2f& p, const Eigen::Vector2f& q,
                                        const Eigen::Vector2f& r, const Eigen::Vector2f& s);
  // R := RotationOf(r) R, then rotation_vector := VectorOf(R).
  void RotateBy(const Eigen::Vector3f& r);
  void SetRotation(const Eigen::Matrix3f& R);
  // Every value finite (a frame is kept only then).
  static bool AllFinite(const std::deque<float>& q);
  // Drops the oldest values while more than `size` remain.
  static void TrimTo(std::deque<float>& q, int32_t size);
  // The solve_pose_algo 3 order of viewing-ray corrections and placements;
  // `smooth` runs between the second placement and the last correction.
  template <typename Smooth>
  void PlaceAlongViewingRay(int side, Smooth smooth);

  int32_t image_height_ = 0;
  int32_t image_width_ = 0;
  float fov_y_ = 0.0f;
  Eigen::Matrix3f camera_matrix_ = Eigen::Matrix3f::Identity();
  float inv_fx_ = 1.0f, inv_fy_ = 1.0f, cx_f_ = 0.0f, cy_f_ = 0.0f;
  Eigen::Matrix3f camera_basis_ = Eigen::Matrix3f::Identity();
  Eigen::MatrixXf ellipse_points_;  // 180 x 3
  Eigen::MatrixXf image_points_;    // num_pts x 2
  Eigen::Vector3f rotation_vector_ = Eigen::Vector3f::Zero();
  Eigen::Vector3f translation_ = Eigen::Vector3f::Zero();
  Eigen::Matrix3f rotation_ = Eigen::Matrix3f::Identity();
  float rho_cos_ = 1.0f, rho_sin_ = 0.0f;
  float ellipse_ratio_ = 1.0f;
  float axis_offset_ = 0.0f;
  int32_t m_size_ = 0;
  std::deque<float> rho_history_, gamma_window_, beta_window_;
  std::shared_ptr<SolvePoseBase> solver_;
};

template <typename Smooth>
void WristPoseFittingIPPEBase::PlaceAlongViewingRay(int side, Smooth smooth) {
  const Eigen::Vector3f s = rotation_vector_;
  CorrectViewingRay();
  UpdateTranslation(side);
  rotation_vector_ = s;
  CorrectViewingRay();
  UpdateTranslation(side);
  smooth();
  rotation_vector_ = s;
  CorrectViewingRay();
}

// The solver a configuration selects: 1 planar, anything else weak-perspective.
std::shared_ptr<SolvePoseBase> MakePoseSolver(int32_t solve_pose_algo);

}  // namespace vizov
