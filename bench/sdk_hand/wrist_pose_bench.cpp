// One wrist pose per frame: the fitters' Estimate (4 corners + 8 pattern
// points, each solver) against OpenCV's solvePnP on the same 8 pattern points
// (IPPE for the planar solver, ITERATIVE for the weak-perspective one).
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <vector>

#include "dz_bench.h"
#include "wrist/pose/WristPoseFittingIPPE.h"

namespace {

// A synthetic wrist with a known pose is projected once into pixels, and both sides then solve for
// the pose from those exact projections. TheFrame keeps the points in two layouts: a flat array of
// corners and pattern points for the fitter, and matched object and image lists for OpenCV. Image
// size, field of view and pattern must be the same in the projection and in the fitter's
// parameters, so both draw on the same constants and on Group.
constexpr int kW = 1280, kH = 720;
constexpr float kFov = 60.0f;

vizov::PoseMatrixf Group() {
  // All eight points have z = 0, which the planar solvers rely on. The first four form a rectangle
  // and the last four a diamond inside it.
  vizov::PoseMatrixf g(8, 3);
  g << -0.6f, -0.4f, 0, 0.6f, -0.4f, 0, 0.6f, 0.4f, 0, -0.6f, 0.4f, 0,  //
      0, -0.5f, 0, 0.5f, 0, 0, 0, 0.5f, 0, -0.5f, 0, 0;
  return g;
}

struct Frame {
  std::vector<float> points;  // 12 key points, three floats each
  std::vector<cv::Point3f> object;
  std::vector<cv::Point2f> image;
  cv::Mat camera;
};

// A wrist 10 units away, its axis at 50 degrees to the optical axis.
const Frame& TheFrame() {
  static const Frame frame = [] {
    Frame f;
    // The field of view is vertical. Dividing by 360 both halves the angle and converts it to
    // radians: 360 / tan(30 degrees) is about 623.5 pixels.
    const double focal = kH * 0.5 / std::tan(kFov * M_PI / 360.0);
    // The right-hand factor acts first: the tilt about x, then a turn of 0.4 radians, about 23
    // degrees, in the image plane.
    const Eigen::Matrix3d R = Eigen::AngleAxisd(0.4, Eigen::Vector3d::UnitZ()).toRotationMatrix() *
                              Eigen::AngleAxisd(-0.87, Eigen::Vector3d::UnitX()).toRotationMatrix();
    const Eigen::Vector3d t(0.5, -0.3, 10.0);
    auto pixel = [&](const Eigen::Vector3d& x) {
      // Depth stays between about 9.6 and 11.6 for these points, so the division is well away from
      // zero.
      const Eigen::Vector3d c = R * x + t;
      return Eigen::Vector2d(focal * c.x() / c.z() + kW / 2, focal * c.y() / c.z() + kH / 2);
    };
    // The corners go in before the pattern points, so the pattern starts at key point 4, or float
    // 12.
    const Eigen::Vector3d corners[4] = {{-1, 0, 0}, {1, 0, 0}, {-1, 0, 2.5}, {1, 0, 2.5}};
    for (const Eigen::Vector3d& c : corners) {
      const Eigen::Vector2d p = pixel(c);
      f.points.insert(f.points.end(), {float(p.x()), float(p.y()), 0.0f});
    }
    const vizov::PoseMatrixf g = Group();
    for (Eigen::Index i = 0; i < g.rows(); ++i) {
      const Eigen::Vector2d p = pixel(g.row(i).transpose().cast<double>());
      f.points.insert(f.points.end(), {float(p.x()), float(p.y()), 0.0f});
      // Object and image points are appended together, because solvePnP pairs them by index.
      f.object.emplace_back(g(i, 0), g(i, 1), g(i, 2));
      f.image.emplace_back(float(p.x()), float(p.y()));
    }
    f.camera = (cv::Mat_<double>(3, 3) << focal, 0, kW / 2, 0, focal, kH / 2, 0, 0, 1);
    return f;
  }();
  return frame;
}

vizov::WristPoseParam Param(int algo) {
  vizov::WristPoseParam p;
  p.ellipse_ratio = 0.7f, p.m_size = 3, p.beta_m_size = 2, p.xy_center_z = 1.0f;
  p.xy_a1 = p.z_a1 = p.rho_a1 = p.gamma_a1 = 1.0f;
  p.gamma_linear = p.gamma_nonlinear = true;
  p.dxy_thres = 0.01f, p.gamma_scale_factor = 1.0f;
  // 12 key points are the 4 corners plus the 8 rows of Group, so both counts must change with the
  // pattern.
  p.solve_pose_algo = algo, p.num_pts = 12, p.num_objp = 8, p.num_groups = 1;
  p.objp_cls_indice = {0, 0};
  p.objp_groups = {Group()};
  return p;
}

void Ours(benchmark::State& s, int algo) {
  vizov::WristPoseFittingIPPE fitter(kW, kH, Param(algo), kFov, 0.1f);
  // t is read after the loop: the true depth is 10, and the negated test there also rejects a NaN.
  float r[3], t[3];
  for (auto _ : s) {
    fitter.Estimate(TheFrame().points.data(), 1, r, t);
    benchmark::DoNotOptimize(r);
  }
  // A frame the fitter refused would only measure the early exit.
  if (!(t[2] > 1.0f)) s.SkipWithError("the bench frame gave no pose");
}

void Peer(benchmark::State& s, int method) {
  const Frame& f = TheFrame();
  cv::Mat rvec, tvec;
  for (auto _ : s) {
    // The empty matrix means no lens distortion, and false keeps the previous pass's pose from
    // being used as a starting guess.
    cv::solvePnP(f.object, f.image, f.camera, cv::Mat(), rvec, tvec, false, method);
    benchmark::DoNotOptimize(rvec.data);
  }
}

// Algorithm 1 is set against OpenCV's planar solver and algorithm 0 against its iterative one.
void BM_ippe_ours(benchmark::State& s) { Ours(s, 1); }
void BM_ippe_peer(benchmark::State& s) { Peer(s, cv::SOLVEPNP_IPPE); }
void BM_lm_ours(benchmark::State& s) { Ours(s, 0); }
void BM_lm_peer(benchmark::State& s) { Peer(s, cv::SOLVEPNP_ITERATIVE); }

}  // namespace

DZ_BENCH_PAIR("wrist_pose_estimate_ippe_vs_solvepnp_ippe", BM_ippe_ours, BM_ippe_peer);
DZ_BENCH_PAIR("wrist_pose_estimate_lm_vs_solvepnp_iterative", BM_lm_ours, BM_lm_peer);
