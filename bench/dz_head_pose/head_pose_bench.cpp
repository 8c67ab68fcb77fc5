// Head poses:
//  - the pixel entry of the PnP solver on a face (list 1 of the key-point
//    model) and on a foot, against cv::solvePnP (ITERATIVE) on the same
//    problem (the listed points; the foot's weights as duplicated points);
//  - GXPoseCalculator::updateFaces for 1 and 4 faces, absolute time;
//  - rotate_pixel_buffer of a 1280 x 720 frame against cv::rotate.
#include <Eigen/Geometry>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <cmath>
#include <memory>
#include <sstream>
#include <vector>

#include "dz_bench.h"
#include "head_pose/face_pose_calc.h"
#include "head_pose/foot_pose_solver.h"
#include "head_pose/keypoint_model.h"
#include "head_pose/pnp_solver.h"
#include "head_pose/pose_calculator.h"
#include "head_pose/rotate_pixel_buffer.h"

namespace {

constexpr int kW = 1280, kH = 720;
// The same field of view generates the image points in Project and is handed to both solvers, so a
// change here moves all of them together.
constexpr float kFovy = 40.0f;

// The model is loaded on the first call and shared by reference after that. The problem builders
// and UpdateFaces call it before their timed loops, so loading is never measured.
const solve_pose::KeypointModel& FaceModel() {
  static const solve_pose::KeypointModel model = [] {
    solve_pose::KeypointModel m;
    dovoradad::LoadBuiltinKeypointModel("faceKeypoints", m);
    return m;
  }();
  return model;
}

// Makes image points from a known pose: each column of X has y and z negated, is rotated by the
// axis-angle vector r, shifted by t and put through the pinhole camera. t must keep every depth
// P.z() positive, since the result is divided by it.
Eigen::MatrixXf Project(const Eigen::MatrixXf& X, const Eigen::Vector3f& r, const Eigen::Vector3f& t) {
  const Eigen::Matrix3f R = Eigen::AngleAxisf(r.norm(), r.normalized()).toRotationMatrix();
  const Eigen::Matrix3f K = solve_pose::CameraMatrix(kW, kH, kFovy);
  Eigen::MatrixXf px(2, X.cols());
  for (Eigen::Index j = 0; j < X.cols(); ++j) {
    const Eigen::Vector3f P = R * Eigen::Vector3f(X(0, j), -X(1, j), -X(2, j)) + t;
    // The sine and cosine add a repeatable error of at most 0.2 pixel per axis, so the solvers
    // don't get a perfect fit. Column 0, for example, moves by 0 in x and 0.2 in y.
    px(0, j) = K(0, 0) * P.x() / P.z() + K(0, 2) + 0.2f * std::sin(7.0f * j);
    px(1, j) = K(1, 1) * P.y() / P.z() + K(1, 2) + 0.2f * std::cos(5.0f * j);
  }
  return px;
}

// Copies element by element, which widens float to double and avoids the differing storage orders:
// Eigen is column-major by default, cv::Matx row-major.
cv::Matx33d CvCamera() {
  const Eigen::Matrix3f K = solve_pose::CameraMatrix(kW, kH, kFovy);
  cv::Matx33d out;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out(i, j) = K(i, j);
  return out;
}

// One problem in two forms: the matrices and weights feed our solver, the cv vectors feed OpenCV.
// Column j of object, column j of image and weights[j] belong to the same point.
struct Problem {
  Eigen::MatrixXf object, image;
  Eigen::VectorXf weights;
  std::vector<cv::Point3f> cvObject;
  std::vector<cv::Point2f> cvImage;
};

// Negates y and z as Project does, so OpenCV solves for the pose the points were projected with.
// Zero copies leaves the point out.
void AddCv(Problem& p, Eigen::Index j, int copies) {
  for (int c = 0; c < copies; ++c) {
    p.cvObject.emplace_back(p.object(0, j), -p.object(1, j), -p.object(2, j));
    p.cvImage.emplace_back(p.image(0, j), p.image(1, j));
  }
}

Problem FaceProblem() {
  Problem p;
  p.object = FaceModel().basePoints;
  p.image = Project(p.object, Eigen::Vector3f(0.1f, 0.3f, 0.05f), Eigen::Vector3f(0.02f, 0.01f, 0.5f));
  // Points outside the list keep weight 0 for our solver and are simply absent from OpenCV's
  // vectors.
  p.weights = Eigen::VectorXf::Zero(106);
  for (int i : GetPoseTargetIndices(1)) {
    p.weights[i] = 1.0f;
    AddCv(p, i, 1);
  }
  return p;
}

Problem FootProblem() {
  static const dovoradad::FootPoseSolver solver;
  Problem p;
  p.object = solver.model();
  p.image = Project(p.object, Eigen::Vector3f(1.1f, 0.2f, -0.1f), Eigen::Vector3f(0.02f, 0.05f, 0.6f));
  p.weights = solver.weights();
  // Least squares counts a point repeated n times n times over, so the copies follow the squared
  // weight: weight 1 gives 4 copies, 0.5 gives 1, and 0.3 gives 0.36, which rounds to none.
  for (Eigen::Index j = 0; j < 11; ++j)
    AddCv(p, j, static_cast<int>(std::lround(4.0f * p.weights[j] * p.weights[j])));
  return p;
}

void Ours(benchmark::State& state, const Problem& p) {
  Eigen::Vector3f r, t;
  for (auto _ : state) {
    solve_pose::EstimatePoseInImage(p.image, r, t, p.object, p.weights, false, kW, kFovy, kH);
    benchmark::DoNotOptimize(r.data());
  }
}

void Peer(benchmark::State& state, const Problem& p) {
  const cv::Matx33d K = CvCamera();
  cv::Vec3d r, t;
  for (auto _ : state) {
    // No distortion is passed, and the false means r and t are not used as a starting guess, so
    // each iteration solves from scratch although both outlive the loop.
    cv::solvePnP(p.cvObject, p.cvImage, K, cv::noArray(), r, t, false, cv::SOLVEPNP_ITERATIVE);
    benchmark::DoNotOptimize(&r);
  }
}

void PnPFaceOurs(benchmark::State& s) { Ours(s, FaceProblem()); }
void PnPFacePeer(benchmark::State& s) { Peer(s, FaceProblem()); }
void PnPFootOurs(benchmark::State& s) { Ours(s, FootProblem()); }
void PnPFootPeer(benchmark::State& s) { Peer(s, FootProblem()); }
DZ_BENCH_PAIR("pnp/face_list1", PnPFaceOurs, PnPFacePeer);
DZ_BENCH_PAIR("pnp/foot", PnPFootOurs, PnPFootPeer);

// Faces turning a little every frame, side by side in a 720 x 1280 frame.
void UpdateFaces(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int W = 720, H = 1280;
  const Eigen::Matrix3f K = solve_pose::CameraMatrix(W, H, 60.0f);
  // Eight poses of all n faces are projected ahead of the loop, so that only updateFaces and the
  // small result record are timed.
  std::vector<std::vector<du_zadero_face_t>> frames(8, std::vector<du_zadero_face_t>(n));
  for (int f = 0; f < 8; ++f)
    for (int k = 0; k < n; ++k) {
      // The rotation is never zero, so normalized() has a direction to work with: frame 4 of face
      // 0 has no y part but still 0.08 in x.
      const Eigen::Vector3f r(0.02f * f, 0.2f - 0.05f * f + 0.1f * k, 0.0f);
      const Eigen::Vector3f t(-0.15f + 0.1f * k, 0.0f, 0.8f);
      const Eigen::Matrix3f R = Eigen::AngleAxisf(r.norm(), r.normalized()).toRotationMatrix();
      du_zadero_face_t& face = frames[f][k];
      face = du_zadero_face_t{};
      face.face106.ID = k;
      for (int i = 0; i < 106; ++i) {
        const Eigen::Vector3f X = FaceModel().basePoints.col(i);
        const Eigen::Vector3f P = R * Eigen::Vector3f(X.x(), -X.y(), -X.z()) + t;
        face.face106.points_array[i] = {K(0, 0) * P.x() / P.z() + K(0, 2), K(1, 1) * P.y() / P.z() + K(1, 2)};
        face.face106.visibility_array[i] = 1.0f;
      }
    }
  // One calculator lives through all iterations, so whatever it keeps between frames is carried
  // along as in a video.
  dovoradad::GXPoseCalculator calc;
  int f = 0;
  for (auto _ : state) {
    du_zadero_human_action_t result{};
    result.p_face = frames[f].data();
    result.face_count = n;
    calc.updateFaces(&result, 0, W, H);
    // After pose 7 the sequence jumps back to pose 0, a step of 0.35 in y instead of the usual
    // 0.05.
    f = (f + 1) % 8;
  }
}
BENCHMARK(UpdateFaces)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

void RotateOurs(benchmark::State& state, int format, int type) {
  cv::Mat src(kH, kW, type);
  cv::randu(src, 0, 255);
  for (auto _ : state) {
    // Width and height go in by pointer, so they are set again for each call.
    int w = kW, h = kH;
    unsigned char* out = nullptr;
    dovoradad::rotate_pixel_buffer(src.data, format, &w, &h, 1, &out);
    benchmark::DoNotOptimize(out);
    // The caller owns the returned buffer, so allocation and release count in our time. The peer's
    // dst keeps its size and type and is allocated only once.
    delete[] out;
  }
}
void RotatePeer(benchmark::State& state, int type) {
  cv::Mat src(kH, kW, type), dst;
  cv::randu(src, 0, 255);
  for (auto _ : state) {
    cv::rotate(src, dst, cv::ROTATE_90_CLOCKWISE);
    benchmark::DoNotOptimize(dst.data);
  }
}
// The format number and the Mat type must describe the same pixel size, here four bytes and in the
// grey pair one.
void RotateRgbaOurs(benchmark::State& s) { RotateOurs(s, 6, CV_8UC4); }
void RotateRgbaPeer(benchmark::State& s) { RotatePeer(s, CV_8UC4); }
void RotateGreyOurs(benchmark::State& s) { RotateOurs(s, 0, CV_8UC1); }
void RotateGreyPeer(benchmark::State& s) { RotatePeer(s, CV_8UC1); }
DZ_BENCH_PAIR("rotate_pixel_buffer/1280x720_rgba_90", RotateRgbaOurs, RotateRgbaPeer);
DZ_BENCH_PAIR("rotate_pixel_buffer/1280x720_grey_90", RotateGreyOurs, RotateGreyPeer);

}  // namespace
