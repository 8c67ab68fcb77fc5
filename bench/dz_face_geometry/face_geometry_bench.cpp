// Face geometry and head pose:
//  - Delaunay triangulation against cv::Subdiv2D on the 460 points of a
//    densified face and on 10 000 random points (the bar is 1.0);
//  - the dense chain of one face (key and extra points, lips, forehead, rings
//    with index lists), absolute time;
//  - pose_model_fit in both projections, absolute time (the bar is 0.5 ms).
#include <opencv2/imgproc.hpp>

#include <random>
#include <vector>

#include "dz_bench.h"
#include "face_geometry/delaunay.h"
#include "face_geometry/face_rings.h"
#include "face_geometry/standard_face.h"
#include "head_pose/pose_model.h"
#include "resources/builtin_resource_store.h"

namespace {

constexpr int kW = 720, kH = 1280;

// The standard face moved into a 720 x 1280 frame, as a tracked face.
struct Face {
  std::vector<gx_pointf_t> extras;
  // Holds a raw pointer into extras, so the two must live together: a copied Face would still
  // point at the buffer of the one it was copied from.
  du_zadero_face_t face{};
  Face() {
    std::vector<float> p;
    std::vector<uint16_t> a, b;
    dovoradad::getFaceKeypoints(p, a, b);
    // 480 floats are 240 x, y pairs: the first 106 become the key points and the other 134 the
    // extra points.
    p.resize(480);
    for (int i = 0; i < 106; ++i) face.face106.points_array[i] = {p[2 * i] * 0.96f, p[2 * i + 1] * 0.96f};
    for (int i = 106; i < 240; ++i) extras.push_back({p[2 * i] * 0.96f, p[2 * i + 1] * 0.96f});
    face.p_extra_face_points = extras.data();
    face.extra_face_points_count = 134;
  }
};

// The steps work on one growing array, so their order fixes which index a point gets. The 16 zeros
// take the place of eight points and must go in before the lip, forehead and ring steps. A null
// list serves callers that need the coordinates alone.
dovoradad::DensePoints DenseChain(const du_zadero_face_t& face, dovoradad::MeshIndices* list) {
  dovoradad::DensePoints a;
  dovoradad::face_points_to_ndc(face, kW, kH, a);
  a.insert(a.end(), 16, 0.0f);
  dovoradad::append_lip_contour_points(a);
  dovoradad::append_forehead_points(a, kW, kH, 1);
  dovoradad::append_face_outer_rings(a, list, 0, kW, kH, 1, 0.3f);
  return a;
}

std::vector<double> FacePoints() {
  static const Face face;
  const dovoradad::DensePoints a = DenseChain(face.face, nullptr);
  // Widened from float because the triangulation takes doubles, x and y alternating.
  return std::vector<double>(a.begin(), a.end());
}

std::vector<double> RandomPoints() {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(0.0f, 1000.0f);
  // 20000 values make 10000 points; the fixed seed gives ours and the peer the same ones.
  std::vector<double> p(20000);
  for (double& v : p) v = u(rng);
  return p;
}

void Ours(benchmark::State& state, const std::vector<double>& xy) {
  for (auto _ : state) {
    // The constructor does the whole triangulation, so building the object is what gets timed.
    dovoradad::DelaunayTriangulation d(xy);
    benchmark::DoNotOptimize(d.triangles.data());
  }
}

void Peer(benchmark::State& state, const std::vector<double>& xy) {
  std::vector<cv::Point2f> pts;
  float lo = 1e30f, hi = -1e30f;
  for (size_t i = 0; i + 1 < xy.size(); i += 2) {
    pts.emplace_back(float(xy[i]), float(xy[i + 1]));
    lo = std::min({lo, pts.back().x, pts.back().y});
    hi = std::max({hi, pts.back().x, pts.back().y});
  }
  // At least 1, so that coinciding points still give a rectangle with an area.
  const float span = std::max(hi - lo, 1.0f);
  // Subdiv2D rejects points outside its rectangle, so this one leaves two spans of room on each
  // side. With lo = 0 and hi = 1000 it runs from -2001 to 3001.
  const cv::Rect rect(int(lo - 2 * span) - 1, int(lo - 2 * span) - 1, int(5 * span) + 2, int(5 * span) + 2);
  std::vector<cv::Vec6f> triangles;
  for (auto _ : state) {
    // Subdiv2D is filled incrementally, so each iteration needs an empty one to repeat the full
    // work.
    cv::Subdiv2D subdiv(rect);
    subdiv.insert(pts);
    subdiv.getTriangleList(triangles);
    benchmark::DoNotOptimize(triangles.data());
  }
}

// The points are computed as an argument, before the timed loop begins. The same holds for the
// three functions below.
void DelaunayFaceOurs(benchmark::State& s) { Ours(s, FacePoints()); }
void DelaunayFacePeer(benchmark::State& s) { Peer(s, FacePoints()); }
void DelaunayRandomOurs(benchmark::State& s) { Ours(s, RandomPoints()); }
void DelaunayRandomPeer(benchmark::State& s) { Peer(s, RandomPoints()); }
DZ_BENCH_PAIR("delaunay/face460", DelaunayFaceOurs, DelaunayFacePeer);
DZ_BENCH_PAIR("delaunay/random10000", DelaunayRandomOurs, DelaunayRandomPeer);

void DenseChainPerFace(benchmark::State& state) {
  const Face face;
  for (auto _ : state) {
    dovoradad::MeshIndices list;
    const dovoradad::DensePoints a = DenseChain(face.face, &list);
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(list.data());
  }
}
BENCHMARK(DenseChainPerFace)->Unit(benchmark::kMicrosecond);

// Creates the model from its built-in record, sets the camera for the chosen projection and times
// repeated fits of the same face. Only the 106 key points are used, flattened to 212 floats; the
// extra points play no part. The model is destroyed after the loop.
void PoseModelFit(benchmark::State& state, bool orthographic) {
  const std::string record = dovoradad::GetBuiltinScriptString("pose_model");
  solve_pose::pose_model_t* model = nullptr;
  if (solve_pose::pose_model_create(&model, record.data(), int64_t(record.size())) != 0) {
    state.SkipWithError("no pose model");
    return;
  }
  const float ortho[4] = {2.0f / 8.0f, 2.0f / 14.0f, 0, 0}, persp[4] = {2.4f, 1.35f, -1.0f, -0.2f};
  solve_pose::pose_model_set_camera(model, orthographic, orthographic ? ortho : persp, kW, kH);
  const Face face;
  std::vector<float> points;
  for (const gx_pointf_t& p : face.face.face106.points_array) points.insert(points.end(), {p.x, p.y});
  float result[13];
  for (auto _ : state) {
    benchmark::DoNotOptimize(solve_pose::pose_model_fit(model, points.data(), 106, result));
  }
  solve_pose::pose_model_destroy(model);
}
void PoseModelFitOrthographic(benchmark::State& s) { PoseModelFit(s, true); }
void PoseModelFitPerspective(benchmark::State& s) { PoseModelFit(s, false); }
BENCHMARK(PoseModelFitOrthographic)->Unit(benchmark::kMicrosecond);
BENCHMARK(PoseModelFitPerspective)->Unit(benchmark::kMicrosecond);

}  // namespace
